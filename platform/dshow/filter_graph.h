#pragma once
// The filter graph object (IGraphBuilder, IMediaControl and IVideoWindow on one count).

#include "platform/dshow/control_interfaces.h"
#include "platform/dshow/video_host.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tvx::dshow {

// The graph's video window, read by the renderers in the graph on their streaming threads.
class SharedWindow {
public:
    VideoWindowState get() const;
    void update(const std::function<void(VideoWindowState&)>& change);

private:
    mutable std::mutex mutex_;
    VideoWindowState state_;
};

// The window of the graph a filter is in (null outside one of ours).
std::shared_ptr<SharedWindow> window_of(IFilterGraph* graph);

HRESULT create_filter_graph(REFIID iid, void** object);
HRESULT create_capture_graph_builder(REFIID iid, void** object);
HRESULT create_system_device_enum(REFIID iid, void** object);

} // namespace tvx::dshow
