/*
 * Implements the deinterlace filter. Each sample on the input pin is checked against the connected
 * type. Under Weave it passes straight through; under Bob and Blend it is copied into a private
 * frame buffer whose row pairs are rewritten before delivery on the output pin. Method and field
 * order are shared between the COM control calls and the streaming thread under one mutex. receive
 * copies both once per sample, so a change applies from the next frame. Load and Save move the
 * same 16-byte state. Only a put that changes a value raises the dirty flag; Load or a clearing
 * Save lowers it.
 */
#include "platform/com/property_frame.h"
#include "platform/com/task_memory.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/deinterlace.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/video_shape.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace tvx::dshow {

namespace {

constexpr BYTE kMagic[4] = {'D', 'I', 'N', 'T'};
constexpr DWORD kVersion = 1;
// Four magic bytes, then three DWORDs: the version at offset 4, the method at 8 and the field
// order at 12.
constexpr ULONG kStateSize = 16;

// Rows of one plane: bytes per row and row count, in frame order.
struct Plane {
    // Byte offset of the plane's first row within the frame.
    long offset;
    long row_bytes;
    long rows;
};

// YV12 gives a full-size plane followed by two half-width, half-height planes. For width 4 and
// height 2 they start at offsets 0, 8 and 10, with rows of 4, 2 and 2 bytes. Every other format is
// one plane whose row length is the frame's byte count divided by its height, so any padding at
// row ends counts as part of the row.
std::vector<Plane> planes_of(const VideoShape& s) {
    long w = s.width, h = s.height;
    if (s.subtype == MEDIASUBTYPE_YV12)
        return {{0, w, h}, {w * h, w / 2, h / 2}, {w * h + (w / 2) * (h / 2), w / 2, h / 2}};
    return {{0, s.bytes / h, h}};
}

class DeinterlaceFilter
    : public WithInterfaces<BaseFilter, IPersistStream, ISpecifyPropertyPages, IDeinterlaceControl> {
public:
    DeinterlaceFilter()
        : WithInterfaces<BaseFilter, IPersistStream, ISpecifyPropertyPages, IDeinterlaceControl>(
              CLSID_DeinterlaceFilter) {
        PinHooks in;
        // Any type shape_of can describe is accepted, and receive calls shape_of again to size
        // each sample.
        in.accepts = [](const AM_MEDIA_TYPE& mt) { return shape_of(mt).has_value(); };
        in.receive = [this](const Sample& s) { receive(s); };
        input_ = add_pin(PINDIR_INPUT, u"Input", GUID_NULL, in);
        PinHooks out;
        // The output offers whatever the input passes through, so both sides carry the same type.
        out.offered = [this] { return input_->pass_through_types(); };
        output_ = add_pin(PINDIR_OUTPUT, u"Output", GUID_NULL, out);
    }

    HRESULT GetClassID(CLSID* clsid) override { return BaseFilter::GetClassID(clsid); }

    // ---- IPersistStream ----
    HRESULT IsDirty() override {
        std::lock_guard lock(mutex_);
        return dirty_ ? S_OK : S_FALSE;
    }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        BYTE state[kStateSize];
        ULONG read = 0;
        // A short read counts as a failure too, and the settings are touched only after every
        // check below has passed.
        if (FAILED(stream->Read(state, kStateSize, &read)) || read != kStateSize) return STG_E_READFAULT;
        DWORD version, method, order;
        std::memcpy(&version, state + 4, 4);
        std::memcpy(&method, state + 8, 4);
        std::memcpy(&order, state + 12, 4);
        // The fields are unsigned here, so the upper bounds alone keep method within 0..2 and
        // order within 0..1.
        if (std::memcmp(state, kMagic, 4) != 0 || version != kVersion || method > Deinterlace_Blend ||
            order > 1)
            return E_FAIL;
        std::lock_guard lock(mutex_);
        method_ = static_cast<LONG>(method);
        order_ = static_cast<LONG>(order);
        // The settings now match what the stream holds, so nothing is left to save.
        dirty_ = false;
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_POINTER;
        BYTE state[kStateSize];
        {
            // The values are taken under the lock, but the stream write happens outside it, so a
            // slow stream does not hold up the control calls or the streaming thread.
            std::lock_guard lock(mutex_);
            DWORD method = static_cast<DWORD>(method_), order = static_cast<DWORD>(order_);
            std::memcpy(state, kMagic, 4);
            std::memcpy(state + 4, &kVersion, 4);
            std::memcpy(state + 8, &method, 4);
            std::memcpy(state + 12, &order, 4);
        }
        ULONG written = 0;
        HRESULT hr = stream->Write(state, kStateSize, &written);
        if (FAILED(hr)) return hr;
        // A partial write counts as a failure and leaves the dirty flag set.
        if (written != kStateSize) return E_FAIL;
        if (clearDirty) {
            std::lock_guard lock(mutex_);
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        size->QuadPart = kStateSize;
        return S_OK;
    }

    // ---- ISpecifyPropertyPages ----
    HRESULT GetPages(CAUUID* pages) override {
        if (!pages) return E_POINTER;
        // The caller owns this array and frees it with CoTaskMemFree.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems) return E_OUTOFMEMORY;
        pages->cElems = 1;
        pages->pElems[0] = CLSID_DeinterlacePropertyPage;
        return S_OK;
    }

    // ---- IDeinterlaceControl ----
    HRESULT get_Method(LONG* method) override {
        if (!method) return E_POINTER;
        std::lock_guard lock(mutex_);
        *method = method_;
        return S_OK;
    }
    HRESULT put_Method(LONG method) override {
        if (method < Deinterlace_Weave || method > Deinterlace_Blend) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        // The flag rises only when the value actually changes, and it stays up until Load or a
        // clearing Save.
        dirty_ = dirty_ || method != method_;
        method_ = method;
        return S_OK;
    }
    HRESULT get_FieldOrder(LONG* order) override {
        if (!order) return E_POINTER;
        std::lock_guard lock(mutex_);
        *order = order_;
        return S_OK;
    }
    HRESULT put_FieldOrder(LONG order) override {
        if (order < 0 || order > 1) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        dirty_ = dirty_ || order != order_;
        order_ = order;
        return S_OK;
    }

private:
    void receive(const Sample& s) {
        // The shape is read from the connection type for every sample. Without a shape, or with a
        // sample shorter than one frame, the sample is dropped.
        auto shape = shape_of(input_->connection_type().get());
        if (!shape || s.size < shape->bytes) return;
        LONG method, order;
        {
            std::lock_guard lock(mutex_);
            method = method_;
            order = order_;
        }
        if (method == Deinterlace_Weave) {
            // Weave hands on the upstream buffer itself, cut to the frame size, without copying.
            output_->deliver({s.data, shape->bytes, s.start});
            return;
        }
        // Bob and Blend rewrite a private copy, so the upstream sample stays untouched, and frame_
        // keeps its capacity from one sample to the next.
        frame_.assign(s.data, s.data + shape->bytes);
        bool rgb = shape->subtype == MEDIASUBTYPE_RGB24 || shape->subtype == MEDIASUBTYPE_RGB32;
        for (const Plane& p : planes_of(*shape)) {
            BYTE* base = frame_.data() + p.offset;
            // Rows are taken in pairs (0,1), (2,3) and so on. With 5 rows the pairs start at 0 and
            // 2, and row 4 is left as it is.
            for (long r = 0; r + 1 < p.rows; r += 2) {
                // RGB rows are stored bottom-up: the picture's top line is the last row.
                long top = rgb ? p.rows - 1 - r : r, bottom = rgb ? p.rows - 2 - r : r + 1;
                // For RGB with 4 rows, r = 0 pairs stored row 3 (top) with row 2; for other
                // formats it pairs rows 0 and 1.
                BYTE* a = base + top * p.row_bytes;
                BYTE* b = base + bottom * p.row_bytes;
                if (method == Deinterlace_Bob) {
                    // Order 0 copies the pair's upper picture line over the lower one; order 1
                    // copies the lower over the upper.
                    if (order == 0)
                        std::memcpy(b, a, p.row_bytes);
                    else
                        std::memcpy(a, b, p.row_bytes);
                } else {
                    // Both lines receive the rounded mean, so values 10 and 13 become 12 each.
                    for (long i = 0; i < p.row_bytes; ++i)
                        a[i] = b[i] = BYTE((a[i] + b[i] + 1) / 2);
                }
            }
        }
        output_->deliver({frame_.data(), shape->bytes, s.start});
    }

    Pin* input_;
    Pin* output_;
    std::mutex mutex_;
    LONG method_ = Deinterlace_Blend;
    LONG order_ = 0;
    bool dirty_ = false;
    std::vector<BYTE> frame_; // touched on the streaming thread only
};

} // namespace

HRESULT create_deinterlace_filter(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<DeinterlaceFilter>();
    return S_OK;
}

} // namespace tvx::dshow
