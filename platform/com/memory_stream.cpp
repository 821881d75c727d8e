/*
 * Implements IStream over a vector of bytes with one read/write position, and a mutex serializes
 * every call. CreateStreamOnHGlobal hands out a new one, holding its creator's reference, and
 * accepts only a null memory handle.
 */
#include "platform/com/object.h"
#include "platform/com/stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A growable byte stream in memory.
class MemoryStream : public tvx::com::Object<IStream> {
public:
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        // A null buffer is allowed only with a zero size.
        if (!buffer && size) return STG_E_INVALIDFUNCTION;
        std::lock_guard lock(mutex_);
        // After a Seek the position may lie past the end; then nothing is left to read.
        std::size_t left = position_ < data_.size() ? data_.size() - position_ : 0;
        ULONG n = static_cast<ULONG>(std::min<std::size_t>(left, size));
        if (n) std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        if (read) *read = n;
        // With 5 bytes left and size 8, 5 bytes are copied, *read is 5 and S_FALSE is returned.
        return n == size ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        if (!buffer && size) return STG_E_INVALIDFUNCTION;
        std::lock_guard lock(mutex_);
        // Writing past the end grows the vector, and resize fills any gap left by seeking beyond
        // the end with zero bytes.
        if (position_ + size > data_.size()) data_.resize(position_ + size);
        if (size) std::memcpy(data_.data() + position_, buffer, size);
        position_ += size;
        if (written) *written = size;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::lock_guard lock(mutex_);
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(data_.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = base + move.QuadPart;
        // A negative target is refused and the position stays where it was; a target beyond the
        // end is accepted.
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<std::size_t>(target);
        if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(target);
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        std::lock_guard lock(mutex_);
        // The position is not moved, so after a shrink below it reads return nothing until a Seek.
        data_.resize(static_cast<std::size_t>(size.QuadPart));
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDFUNCTION;
        std::lock_guard lock(mutex_);
        // Zeroing leaves pwcsName null, so no name is returned whatever the flags.
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = data_.size();
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::vector<BYTE> data_;
    std::size_t position_ = 0;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL, LPSTREAM* stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (memory) return E_INVALIDARG;
    *stream = tvx::com::make<MemoryStream>();
    return S_OK;
}
