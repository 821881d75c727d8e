#pragma once
// Serial ports. CreateFileA on a "COMn" name (see comports.h) opens the mapped device exclusively:
// a second open, from this process or another, fails with ERROR_ACCESS_DENIED. The port starts raw,
// 8 data bits, DTR and RTS on. ReadFile and WriteFile on it follow the COMMTIMEOUTS rules
// (comm.h); a read that times out succeeds with the bytes that arrived. A device without modem
// lines (a pseudo-terminal) accepts the DTR and RTS calls and reports no modem status bits.

#include "platform/win32/comm.h"
#include "platform/win32/handle.h"

BOOL GetCommState(HANDLE port, LPDCB dcb);
// Applies baud rate, byte size (5-8), parity (NOPARITY..SPACEPARITY), stop bits and the DTR and
// RTS control modes; an unsupported value fails with ERROR_INVALID_PARAMETER and changes nothing.
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
// SETDTR, CLRDTR, SETRTS, CLRRTS.
BOOL EscapeCommFunction(HANDLE port, DWORD function);
// PURGE_RXCLEAR drops unread input, PURGE_TXCLEAR and PURGE_TXABORT unsent output.
BOOL PurgeComm(HANDLE port, DWORD flags);
// MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON.
BOOL GetCommModemStatus(HANDLE port, LPDWORD status);
