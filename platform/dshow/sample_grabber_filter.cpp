/*
 * Implements the sample grabber as a two-pin pass-through filter. Samples from the input pin reach
 * receive, which checks the one-shot state and, when buffering, copies the sample into kept_
 * before passing it to the output pin. All of this shares one mutex with every ISampleGrabber
 * method, and callers read kept_ through GetCurrentBuffer or ReadCurrentBuffer. Stopping the graph
 * rearms one-shot, and either a connection change or switching buffering off drops the kept
 * sample.
 */
#include "platform/dshow/base_filter.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/sample_grabber.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace tvx::dshow {

namespace {

// Passes samples on and, in buffered mode, keeps a copy of the newest one.
class SampleGrabberFilter : public WithInterfaces<BaseFilter, ISampleGrabber> {
public:
    SampleGrabberFilter() : WithInterfaces<BaseFilter, ISampleGrabber>(CLSID_SampleGrabber) {
        PinHooks in;
        // A type set through SetMediaType restricts what the input accepts, and with none set any
        // type connects. The check locks the mutex because SetMediaType may run on another thread.
        in.accepts = [this](const AM_MEDIA_TYPE& mt) {
            std::lock_guard lock(mutex_);
            return !required_ || media_type_fits(&required_->get(), mt);
        };
        in.receive = [this](const Sample& s) { receive(s); };
        // A new connection may carry another format, so the sample kept from the old one is
        // dropped.
        in.connection_changed = [this] {
            std::lock_guard lock(mutex_);
            kept_.clear();
            has_sample_ = false;
        };
        input_ = add_pin(PINDIR_INPUT, u"Input", GUID_NULL, in);
        PinHooks out;
        // The output offers exactly the types of the input's connection, so the grabber never
        // changes the format.
        out.offered = [this] { return input_->pass_through_types(); };
        output_ = add_pin(PINDIR_OUTPUT, u"Output", GUID_NULL, out);
    }

    HRESULT SetOneShot(BOOL oneShot) override {
        std::lock_guard lock(mutex_);
        one_shot_ = oneShot != FALSE;
        // Setting one-shot either way rearms it, so the next sample passes.
        shot_taken_ = false;
        return S_OK;
    }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override {
        std::lock_guard lock(mutex_);
        if (mt)
            required_ = std::make_unique<MediaType>(*mt);
        else
            required_.reset();
        return S_OK;
    }
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) override {
        if (!mt) return E_POINTER;
        return input_->ConnectionMediaType(mt);
    }
    HRESULT SetBufferSamples(BOOL buffer) override {
        std::lock_guard lock(mutex_);
        buffering_ = buffer != FALSE;
        if (!buffering_) {
            kept_.clear();
            has_sample_ = false;
        }
        return S_OK;
    }
    HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) override {
        if (!size) return E_POINTER;
        std::lock_guard lock(mutex_);
        if (!buffering_ || !has_sample_) {
            *size = 0;
            return VFW_E_WRONG_STATE;
        }
        LONG n = static_cast<LONG>(kept_.size());
        if (!buffer) {
            *size = n;
            return S_OK;
        }
        // Example: with 614400 bytes kept and *size 100000, the result is E_OUTOFMEMORY and *size
        // is left as given.
        if (*size < n) return E_OUTOFMEMORY;
        std::memcpy(buffer, kept_.data(), kept_.size());
        *size = n;
        return S_OK;
    }
    HRESULT ReadCurrentBuffer(LONG size, const std::function<void(const BYTE*)>& read) override {
        std::lock_guard lock(mutex_);
        if (!buffering_ || !has_sample_) return VFW_E_WRONG_STATE;
        // A kept sample of another size gives S_FALSE, so a caller can tell it apart from having
        // no sample at all.
        if (static_cast<LONG>(kept_.size()) != size) return S_FALSE;
        read(kept_.data());
        return S_OK;
    }

protected:
    HRESULT on_state_change(FILTER_STATE, FILTER_STATE to) override {
        if (to == State_Stopped) {
            std::lock_guard lock(mutex_);
            shot_taken_ = false;
        }
        return S_OK;
    }

private:
    void receive(const Sample& s) {
        {
            std::lock_guard lock(mutex_);
            // In one-shot mode only the first sample after arming is kept and passed on; later
            // ones return here and never reach the output.
            if (one_shot_ && shot_taken_) return;
            shot_taken_ = true;
            // A zero-size sample still passes on but leaves the previously kept copy in place.
            if (buffering_ && s.size > 0) {
                kept_.assign(s.data, s.data + s.size);
                has_sample_ = true;
            }
        }
        // Delivery runs after the lock is released, so callers of the grabber methods are not held
        // up while downstream filters handle the sample.
        output_->deliver(s);
    }

    Pin* input_;
    Pin* output_;
    std::mutex mutex_;
    std::unique_ptr<MediaType> required_;
    bool one_shot_ = false;
    bool shot_taken_ = false;
    bool buffering_ = false;
    bool has_sample_ = false;
    std::vector<BYTE> kept_;
};

} // namespace

HRESULT create_sample_grabber(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<SampleGrabberFilter>();
    return S_OK;
}

} // namespace tvx::dshow
