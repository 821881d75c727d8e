/*
 * Manages the frame's byte buffer: alloc and borrow both release the current buffer through free
 * first, and free refuses, after a warning, while the frame is locked.
 */
#include "video/videoframe.h"

#include "platform/win32/messagebox.h"

#include <new>

videoframe_t::~videoframe_t() {
    free();
}

bool videoframe_t::may_change() {
    if (!locked) return true;
    MessageBoxA(nullptr, "videoframe_t is locked. cant alloc data", "videoframe_t class",
                MB_OK | MB_ICONWARNING);
    return false;
}

bool videoframe_t::free() {
    if (!may_change()) return false;
    // A borrowed buffer belongs to its caller, so only owned memory is deleted.
    if (!borrowed) delete[] data;
    data = nullptr;
    capacity = 0;
    size = 0;
    borrowed = false;
    return true;
}

bool videoframe_t::alloc(std::uint32_t n) {
    if (!free()) return false;
    // Zero bytes leaves the frame empty and still counts as success.
    if (n == 0) return true;
    data = new (std::nothrow) std::uint8_t[n]();
    if (!data) return false;
    capacity = n;
    return true;
}

bool videoframe_t::borrow(void* buffer, std::uint32_t n) {
    if (!free()) return false;
    data = static_cast<std::uint8_t*>(buffer);
    // A null buffer yields capacity and size 0 but still marks the frame borrowed.
    capacity = buffer ? n : 0;
    size = capacity;
    borrowed = true;
    return true;
}
