/*
 * Provides a stream base whose Size, ReadBuffer, WriteBuffer and CopyFrom are built on the virtual
 * Read, Write and Seek. A file stream supplies those over a POSIX descriptor, and a memory stream
 * over a byte vector. The buffer calls turn a short transfer into an exception. The memory stream
 * loads and saves files through the file stream.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/vcl/classes.h"
#include "platform/vcl/text_codec.h"
#include "platform/win32/regular_file.h"

namespace {

std::string reason(int error) {
    // EISDIR and EINVAL get their own wording; every other error uses the system text.
    if (error == EISDIR) return "It is a folder";
    if (error == EINVAL) return "It is not a regular file";
    return std::strerror(error);
}

} // namespace

std::int64_t TStream::Size() {
    // Finds the end by seeking there, then returns to the old offset, so the position is
    // unchanged.
    std::int64_t here = Seek(0, soCurrent);
    std::int64_t end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, int count) {
    if (count < 0 || Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int count) {
    if (count < 0 || Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 means the whole source from its start, so the source is rewound first.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer holds at most 65536 bytes. For example, 150000 bytes are copied as 65536, 65536
    // and 18928. A short read throws after earlier chunks were already written.
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t done = 0;
    while (done < count) {
        int n = int(std::min<std::int64_t>(count - done, std::int64_t(buffer.size())));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        done += n;
    }
    return done;
}

TFileStream::TFileStream(const std::string& file_name, unsigned short mode) : file_name_(file_name) {
    std::string path = vcl::native_path(file_name);
    // Only regular files, and never a wait on a FIFO or a device under the name.
    if ((mode & fmCreate) == fmCreate) {
        fd_ = tvx::win32::open_regular(path, O_RDWR | O_CREAT | O_TRUNC);
        if (fd_ < 0) throw EFCreateError("Cannot create file \"" + file_name + "\". " + reason(errno));
        return;
    }
    // The two low bits pick the access; any value other than write or read-write opens read-only.
    int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd_ = tvx::win32::open_regular(path, access);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + file_name + "\". " + reason(errno));
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int TFileStream::Read(void* buffer, int count) {
    int done = 0;
    // Partial reads are continued and EINTR retried. End of file or an error stops the loop and
    // returns what was read.
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += int(n);
    }
    return done;
}

int TFileStream::Write(const void* buffer, int count) {
    int done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += int(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t at = ::lseek(fd_, off_t(offset), whence);
    // A failed seek gives -1 rather than throwing.
    return at < 0 ? -1 : std::int64_t(at);
}

void TFileStream::SetSize(std::int64_t size) {
    if (size < 0 || ::ftruncate(fd_, off_t(size)) != 0)
        throw EStreamError("Cannot set the size of \"" + file_name_ + "\"");
    // A position past the new end is moved back to it.
    if (Position() > size) Seek(size, soBeginning);
}

int TMemoryStream::Read(void* buffer, int count) {
    std::int64_t left = std::int64_t(data_.size()) - position_;
    // A negative count, or a position at or past the end, reads 0 bytes. For example, size 10,
    // position 8 and count 5 read 2.
    int n = int(std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(left, 0)));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, std::size_t(n));
    position_ += n;
    return n;
}

int TMemoryStream::Write(const void* buffer, int count) {
    if (count <= 0) return 0;
    std::size_t end = std::size_t(position_) + std::size_t(count);
    // Writing past the end grows the vector and zero-fills any gap left by a seek beyond it. For
    // example, size 4, position 6 and count 2 give size 8, with bytes 4 and 5 zero.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, std::size_t(count));
    position_ = std::int64_t(end);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0
                        : origin == soCurrent ? position_
                                              : std::int64_t(data_.size());
    // Seeking past the end is allowed; only a negative target fails, and it leaves the position
    // unchanged.
    if (base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError("Negative stream size");
    data_.resize(std::size_t(size));
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    std::int64_t size = source.Size();
    // The whole source is read in one call after the data is sized to match.
    SetSize(size);
    position_ = 0;
    source.ReadBuffer(data_.data(), int(size));
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
    TFileStream file(file_name, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) {
    target.WriteBuffer(data_.data(), int(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& file_name) {
    TFileStream file(file_name, fmCreate);
    SaveToStream(file);
}
