/*
 * Global memory blocks on malloc. Each handle is the address of a header that holds a lock count,
 * followed by the caller's bytes aligned for any type. Locking returns those bytes and counts up,
 * unlocking counts down, and freeing releases the whole allocation.
 */
#include "platform/win32/global_memory.h"

#include "platform/win32/errors.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct global_block {
    long locks;
    alignas(std::max_align_t) unsigned char bytes[1];
};

global_block* block_of(HGLOBAL memory) {
    return static_cast<global_block*>(memory);
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // Capping the request at half the SIZE_T range keeps the header plus the bytes from wrapping
    // around in the malloc size below.
    if (bytes > SIZE_T(-1) / 2) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = std::malloc(offsetof(global_block, bytes) + (bytes ? bytes : 1));
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* block = static_cast<global_block*>(raw);
    block->locks = 0;
    if (flags & GMEM_ZEROINIT) std::memset(block->bytes, 0, bytes ? bytes : 1);
    return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
    if (!memory) return nullptr;
    ++block_of(memory)->locks;
    return block_of(memory)->bytes;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    if (!memory) return FALSE;
    global_block* block = block_of(memory);
    if (block->locks > 0) --block->locks;
    // Unlocking a block that is not locked leaves the count at 0 and returns FALSE.
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    std::free(memory);
    return nullptr;
}
