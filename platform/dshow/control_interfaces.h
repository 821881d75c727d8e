#pragma once
// Controlling a graph: running and state, the video window the renderer draws into, and the
// capture graph builder.

#include "platform/dshow/filter_interfaces.h"

inline constexpr IID IID_IMediaControl = {
    0x56a868b1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IVideoWindow = {
    0x56a868b4, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_ICaptureGraphBuilder2 = {
    0x93E5A4E0, 0x2D50, 0x11d2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

#ifndef WS_CHILD
#define WS_CHILD 0x40000000L
#endif
#ifndef WS_CLIPSIBLINGS
#define WS_CLIPSIBLINGS 0x04000000L
#endif
#ifndef WS_CLIPCHILDREN
#define WS_CLIPCHILDREN 0x02000000L
#endif

struct IMediaControl : IUnknown {
    static constexpr const IID& iid = IID_IMediaControl;
    using base_interface = IUnknown;
    // Run, Pause and Stop start the change on every filter (sources last when starting, first
    // when stopping) and return S_FALSE when a filter has not finished it, or its failure.
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // S_OK and the graph's state; VFW_S_STATE_INTERMEDIATE and the state it was in before the
    // last request when a filter has not completed the change within timeout milliseconds.
    virtual HRESULT GetState(LONG timeout, OAFilterState* state) = 0;
    // Stop; the platform's sources have no pending data to finish.
    virtual HRESULT StopWhenReady() = 0;
};

struct IVideoWindow : IUnknown {
    static constexpr const IID& iid = IID_IVideoWindow;
    using base_interface = IUnknown;
    // OATRUE shows, OAFALSE hides the renderer's picture in its owner window.
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    // The host window (a window layer control), or 0 for none.
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    // The picture's rectangle in the owner's client area.
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
    static constexpr const IID& iid = IID_ICaptureGraphBuilder2;
    using base_interface = IUnknown;
    // Keeps a reference to the graph it builds in.
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // Connects a source's pin of the category (and major type) through the compressor (may be
    // null) to the renderer, or renders it when renderer is null.
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* compressor, IBaseFilter* renderer) = 0;
    // Finds iid near filter. category LOOK_UPSTREAM_ONLY / LOOK_DOWNSTREAM_ONLY searches the
    // filters up or down the connections, and upstream first adds and connects the filters a
    // capture device needs in front of it (its crossbar); a pin category searches the filter's
    // output pin of that category (and major type when type is given), then the filter; null
    // searches the filter, its pins, then downstream and upstream. E_NOINTERFACE when none.
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                                  void** object) = 0;
    // The index-th pin of the direction (and category, type, unconnected) on source.
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                            BOOL unconnected, int index, IPin** pin) = 0;
};
