#pragma once
// Special folders of the shell. The one the program asks for is the CD burning staging area: a
// private folder of this program under its data folder, "$XDG_DATA_HOME/tarvex/burn" (or
// "$HOME/.local/share/tarvex/burn"), readable by its owner alone.

#include "platform/win32/types.h"

#define CSIDL_CDBURN_AREA 0x003b

// Writes the folder's path (code page 1251, "/" between folders, at most MAX_PATH bytes with the
// terminator) into path; with create, makes the folder and its parents when missing. FALSE, with
// path untouched, for any other folder, without a data folder, when the path does not fit or cannot
// be written in the code page, and (with create) when the folder cannot be made or is not a real
// folder of this user (a symbolic link there is refused, never followed).
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
