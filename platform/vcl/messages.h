#pragma once
// The control messages a control handles in Dispatch, as VCL delivers them. The pointer entering or
// leaving a control sends it CM_MOUSEENTER or CM_MOUSELEAVE with LParam 0; the control passes each
// message on to its parent with LParam set to itself, and so on up, so that a container hears the
// pointer come and go over every control inside it (moving from one to another gives a leave, then an
// enter).

#include "platform/win32/types.h"

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
