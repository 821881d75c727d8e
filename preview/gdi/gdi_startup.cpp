/*
 * The first acquire creates a single start-up record held in a file-level pointer and starts GDI+.
 * Each acquire and release then counts its users. At zero users, release shuts GDI+ down, but only
 * if the start succeeded, then frees the record and clears the pointer.
 */
#include "preview/gdi/gdi_startup.h"

#include "platform/gdiplus/gdiplus.h"
#include "platform/win32/messagebox.h"

namespace {

GDIInitialize* current = nullptr;

void start(GDIInitialize& running) {
    Gdiplus::GdiplusStartupInput input; // version 1, no callback, background thread and codecs on
    try {
        if (GdiplusStartup(&running.token, &input, nullptr) != Gdiplus::Ok) {
            MessageBoxA(nullptr, "error", "couldn't GdiplusStartup(...)", MB_ICONERROR | MB_OK);
            running.started = false;
        }
    } catch (...) {
        MessageBoxA(nullptr, "error", "couldn't find gdiplus.dll", MB_ICONERROR | MB_OK);
        running.started = false;
    }
}

} // namespace

void gdiplus_acquire() {
    if (current == nullptr) {
        // The record starts out marked as succeeded, and start clears the flag on failure. A
        // failed record stays in place until its users reach zero.
        current = new GDIInitialize{0, true, 0};
        start(*current);
    }
    ++current->users;
}

void gdiplus_release() {
    if (current == nullptr) return;
    if (current->users > 0) --current->users;
    if (current->users != 0) return;
    if (current->started) GdiplusShutdown(current->token);
    delete current;
    current = nullptr;
}

const GDIInitialize* gdiplus_current() {
    return current;
}
