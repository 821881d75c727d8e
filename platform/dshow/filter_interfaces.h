#pragma once
// Filters, pins and the filter graph. Enumerations are in a fixed order: a filter's pins in the
// order the filter declares them, a graph's filters in the order they were added.

#include "platform/com/bstr.h"
#include "platform/com/stream.h"
#include "platform/dshow/media_type.h"

inline constexpr IID IID_IPin = {
    0x56a86891, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IEnumPins = {
    0x56a86892, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IEnumFilters = {
    0x56a86893, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IBaseFilter = {
    0x56a86895, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IMediaFilter = {
    0x56a86899, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IFilterGraph = {
    0x56a8689f, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {
    0x56a868a9, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes = {
    0x89c31040, 0x846b, 0x11ce, {0x97, 0xd3, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr IID IID_IKsPropertySet = {
    0x31EFAC30, 0x515C, 0x11d0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

struct IPin;
struct IBaseFilter;
struct IFilterGraph;

struct PIN_INFO {
    IBaseFilter* pFilter; // with a reference the caller releases
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph; // with a reference the caller releases; null outside a graph
};

struct IEnumMediaTypes : IUnknown {
    static constexpr const IID& iid = IID_IEnumMediaTypes;
    using base_interface = IUnknown;
    // Each type is task memory for DeleteMediaType. S_FALSE when fewer than count were left.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
};

struct IPin : IUnknown {
    static constexpr const IID& iid = IID_IPin;
    using base_interface = IUnknown;
    // On an output pin: connects to receiver with mt (which may be partial or null), trying
    // this pin's types in order, then the receiver's. The owning filter must be stopped.
    virtual HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) = 0;
    // On an input pin: accepts a connection from connector with a complete type.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
    // Breaks the connection at both ends; S_FALSE when there was none. The pin's filter must be
    // stopped (VFW_E_NOT_STOPPED).
    virtual HRESULT Disconnect() = 0;
    // The peer with a reference, or VFW_E_NOT_CONNECTED and null.
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // A copy of the connection's type (free it with FreeMediaType); VFW_E_NOT_CONNECTED and a
    // zeroed type when unconnected.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    // The pin's name in task memory.
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    // S_OK when the pin would accept a connection of that type, else S_FALSE.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
};

struct IEnumPins : IUnknown {
    static constexpr const IID& iid = IID_IEnumPins;
    using base_interface = IUnknown;
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;
};

struct IMediaFilter : IPersist {
    static constexpr const IID& iid = IID_IMediaFilter;
    using base_interface = IPersist;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // S_OK with the state once reached, VFW_S_STATE_INTERMEDIATE with the state the filter is
    // still in when the last change has not completed within timeout milliseconds.
    virtual HRESULT GetState(DWORD timeout, FILTER_STATE* state) = 0;
};

struct IBaseFilter : IMediaFilter {
    static constexpr const IID& iid = IID_IBaseFilter;
    using base_interface = IMediaFilter;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // Called by the graph: the graph (not owned) and the filter's name in it; null leaves.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
};

struct IEnumFilters : IUnknown {
    static constexpr const IID& iid = IID_IEnumFilters;
    using base_interface = IUnknown;
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** copy) = 0;
};

struct IFilterGraph : IUnknown {
    static constexpr const IID& iid = IID_IFilterGraph;
    using base_interface = IUnknown;
    // Adds with a reference of the graph's. A name already in use gets " 0001" (and so on)
    // appended and VFW_S_DUPLICATE_NAME; a null name gives "Filter". A filter already in a graph
    // gives E_INVALIDARG.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    // Stops the filter, disconnects all its pins at both ends, and drops the graph's reference.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    // Filters in the order they were added.
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    // Exact (case-sensitive) name; VFW_E_NOT_FOUND and null when absent.
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Connects exactly these two pins (output first), with no filters in between.
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    static constexpr const IID& iid = IID_IGraphBuilder;
    using base_interface = IFilterGraph;
    // Connects out to in, directly or, when they share no type, through a converting filter
    // (the AVI Decompressor, one already in the graph first).
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    // Completes the output pin to a video renderer: it first tries the unconnected inputs of the
    // rendering filters already in the graph (Overlay Mixer, AVI Decompressor, Video Renderer),
    // in graph order, then adds a Video Renderer, then an AVI Decompressor and a Video Renderer.
    // Filters it added are taken out again when it fails (VFW_E_CANNOT_RENDER).
    virtual HRESULT Render(IPin* out) = 0;
    // Adds a source filter for the file (file_source.h: AVI files whose video a codec decodes),
    // named by the file, and renders its output as Render does; the play list is not used. On
    // failure the source is taken out again and the result is the source's error or Render's.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

struct IKsPropertySet : IUnknown {
    static constexpr const IID& iid = IID_IKsPropertySet;
    using base_interface = IUnknown;
    virtual HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                        DWORD dataSize) = 0;
    // AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY gives the pin's category GUID.
    virtual HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                        DWORD dataSize, DWORD* returned) = 0;
    virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};
enum : DWORD { KSPROPERTY_SUPPORT_GET = 1, KSPROPERTY_SUPPORT_SET = 2 };
