#pragma once
// Opening a document with the desktop's program for it: ShellExecuteA with the verb "open" (or none)
// hands the file to xdg-open, started with an argument vector (the file is one argument, never part
// of a command line), and does not wait for it. Other verbs and any parameters are refused.
//
// xdg-open runs as long as the program it started, and ends with a failure status when it finds no
// program for the file or that program fails. A file that is not opened is reported in a message box
// owned by the owner window (caption "Внимание", a warning icon, OK), as the shell reports its errors
// over the window it is given: at once when nothing could be started, and from a thread of its own
// when xdg-open ends with a failure. The starter is a seam: tests install one that records the
// argument vector and ends the program as they choose.

#include "platform/win32/types.h"

#include <functional>
#include <string>
#include <vector>

using HINSTANCE = void*;

#define SW_SHOWDEFAULT 10
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

// A value above 32 when the program was started; SE_ERR_FNF for a missing file, SE_ERR_NOASSOC when
// no program could be started, SE_ERR_ACCESSDENIED for a verb or parameters it does not take.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

namespace tvx::shell {

// xdg-open's exit statuses that name a reason (others are failures of the program it started).
inline constexpr int opener_file_missing = 2;
inline constexpr int opener_no_program = 3;

// Called once when a started program ends: its exit status, or 128 plus the signal that ended it.
// May be called on any thread.
using program_ended = std::function<void(int status)>;

// Starts a program by name (looked up in PATH) with these arguments, argv[0] included, without a
// shell and without waiting; true when it was started, and ended is called when it ends.
using program_starter = std::function<bool(const std::vector<std::string>& argv, program_ended ended)>;

// Installs a starter (an empty one restores the real one) and returns the previous one.
program_starter set_program_starter(program_starter starter);

// The box ShellExecuteA shows for a file it did not open, for a caller that refuses to open one:
// "Файл «<last part of the path>» не открыт: <reason>." owned by owner. Texts in UTF-8.
void tell_not_opened(HWND owner, const std::string& native_path, const std::string& reason);

} // namespace tvx::shell
