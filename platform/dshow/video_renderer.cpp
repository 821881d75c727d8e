/*
 * Provides a video renderer filter with one input pin that accepts only RGB32 or RGB24 video
 * shapes. When it joins a graph it caches the graph's shared window. Each received sample becomes
 * a top-down BGRX view that goes to the installed video host. A sample is skipped while the window
 * is hidden or has no owner, or when it is shorter than one frame. One mutex serialises joins with
 * receives, so window_ and the conversion buffer frame_ are not changed during a delivery.
 */
#include "platform/dshow/base_filter.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dshow/pixel_convert.h"
#include "platform/dshow/registry.h"

#include <mutex>
#include <vector>

namespace tvx::dshow {

namespace {

// Draws RGB frames into the graph's video window through the video host.
class VideoRenderer : public BaseFilter {
public:
    VideoRenderer() : BaseFilter(CLSID_VideoRenderer) {
        PinHooks in;
        in.accepts = [](const AM_MEDIA_TYPE& mt) {
            auto s = shape_of(mt);
            return s && (s->subtype == MEDIASUBTYPE_RGB32 || s->subtype == MEDIASUBTYPE_RGB24);
        };
        in.receive = [this](const Sample& s) { receive(s); };
        input_ = add_pin(PINDIR_INPUT, u"Input", GUID_NULL, in);
    }
    bool renders_video() const override { return true; }

    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        HRESULT hr = BaseFilter::JoinFilterGraph(graph, name);
        std::lock_guard lock(mutex_);
        // Leaving a graph (null) drops the window, after which receive presents nothing.
        window_ = graph ? window_of(graph) : nullptr;
        return hr;
    }

private:
    void receive(const Sample& s) {
        std::lock_guard lock(mutex_);
        if (!window_) return;
        VideoWindowState w = window_->get();
        if (!w.visible || !w.owner) return;
        auto shape = shape_of(input_->connection_type().get());
        if (!shape || s.size < shape->bytes) return;
        const int width = static_cast<int>(shape->width), height = static_cast<int>(shape->height);
        // Output rows are always 4 bytes per pixel; width 640, for example, gives 2560 bytes per
        // row.
        int stride = width * 4;
        if (shape->subtype == MEDIASUBTYPE_RGB32) {
            // Already BGRX: the host reads the bottom-up rows in place, from the last one up.
            video_host()->present(w, {s.data + std::ptrdiff_t(height - 1) * stride, width, height, -stride});
            return;
        }
        // frame_ is reused from sample to sample; the host copies what it needs before present
        // returns, as its contract requires.
        frame_.resize(static_cast<std::size_t>(stride) * height);
        to_bgrx_top_down(*shape, s.data, frame_.data(), stride);
        video_host()->present(w, {frame_.data(), width, height, stride});
    }

    Pin* input_;
    std::mutex mutex_;
    std::shared_ptr<SharedWindow> window_;
    std::vector<BYTE> frame_;
};

} // namespace

HRESULT create_video_renderer(IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = com::make<VideoRenderer>();
    return S_OK;
}

} // namespace tvx::dshow
