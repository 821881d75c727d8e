#pragma once
// The whole kernel subset in one include, for code written against the Windows kernel calls.

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/find.h"
#include "platform/win32/handle.h"
#include "platform/win32/localtime.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/ticks.h"
#include "platform/win32/types.h"
