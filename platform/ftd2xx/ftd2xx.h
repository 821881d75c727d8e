#pragma once
// The FTDI D2XX calls the program makes, over two kinds of device: real converters (through
// libftdi1, found by their USB description string) and simulated devices registered by
// description (see virtual_device.h).
//
// Handles stay safe when one thread closes a handle that another thread is using: the other call
// ends with a failure, and a closed handle is never reused, so later calls on it fail with
// FT_INVALID_HANDLE. Reads and writes follow the COMMTIMEOUTS rules (platform/win32/comm.h).
// A device that went away makes every call on its handle fail; FT_Read of zero bytes then answers
// FT_IO_ERROR.

#include "platform/win32/comm.h"
#include "platform/win32/files.h"

using FT_HANDLE = void*;
using FT_STATUS = ULONG;
using FTDCB = DCB;
using FTTIMEOUTS = COMMTIMEOUTS;
using LPFTDCB = FTDCB*;
using LPFTTIMEOUTS = FTTIMEOUTS*;
using PVOID = void*;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_OTHER_ERROR = 18,
};

// FT_ListDevices flags.
#define FT_LIST_NUMBER_ONLY 0x80000000u
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_LIST_ALL 0x20000000u

// FT_W32_CreateFile / FT_ListDevices open-by flags.
#define FT_OPEN_BY_SERIAL_NUMBER 1u
#define FT_OPEN_BY_DESCRIPTION 2u

// Longest description a list entry holds, terminator included.
constexpr DWORD FT_DESCRIPTION_SIZE = 64;

// FT_LIST_NUMBER_ONLY: *(DWORD*)arg1 = number of devices.
// FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION: arg1 = the index (a DWORD cast to a pointer), arg2 a
//   buffer of FT_DESCRIPTION_SIZE bytes for that device's description.
// FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION: arg1 = array of buffers of FT_DESCRIPTION_SIZE bytes ended by a
//   null pointer, arg2 = DWORD* that receives the number of devices. Only as many descriptions as
//   there are buffers before the null entry are written; each is zero-terminated.
FT_STATUS FT_ListDevices(PVOID arg1, PVOID arg2, DWORD flags);

// Opens the device whose description (FT_OPEN_BY_DESCRIPTION) equals `name`, exclusively.
// INVALID_HANDLE_VALUE when there is none or it is already open.
FT_HANDLE FT_W32_CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD creation, DWORD flags, HANDLE template_file);

BOOL FT_W32_ReadFile(FT_HANDLE handle, LPVOID buffer, DWORD n, LPDWORD read, LPOVERLAPPED overlapped);
BOOL FT_W32_WriteFile(FT_HANDLE handle, LPCVOID buffer, DWORD n, LPDWORD written, LPOVERLAPPED overlapped);
BOOL FT_W32_GetCommState(FT_HANDLE handle, LPFTDCB dcb);
BOOL FT_W32_SetCommState(FT_HANDLE handle, LPFTDCB dcb);
BOOL FT_W32_SetCommTimeouts(FT_HANDLE handle, LPFTTIMEOUTS timeouts);
BOOL FT_W32_EscapeCommFunction(FT_HANDLE handle, DWORD function);
BOOL FT_W32_PurgeComm(FT_HANDLE handle, DWORD flags);
BOOL FT_W32_GetCommModemStatus(FT_HANDLE handle, LPDWORD status);

FT_STATUS FT_Read(FT_HANDLE handle, LPVOID buffer, DWORD n, LPDWORD read);
FT_STATUS FT_ResetDevice(FT_HANDLE handle);
FT_STATUS FT_ResetPort(FT_HANDLE handle);
FT_STATUS FT_Close(FT_HANDLE handle);
