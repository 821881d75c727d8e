/*
 * Routes MessageBoxA to a replaceable sink held in a process-wide slot behind a mutex, falling
 * back to a line on standard error.
 */
#include "platform/win32/messagebox.h"

#include "platform/win32/codepage.h"

#include <cstdio>
#include <mutex>

namespace tvx::win32 {
namespace {

struct sink_slot {
    std::mutex guard;
    message_box_sink sink;
};

sink_slot& slot() {
    // The slot is never destroyed, so a box shown during static destruction still finds a valid
    // mutex.
    static auto* instance = new sink_slot;
    return *instance;
}

int write_to_stderr(const message_box_request& request) {
    std::string caption = cp1251_to_utf8(request.caption);
    std::string text = cp1251_to_utf8(request.text);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return cautious_answer(request.type);
}

} // namespace

int cautious_answer(UINT type) {
    // Only the low type bits choose the answer. MB_OKCANCEL, MB_RETRYCANCEL and unknown types fall
    // to IDCANCEL.
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

message_box_sink set_message_box_sink(message_box_sink sink) {
    auto& s = slot();
    std::lock_guard lock(s.guard);
    // The swap leaves the previous sink in the parameter, which is then returned to the caller.
    std::swap(s.sink, sink);
    return sink;
}

} // namespace tvx::win32

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    using namespace tvx::win32;
    // The sink is copied under the lock and called after the lock is released, so a slow sink
    // never blocks other threads and a sink may itself install another sink.
    message_box_sink sink;
    {
        auto& s = slot();
        std::lock_guard lock(s.guard);
        sink = s.sink;
    }
    // Windows shows "Error" for a null caption.
    message_box_request request{owner, text ? text : "", caption ? caption : "Error", type};
    return sink ? sink(request) : write_to_stderr(request);
}
