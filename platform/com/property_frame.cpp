/*
 * Routes OleCreatePropertyFrame to one installable handler. The call checks its arrays, copies the
 * handler under a mutex, packs the arguments into a PropertyFrameRequest and runs the handler on
 * the calling thread.
 */
#include "platform/com/property_frame.h"

#include <mutex>

namespace {

std::mutex handler_mutex;
std::function<HRESULT(const tvx::com::PropertyFrameRequest&)> handler;

} // namespace

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, LPCLSID pages, LCID, DWORD, LPVOID) {
    if ((objectCount && !objects) || (pageCount && !pages)) return E_POINTER;
    std::function<HRESULT(const tvx::com::PropertyFrameRequest&)> show;
    {
        std::lock_guard lock(handler_mutex);
        // The copy is taken under the lock, so the handler runs unlocked and may itself install a
        // new handler.
        show = handler;
    }
    // With no handler installed, the call returns S_OK as if the frame had been closed.
    if (!show) return S_OK;
    // The object pointers are copied into the vector without AddRef.
    tvx::com::PropertyFrameRequest request{owner,
                                           x,
                                           y,
                                           caption ? std::u16string(caption) : std::u16string(),
                                           std::vector<IUnknown*>(objects, objects + objectCount),
                                           std::vector<CLSID>(pages, pages + pageCount)};
    return show(request);
}

namespace tvx::com {

void set_property_frame_handler(std::function<HRESULT(const PropertyFrameRequest&)> h) {
    std::lock_guard lock(handler_mutex);
    handler = std::move(h);
}

} // namespace tvx::com
