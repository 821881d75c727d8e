// Error texts, media-type lines and the graph tree of the log.

#include "platform/win32/messagebox.h"
#include "video/com_util.h"
#include "video/cvideo.h"
#include "video/log.h"
#include "video/narrow_text.h"

#include <cstdio>
#include <string>

using kolbrin::log_message;
using kolbrin::log_raw;
using kolbrin::safe_release;

namespace kolbrin {
namespace {

// One of each per thread, so that a text stays valid until the same thread's next call.
thread_local char error_text[512];
thread_local char error_box_text[512];

struct subtype_name {
    const GUID* subtype;
    const char* name;
};

// Searched in order by name_of_subtype; the first entry whose GUID matches supplies the name.
const subtype_name subtype_names[] = {
    {&MEDIASUBTYPE_YVU9, "YVU9"},
    {&MEDIASUBTYPE_Y411, "Y411"},
    {&MEDIASUBTYPE_Y41P, "Y41P"},
    {&MEDIASUBTYPE_YUY2, "YUY2"},
    {&MEDIASUBTYPE_YVYU, "YVYU"},
    {&MEDIASUBTYPE_UYVY, "UYVY"},
    {&MEDIASUBTYPE_Y211, "Y211"},
    {&MEDIASUBTYPE_YV12, "YV12"},
    {&MEDIASUBTYPE_CLJR, "CLJR"},
    {&MEDIASUBTYPE_IF09, "IF09"},
    {&MEDIASUBTYPE_CPLA, "CPLA"},
    {&MEDIASUBTYPE_MJPG, "MJPG"},
    {&MEDIASUBTYPE_TVMJ, "TVMJ"},
    {&MEDIASUBTYPE_WAKE, "WAKE"},
    {&MEDIASUBTYPE_CFCC, "CFCC"},
    {&MEDIASUBTYPE_IJPG, "IJPG"},
    {&MEDIASUBTYPE_Plum, "Plum"},
    {&MEDIASUBTYPE_RGB1, "RGB1"},
    {&MEDIASUBTYPE_RGB4, "RGB4"},
    {&MEDIASUBTYPE_RGB8, "RGB8"},
    {&MEDIASUBTYPE_RGB565, "RGB565"},
    {&MEDIASUBTYPE_RGB555, "RGB555"},
    {&MEDIASUBTYPE_RGB24, "RGB24"},
    {&MEDIASUBTYPE_RGB32, "RGB32"},
    {&MEDIASUBTYPE_Overlay, "Overlay"},
    {&MEDIASUBTYPE_QTMovie, "QTMovie"},
    {&MEDIASUBTYPE_QTRpza, "QTRpza"},
    {&MEDIASUBTYPE_QTSmc, "QTSmc"},
    {&MEDIASUBTYPE_QTRle, "QTRle"},
    {&MEDIASUBTYPE_QTJpeg, "QTJpeg"},
    {&MEDIASUBTYPE_dvsd, "dvsd"},
    {&MEDIASUBTYPE_dvhd, "dvhd"},
    {&MEDIASUBTYPE_dvsl, "dvsl"},
    {&MEDIASUBTYPE_MPEG1Packet, "MPEG1Packet"},
    {&MEDIASUBTYPE_MPEG1Payload, "MPEG1Payload"},
    {&MEDIASUBTYPE_VPVideo, "VPVideo"},
    {&MEDIASUBTYPE_VPVBI, "VPVBI"},
};

const char* name_of_subtype(const GUID& subtype) {
    for (const auto& entry : subtype_names)
        if (*entry.subtype == subtype) return entry.name;
    // Also returned for GUID_NULL, which a media type that was never filled in carries.
    return "UNKNOWN TYPE";
}

// The picture header inside a format block, or null when the block is too short to hold one.
const BITMAPINFOHEADER* picture_header(const AM_MEDIA_TYPE& type) {
    // FORMAT_VideoInfo2 is checked first against its own, larger header. Any other format type
    // with at least a VIDEOINFOHEADER's bytes is read as one.
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    if (type.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

// The filter a pin belongs to, with a reference for the caller; null when unknown.
IBaseFilter* owner_of(IPin* pin) {
    // The filter pointer that QueryPinInfo returns carries a reference, which passes to the
    // caller. It can be null when the pin belongs to no filter.
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
    return info.pFilter;
}

bool is_input(IPin* pin) {
    // Starts as output, so a failed query counts as "not an input".
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    return SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT;
}

} // namespace

} // namespace kolbrin

// The text for lastResult, in this thread's buffer; the same thread's next call overwrites it.
char* CVIDEO::get_error() {
    AMGetErrorTextA(lastResult, kolbrin::error_text, sizeof kolbrin::error_text);
    return kolbrin::error_text;
}

void CVIDEO::decode_error(long result) {
    // Uses its own buffer, so showing a box does not overwrite a text that get_error returned
    // earlier.
    AMGetErrorTextA(HRESULT(result), kolbrin::error_box_text, sizeof kolbrin::error_box_text);
    MessageBoxA(nullptr, kolbrin::error_box_text, "video", MB_OK);
}

// Writes one line: the title, then width x height x bit count, then the subtype name. A null title
// becomes "mediainfo: ". For example: "now attached: 640x480x16:YUY2".
void CVIDEO::media_info(AM_MEDIA_TYPE* type, const char* title) {
    if (!type) return;
    std::string line = title ? title : "mediainfo: ";
    const BITMAPINFOHEADER* header = type->pbFormat ? kolbrin::picture_header(*type) : nullptr;
    if (header) {
        char size[64];
        std::snprintf(size, sizeof size, "%dx%dx%d:", int(header->biWidth), int(header->biHeight),
                      int(header->biBitCount));
        line += size;
    } else {
        line += "invalid video header:";
    }
    line += kolbrin::name_of_subtype(type->subtype);
    log_message(line.c_str());
}

void CVIDEO::enum_video(IPin* pin) {
    if (!pin) return;
    std::string title = "enumerate media types for ";
    title += pinname(pin);
    log_message(title.c_str());
    AM_MEDIA_TYPE attached{};
    // On a pin without a connection the record stays zeroed. The line then reads "invalid video
    // header:UNKNOWN TYPE", since pbFormat is null and GUID_NULL is not in the table.
    pin->ConnectionMediaType(&attached);
    media_info(&attached, "now attached: ");
    FreeMediaType(attached);
    IEnumMediaTypes* types = nullptr;
    lastResult = pin->EnumMediaTypes(&types);
    if (FAILED(lastResult) || !types) {
        log_message("cant open IEnumMediaTypes");
        return;
    }
    types->Reset();
    AM_MEDIA_TYPE* offered = nullptr;
    // Stops at the first call that does not return exactly one type. Each returned type is freed
    // before the next is fetched.
    while (types->Next(1, &offered, nullptr) == S_OK && offered) {
        media_info(offered, "  - ");
        DeleteMediaType(offered);
        offered = nullptr;
    }
    types->Release();
}

// Logs the filter tree. It takes whatever filter the enumerator lists first, climbs upstream to a
// filter with no connected input, and draws downstream from there. Filters not reachable from that
// top are not drawn.
void CVIDEO::BuildGraph() {
    if (!pGraph) {
        log_raw("");
        log_raw("BuildGraph \xED\xE5\xF3\xE4\xE0\xF7\xE5\xED. \xF2.\xEA. pGraph == NULL");
        return;
    }
    IEnumFilters* filters = nullptr;
    if (FAILED(pGraph->EnumFilters(&filters)) || !filters) {
        log_message("pEnumFilter=");
        return;
    }
    filters->Reset();
    IBaseFilter* first = nullptr;
    HRESULT got = filters->Next(1, &first, nullptr);
    // The enumerator can go at once, because first holds its own reference. That reference passes
    // to searchTop and then to DrawTree, which releases it.
    filters->Release();
    if (got != S_OK || !first) {
        log_message("No Filters in Graph");
        return;
    }
    IBaseFilter* top = searchTop(first);
    log_raw("");
    log_raw("Graph Tree");
    FILTER_INFO info{};
    // QueryFilterInfo adds a reference to the graph in info.pGraph, which is dropped at once.
    if (SUCCEEDED(top->QueryFilterInfo(&info))) {
        log_raw(kolbrin::narrow_of(info.achName).c_str());
        safe_release(info.pGraph);
    } else {
        log_raw("");
    }
    // One list is shared by the whole recursion. A pin name drawn once is skipped everywhere
    // after, even on another filter.
    kolbrin::TArray<kolbrin::UString> visited;
    DrawTree(top, nullptr, kolbrin::AnsiString(), &visited);
    log_raw("");
}

// Takes over the caller's reference to filter and releases it at the end. Only output pins are
// drawn, one line each, and a connected pin recurses into the downstream filter with the indent
// grown by " |  ".
void CVIDEO::DrawTree(IBaseFilter* filter, GUID* /*unused*/, kolbrin::AnsiString indent, void* visited) {
    if (!filter) return;
    auto* names = static_cast<kolbrin::TArray<kolbrin::UString>*>(visited);
    bool branched = false;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins)) && pins) {
        pins->Reset();
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
            if (kolbrin::is_input(pin)) {
                safe_release(pin);
                continue;
            }
            kolbrin::UString name(pinname(pin));
            bool seen = false;
            // Searched from the newest name back to the oldest.
            for (std::int32_t i = names->count - 1; i >= 0 && !seen; --i)
                seen = names->items[i]->equals(name);
            if (seen) {
                safe_release(pin);
                continue;
            }
            names->add(name);
            // With an empty indent this gives " +- Capture", then " -> Input" when the pin is
            // connected; child lines start with " |  ".
            std::string line = indent + " +- " + (name.size() ? name.c_str() : "");
            IPin* peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                line += " -> ";
                line += pinname(peer);
                log_raw(line.c_str());
                // The recursive call owns next and releases it.
                IBaseFilter* next = kolbrin::owner_of(peer);
                safe_release(peer);
                if (next) {
                    DrawTree(next, nullptr, indent + " |  ", visited);
                    branched = true;
                }
            } else {
                log_raw(line.c_str());
            }
            safe_release(pin);
        }
        pins->Release();
    }
    // After a drawn branch, a line holding only the indent separates it from the next pin.
    if (branched) log_raw(indent.c_str());
    filter->Release();
}

// Climbs through the first connected input pin of each filter. At each step it releases the filter
// it leaves, so the returned filter carries the single reference passed in. A filter without an
// upstream peer is the top.
IBaseFilter* CVIDEO::searchTop(IBaseFilter* filter) {
    while (filter) {
        IBaseFilter* upstream = nullptr;
        IEnumPins* pins = nullptr;
        if (SUCCEEDED(filter->EnumPins(&pins)) && pins) {
            pins->Reset();
            IPin* pin = nullptr;
            while (!upstream && pins->Next(1, &pin, nullptr) == S_OK && pin) {
                IPin* peer = nullptr;
                if (kolbrin::is_input(pin) && SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                    upstream = kolbrin::owner_of(peer);
                    peer->Release();
                }
                safe_release(pin);
            }
            pins->Release();
        }
        if (!upstream) return filter;
        filter->Release();
        filter = upstream;
    }
    return nullptr;
}
