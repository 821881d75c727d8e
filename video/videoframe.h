#pragma once
// videoframe_t: a frame buffer that callers hand to VIDEOCOMPRESS::compress and decompress. The
// buffer is owned by the frame unless borrowed; a locked frame keeps its buffer, and any attempt to
// free or replace it shows the warning "videoframe_t is locked. cant alloc data" (caption
// "videoframe_t class") and leaves it in place. The library never locks a frame itself.

#include "video/kolbrin_api.h"

#include <cstdint>

class KOLBRIN_API videoframe_t {
public:
    videoframe_t() = default;
    ~videoframe_t();
    videoframe_t(const videoframe_t&) = delete;
    videoframe_t& operator=(const videoframe_t&) = delete;

    // Replaces the buffer by an owned, zero-filled one of n bytes (none for 0); size becomes 0.
    // False when the frame is locked (after the warning) or the memory cannot be had.
    bool alloc(std::uint32_t n);
    // Takes someone else's buffer of n bytes, which the frame never frees; size becomes n. False
    // when the frame is locked.
    bool borrow(void* buffer, std::uint32_t n);
    // Releases the buffer (freed unless borrowed); the frame is then empty. False when locked.
    bool free();
    std::uint32_t GetFrameBytes() const { return capacity; }

    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    bool borrowed = false;
    bool locked = false;
    // Key-frame word: 255 on an output frame asks compress for a key frame; after compress
    // AVIIF_KEYFRAME (0x10) or 0; on a decompress input 0 marks a frame that is not a key frame.
    std::int32_t flags = 0;
    // The decompressed format that a refused decompress reports.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitcount = 0;
    // Bytes of valid data; after a refused call, the bytes needed.
    std::uint32_t size = 0;

private:
    // False (after the warning) while locked.
    bool may_change();
};
