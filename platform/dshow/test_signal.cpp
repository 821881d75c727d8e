/*
 * Implements the test-signal device. A SignalState holds one device's settings and live state and
 * is shared through shared_ptr by its registry entry's factory, every capture filter made from it
 * and their crossbar companions. Routing, standard, picture values and format set through one
 * filter are therefore seen by the others and by tests. SignalSource is the capture filter: it
 * answers decoder and proc-amp calls from the state, paces frames on its streaming thread at the
 * configured rate and draws each one with draw_picture. Added devices are registered with the
 * registry under ids kept per state; the built-in device uses one state made on first use.
 */
#include "platform/dshow/test_signal.h"

#include "platform/dshow/capture_source.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/test_picture.h"

#include <map>
#include <mutex>

namespace tvx::dshow {

namespace {

// One test-signal device's live state, shared by its capture and crossbar filters.
class SignalState : public TestSignalDevice, public CrossbarDevice {
public:
    // Every picture property starts at its configured default in manual mode. The starting format
    // is the first capability at its maximum size, or 640x480 YUY2 when no capabilities are
    // listed.
    explicit SignalState(const TestSignalConfig& c) : config_(c) {
        routed_ = c.routed_input;
        standard_ = c.standard;
        for (int i = 0; i < 9; ++i) {
            values_[i] = c.picture[i].default_value;
            flags_[i] = VideoProcAmp_Flags_Manual;
        }
        if (c.capabilities.empty())
            format_ = {MEDIASUBTYPE_YUY2, 640, 480};
        else
            format_ = {c.capabilities[0].subtype, c.capabilities[0].max_size.cx,
                       c.capabilities[0].max_size.cy};
    }

    const TestSignalConfig& config() const override { return config_; }
    void vanish() override { vanished_ = true; }
    bool vanished() const override { return vanished_; }
    void set_delivering(bool on) override { delivering_ = on; }
    bool delivering() const { return delivering_; }
    long frames_delivered() const override { return frames_; }
    void count_frame() { ++frames_; }
    long frames_late() const override { return late_; }
    void count_late(long frames) { late_ += frames; }
    int live_filters() const override { return live_; }
    void filter_made() { ++live_; }
    void filter_gone() { --live_; }
    LONG current_standard() const override {
        std::lock_guard lock(mutex_);
        return standard_;
    }
    LONG routed_input() const override {
        std::lock_guard lock(mutex_);
        return routed_;
    }
    LONG picture_value(int p) const override {
        std::lock_guard lock(mutex_);
        return p >= 0 && p < 9 ? values_[p] : 0;
    }
    LONG picture_flags(int p) const override {
        std::lock_guard lock(mutex_);
        return p >= 0 && p < 9 ? flags_[p] : 0;
    }

    std::vector<CrossbarInput> crossbar_inputs() const override { return config_.inputs; }
    HRESULT route_video(LONG input) override {
        // vanished_ is atomic, so it is checked before taking the lock.
        if (vanished_) return E_DEVICE_NOT_CONNECTED;
        std::lock_guard lock(mutex_);
        routed_ = input;
        return S_OK;
    }
    HRESULT routed_video(LONG* input) const override {
        if (vanished_) return E_DEVICE_NOT_CONNECTED;
        std::lock_guard lock(mutex_);
        *input = routed_;
        return S_OK;
    }

    RequestedFormat format() const {
        std::lock_guard lock(mutex_);
        return format_;
    }
    void set_format(const RequestedFormat& f) {
        std::lock_guard lock(mutex_);
        format_ = f;
    }
    HRESULT set_standard(LONG s) {
        std::lock_guard lock(mutex_);
        standard_ = s;
        return S_OK;
    }
    void set_picture(int p, LONG value, LONG flags) {
        std::lock_guard lock(mutex_);
        values_[p] = value;
        flags_[p] = flags;
    }
    PictureSettings picture() const {
        std::lock_guard lock(mutex_);
        PictureSettings s;
        LONG in = routed_;
        // routed_ holds whatever route_video was given, so an index outside the configured inputs
        // falls back to input type 0.
        s.input_type = in >= 0 && in < static_cast<LONG>(config_.inputs.size()) ? config_.inputs[in].type : 0;
        s.brightness = values_[VideoProcAmp_Brightness];
        s.contrast = values_[VideoProcAmp_Contrast];
        s.saturation = values_[VideoProcAmp_Saturation];
        s.hue = values_[VideoProcAmp_Hue];
        s.colour = values_[VideoProcAmp_ColorEnable] != 0;
        return s;
    }

private:
    const TestSignalConfig config_;
    mutable std::mutex mutex_;
    // Flags and counters that tests read from other threads are atomic; routing, standard, picture
    // values and format are guarded by mutex_.
    std::atomic<bool> vanished_{false};
    std::atomic<bool> delivering_{true};
    std::atomic<long> frames_{0};
    std::atomic<long> late_{0};
    std::atomic<int> live_{0};
    LONG routed_;
    LONG standard_;
    LONG values_[9];
    LONG flags_[9];
    RequestedFormat format_;
};

class SignalSource : public CaptureSource {
public:
    explicit SignalSource(std::shared_ptr<SignalState> s)
        : CaptureSource(CLSID_TestSignalSource,
                        {s->config().crossbar, s->config().preview_pin, s->config().vp_pin}),
          state_(std::move(s)) {
        state_->filter_made();
    }
    // Construction and destruction move live_filters, so the count returns to 0 once every filter
    // made for the device is released.
    ~SignalSource() override {
        end_streaming();
        state_->filter_gone();
    }

    std::vector<Companion> upstream_companions() override {
        if (!state_->config().crossbar) return {};
        // The crossbar shares this state, so routing through it changes which input type the
        // picture is drawn for.
        return {{make_crossbar(CLSID_TestSignalCrossbar, state_), state_->config().name + u" Crossbar"}};
    }

    // ---- IAMAnalogVideoDecoder ----
    HRESULT get_AvailableTVFormats(LONG* formats) override {
        if (!formats) return E_POINTER;
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        *formats = state_->config().available_standards;
        return S_OK;
    }
    HRESULT put_TVFormat(LONG format) override {
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        // The format must be a single standard bit, because x & (x - 1) clears the lowest set bit:
        // 0x10 passes, while 0x30 gives E_INVALIDARG. A bit outside available_standards is refused
        // the same way.
        bool single = format != 0 && (format & (format - 1)) == 0;
        if (!single || !(format & state_->config().available_standards)) return E_INVALIDARG;
        return state_->set_standard(format);
    }
    HRESULT get_TVFormat(LONG* format) override {
        if (!format) return E_POINTER;
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        *format = state_->current_standard();
        return S_OK;
    }
    HRESULT get_HorizontalLocked(LONG* locked) override {
        if (!locked) return E_POINTER;
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        *locked = state_->config().horizontal_locked ? 1 : 0;
        return S_OK;
    }
    HRESULT put_VCRHorizontalLocking(LONG mode) override {
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        // The VCR locking mode is kept per filter, not in the shared state; the getter answers
        // even after the device vanishes.
        vcr_ = mode;
        return S_OK;
    }
    HRESULT get_VCRHorizontalLocking(LONG* mode) override {
        if (!mode) return E_POINTER;
        *mode = vcr_;
        return S_OK;
    }
    HRESULT get_NumberOfLines(LONG* lines) override {
        if (!lines) return E_POINTER;
        LONG s = state_->current_standard();
        *lines = (s & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J | AnalogVideo_NTSC_433 | AnalogVideo_PAL_M |
                       AnalogVideo_PAL_60))
                     ? 525
                     : 625;
        return S_OK;
    }

    // ---- IAMVideoProcAmp ----
    HRESULT GetRange(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) override {
        if (!min || !max || !step || !def || !caps) return E_POINTER;
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        const PictureRange* r = range(p);
        if (!r) return E_PROP_ID_UNSUPPORTED;
        *min = r->min;
        *max = r->max;
        *step = r->step;
        *def = r->default_value;
        *caps = r->caps;
        return S_OK;
    }
    HRESULT Set(LONG p, LONG value, LONG flags) override {
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        const PictureRange* r = range(p);
        if (!r) return E_PROP_ID_UNSUPPORTED;
        // Auto applies only when the property's caps advertise it; the value then resets to the
        // default and the passed value is ignored. An auto request for a property without auto in
        // its caps is treated as a manual set and needs an in-range value.
        bool automatic = (flags & VideoProcAmp_Flags_Auto) && (r->caps & VideoProcAmp_Flags_Auto);
        if (automatic) {
            state_->set_picture(p, r->default_value, VideoProcAmp_Flags_Auto);
            return S_OK;
        }
        if (value < r->min || value > r->max) return E_INVALIDARG;
        state_->set_picture(p, value, VideoProcAmp_Flags_Manual);
        return S_OK;
    }
    HRESULT Get(LONG p, LONG* value, LONG* flags) override {
        if (!value || !flags) return E_POINTER;
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        if (!range(p)) return E_PROP_ID_UNSUPPORTED;
        *value = state_->picture_value(p);
        *flags = state_->picture_flags(p);
        return S_OK;
    }

protected:
    std::vector<StreamCapability> capabilities() const override { return state_->config().capabilities; }
    RequestedFormat current_format() const override { return state_->format(); }
    HRESULT apply_format(const RequestedFormat& f) override {
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        state_->set_format(f);
        return S_OK;
    }
    bool video_info2() const override { return state_->config().video_info2_format; }
    REFERENCE_TIME frame_time() const override {
        int fps = state_->config().frames_per_second;
        // The period is in 100 ns units, so 25 fps gives 400000; a rate of zero or less falls back
        // to that value.
        return fps > 0 ? 10000000 / fps : 400000;
    }
    ULONG standards() const override { return static_cast<ULONG>(state_->config().available_standards); }
    bool has_decoder() const override { return state_->config().analog_decoder; }
    bool has_proc_amp() const override { return state_->config().proc_amp; }
    bool state_settled() const override { return !(state_->config().never_runs && state() == State_Running); }

    HRESULT start_streaming() override {
        if (gone()) return E_DEVICE_NOT_CONNECTED;
        // next_frame adds one period before waiting, so the first frame is due one period after
        // streaming starts.
        next_ = std::chrono::steady_clock::now();
        return S_OK;
    }
    void stop_streaming() override {}

    bool next_frame(std::vector<BYTE>& frame, REFERENCE_TIME& start) override {
        auto period = std::chrono::nanoseconds(frame_time() * 100);
        next_ += period;
        auto now = std::chrono::steady_clock::now();
        // Example at 25 fps (40 ms): if the thread wakes 130 ms after next_, then 3 frames are
        // skipped. count_ jumps by 3, frames_late grows by 3, and next_ lands 10 ms behind now.
        if (next_ < now - period) {
            // Fell behind: the missed frames are dropped, and the counter shows it, as a card's
            // frame sequence numbers do.
            const long missed = long((now - next_) / period);
            count_ += missed;
            next_ += missed * period;
            state_->count_late(missed);
        }
        if (!wait_until(next_)) return false;
        // A frame released more than a quarter period late (10 ms at 25 fps) counts as late as
        // well.
        if (std::chrono::steady_clock::now() - next_ > period / 4) state_->count_late(1);
        const TestSignalConfig& c = state_->config();
        // No frame is drawn for a vanished device, the never_runs and no_samples faults, or
        // delivery switched off, and count_ does not advance.
        if (gone() || c.never_runs || c.no_samples || !state_->delivering()) return false;
        RequestedFormat f = state_->format();
        // The format and picture settings are read for each frame, so a change shows from the next
        // frame on.
        frame.resize(frame_bytes(f.subtype, f.width, f.height));
        draw_picture(f, count_, state_->picture(), frame.data());
        // Timestamps follow the counter, so skipped frames leave a gap; frame 3 at 25 fps starts
        // at 1200000.
        start = count_ * frame_time();
        ++count_;
        state_->count_frame();
        return true;
    }

private:
    bool gone() const { return state_->vanished(); }
    const PictureRange* range(LONG p) const {
        // Property ids index the config's picture table, 0..8; a property not offered is
        // unsupported.
        if (p < 0 || p > 8 || !state_->config().picture[p].offered) return nullptr;
        return &state_->config().picture[p];
    }

    std::shared_ptr<SignalState> state_;
    std::chrono::steady_clock::time_point next_;
    long count_ = 0;
    LONG vcr_ = 0;
};

DeviceEntry entry_for(const std::shared_ptr<SignalState>& s, const std::u16string& path) {
    // The factory holds the state, so every filter it makes shares that state. A vanished or
    // bind_fails device gives VFW_E_NO_CAPTURE_HARDWARE and sets *f to null.
    FilterFactory create = [s](IBaseFilter** f) -> HRESULT {
        if (!f) return E_POINTER;
        *f = nullptr;
        if (s->vanished() || s->config().bind_fails) return VFW_E_NO_CAPTURE_HARDWARE;
        *f = com::make<SignalSource>(s);
        return S_OK;
    };
    return {s->config().name, path, CLSID_TestSignalSource, create};
}

std::mutex devices_mutex;
std::map<TestSignalDevice*, int>& device_ids() {
    // Allocated once and never freed, so the map stays usable during static destruction.
    static auto* ids = new std::map<TestSignalDevice*, int>;
    return *ids;
}

std::shared_ptr<SignalState> builtin() {
    // Made on first use; every entry returned for the built-in device shares this one state.
    static auto s = std::make_shared<SignalState>(TestSignalConfig());
    return s;
}

} // namespace

std::shared_ptr<TestSignalDevice> add_test_signal_device(const TestSignalConfig& config) {
    auto s = std::make_shared<SignalState>(config);
    std::lock_guard lock(devices_mutex);
    static int serial = 0;
    // The serial makes each added device's path unique: testsignal:1, testsignal:2, and so on.
    std::string path = "testsignal:" + std::to_string(++serial);
    int id = register_video_input(entry_for(s, std::u16string(path.begin(), path.end())));
    // Keyed by the state's address; the registered factory holds the state, so the address stays
    // valid until the device is removed.
    device_ids()[s.get()] = id;
    return s;
}

void remove_test_signal_device(const std::shared_ptr<TestSignalDevice>& device) {
    std::lock_guard lock(devices_mutex);
    auto it = device_ids().find(device.get());
    // A device not added here, or one already removed, is ignored.
    if (it == device_ids().end()) return;
    unregister_video_input(it->second);
    device_ids().erase(it);
}

DeviceEntry builtin_test_signal_entry() {
    return entry_for(builtin(), u"testsignal:builtin");
}

} // namespace tvx::dshow
