#pragma once
// Global memory blocks: a handle to a block of bytes that is locked to reach its address. A block never
// moves here, so GMEM_MOVEABLE only names the usual request; GMEM_ZEROINIT fills it with zeros.

#include "platform/win32/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// A block of bytes (at least one byte is reserved for a size of 0); null with ERROR_NOT_ENOUGH_MEMORY
// when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address, counting one more lock; null for a null handle.
LPVOID GlobalLock(HGLOBAL memory);
// Counts one lock less; TRUE while the block is still locked.
BOOL GlobalUnlock(HGLOBAL memory);
// Frees the block; null on success (and for a null handle).
HGLOBAL GlobalFree(HGLOBAL memory);
