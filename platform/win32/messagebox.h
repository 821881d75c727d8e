#pragma once
// Message boxes. Every box goes to the installed sink: the window layer installs one that shows a
// real box; tests install one that records the request and answers. Without a sink the box is
// written to standard error and answered with the cautious choice: IDOK for a box with only OK,
// else IDNO, IDCANCEL or IDABORT, whichever the box offers, so that nothing is agreed to unseen.
// Texts and captions are code page 1251.

#include "platform/win32/types.h"

#include <functional>
#include <string>

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu

#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u

#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u

#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Shows a box from any thread and returns the button chosen (0 on failure).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace tvx::win32 {

struct message_box_request {
    HWND owner;
    std::string text;    // code page 1251
    std::string caption; // code page 1251
    UINT type;
};

// Returns the button chosen (IDOK, IDYES, ...). Called on the thread that asked; must be safe to
// call from any thread.
using message_box_sink = std::function<int(const message_box_request&)>;

// Installs a sink (an empty one restores the default) and returns the one it replaces.
message_box_sink set_message_box_sink(message_box_sink sink);

// The cautious answer described above, for sinks that cannot ask.
int cautious_answer(UINT type);

// Installs a sink for the life of a scope, then puts the previous one back.
class scoped_message_box_sink {
public:
    explicit scoped_message_box_sink(message_box_sink sink)
        : previous(set_message_box_sink(std::move(sink))) {}
    ~scoped_message_box_sink() { set_message_box_sink(std::move(previous)); }
    scoped_message_box_sink(const scoped_message_box_sink&) = delete;
    scoped_message_box_sink& operator=(const scoped_message_box_sink&) = delete;

private:
    message_box_sink previous;
};

} // namespace tvx::win32
