#pragma once
// VCL streams: a file stream and a memory stream behind one byte-stream interface.
// Paths are code page 1251 and may use "\" as separator.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/sysutils.h"

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Up to count bytes; the number moved (0 at the end, or on a failure).
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // The new position; negative results are refused (the position stays, -1 returned).
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    // Exactly count bytes, else EReadError / EWriteError.
    void ReadBuffer(void* buffer, int count);
    void WriteBuffer(const void* buffer, int count);
    // Copies count bytes from source (all of it from its start when count is 0); the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

constexpr unsigned short fmCreate = 0xFF00;
constexpr unsigned short fmOpenRead = 0x0000;
constexpr unsigned short fmOpenWrite = 0x0001;
constexpr unsigned short fmOpenReadWrite = 0x0002;
constexpr unsigned short fmShareExclusive = 0x0010;
constexpr unsigned short fmShareDenyWrite = 0x0020;
constexpr unsigned short fmShareDenyNone = 0x0040;

// fmCreate makes the file anew (an existing one is emptied), else the file must exist.
// Raises EFCreateError or EFOpenError with the file name when the file cannot be had.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& file_name, unsigned short mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    const std::string& FileName() const { return file_name_; }

private:
    std::string file_name_;
    int fd_ = -1;
};

class TMemoryStream : public TStream {
public:
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    void Clear();
    const void* Memory() const { return data_.data(); }
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& file_name);
    void SaveToStream(TStream& target);
    void SaveToFile(const std::string& file_name);

private:
    std::vector<std::uint8_t> data_;
    std::int64_t position_ = 0;
};

namespace Classes {
using ::TFileStream;
using ::TMemoryStream;
using ::TStream;
} // namespace Classes
