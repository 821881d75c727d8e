#pragma once
// What the AVIFile handles point to. A file is open either for writing (out) or for reading (in);
// streams hold a reference to their file, and a stream's last reference releases it.

#include <atomic>
#include <memory>

#include "platform/vfw/avi_input.h"
#include "platform/vfw/avi_output.h"
#include "platform/vfw/avifile.h"

struct IAVIFile {
    std::atomic<ULONG> refs{1};
    std::unique_ptr<tvx::vfw::avi_output> out;
    std::unique_ptr<const tvx::vfw::avi_input> in;
    bool has_stream = false;
};

struct IAVIStream {
    std::atomic<ULONG> refs{1};
    virtual ~IAVIStream() = default;
    virtual HRESULT set_format(LONG pos, const void* format, LONG size) = 0;
    virtual HRESULT write(LONG pos, const void* data, LONG size, DWORD flags) = 0;
};
