#pragma once
// Property pages: objects list the pages (by class identifier) that edit them, and a modal
// property frame shows those pages. The frame itself is drawn by whoever installs the frame
// handler (the window layer); without one the call returns at once, as if closed.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct CAUUID {
    ULONG cElems;
    GUID* pElems; // CoTaskMemAlloc'd; the caller frees it with CoTaskMemFree
};

struct ISpecifyPropertyPages : IUnknown {
    static constexpr const IID& iid = IID_ISpecifyPropertyPages;
    using base_interface = IUnknown;
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// Shows a modal frame with the given pages over the objects; returns when it is closed.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, LPCLSID pages, LCID locale,
                               DWORD reserved, LPVOID reserved2);

namespace tvx::com {

struct PropertyFrameRequest {
    HWND owner;
    UINT x;
    UINT y;
    std::u16string caption;
    std::vector<IUnknown*> objects; // valid for the duration of the call
    std::vector<CLSID> pages;
};

// Installs the frame (null: none). The handler runs on the caller's thread and returns when
// the frame closes; its result is the call's.
void set_property_frame_handler(std::function<HRESULT(const PropertyFrameRequest&)> handler);

} // namespace tvx::com
