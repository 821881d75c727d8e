// The property pages of the capture device filter and of the deinterlace filter, in a modal frame.

#include "platform/com/property_frame.h"
#include "platform/com/task_memory.h"
#include "video/com_util.h"
#include "video/cvideo.h"

using kolbrin::safe_release;

namespace {

// Shows the filter's pages, captioned with its name in the graph; false when it has no pages.
bool show_property_pages(IBaseFilter* filter) {
    if (!filter) return false;
    ISpecifyPropertyPages* specify = nullptr;
    filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
    if (!specify) return false;
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    IUnknown* object = nullptr;
    filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object));
    CAUUID pages{};
    const bool listed = SUCCEEDED(specify->GetPages(&pages)) && pages.cElems > 0;
    specify->Release();
    if (listed && object)
        OleCreatePropertyFrame(nullptr, 0, 0, info.achName, 1, &object, pages.cElems, pages.pElems, 0, 0,
                               nullptr);
    safe_release(object);
    safe_release(info.pGraph);
    CoTaskMemFree(pages.pElems);
    return listed;
}

} // namespace

bool CVIDEO::DeinterlaceProperties() {
    return show_property_pages(pDeinterlace);
}

void CVIDEO::DriverProperties() {
    show_property_pages(pCapture);
}
