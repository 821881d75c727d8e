#include "platform/vfw/avi_output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tvx::vfw {
namespace {

constexpr std::uint64_t default_limit = std::uint64_t(1) << 30;
std::atomic<std::uint64_t> size_limit{default_limit};

constexpr DWORD fcc(const char (&s)[5]) {
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

// Serialises chunks into a header buffer.
class builder {
public:
    explicit builder(std::vector<BYTE>& out) : out(out) {}
    std::size_t at() const { return out.size(); }
    void dword(DWORD v) { bytes(&v, 4); }
    void bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const BYTE*>(p);
        out.insert(out.end(), b, b + n);
    }
    // Opens a LIST (or RIFF) and returns where its size goes.
    std::size_t list(DWORD kind, DWORD name) {
        dword(kind);
        std::size_t size_at = at();
        dword(0);
        dword(name);
        return size_at;
    }
    void close(std::size_t size_at) { patch(size_at, DWORD(at() - size_at - 4)); }
    void chunk(DWORD id, const void* p, std::size_t n) {
        dword(id);
        dword(DWORD(n));
        bytes(p, n);
        if (n % 2 != 0) out.push_back(0);
    }
    // A JUNK chunk that brings the buffer to exactly size bytes.
    void junk_to(std::size_t size) {
        std::size_t n = size - at() - 8;
        dword(fcc("JUNK"));
        dword(DWORD(n));
        out.resize(size, 0);
    }
    void patch(std::size_t where, DWORD v) { std::memcpy(out.data() + where, &v, 4); }

private:
    std::vector<BYTE>& out;
};

bool write_all_at(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    auto* p = static_cast<const BYTE*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

} // namespace

std::uint64_t avi_size_limit() {
    return size_limit.load();
}
void set_avi_size_limit(std::uint64_t bytes) {
    size_limit.store(bytes == 0 ? default_limit : std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

std::unique_ptr<avi_output> avi_output::create(const std::string& path, HRESULT& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = AVIERR_FILEOPEN;
        return nullptr;
    }
    std::unique_ptr<avi_output> out(new avi_output(fd));
    error = out->write_headers();
    return error == AVIERR_OK ? std::move(out) : nullptr;
}

avi_output::~avi_output() {
    if (!finished) finish();
}

void avi_output::set_stream(const AVISTREAMINFOA& stream) {
    info = stream;
    stream_set = true;
}

HRESULT avi_output::set_format(const void* bytes, DWORD size) {
    if (bytes == nullptr || size < sizeof(BITMAPINFOHEADER) || size > max_format_size)
        return AVIERR_BADFORMAT;
    auto* p = static_cast<const BYTE*>(bytes);
    if (!format.empty())
        return format.size() == size && std::memcmp(format.data(), p, size) == 0 ? AVIERR_OK
                                                                                 : AVIERR_UNSUPPORTED;
    format.assign(p, p + size);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof(h));
    chunk_id = h.biCompression == BI_RGB ? fcc("00db") : fcc("00dc");
    return write_headers();
}

std::vector<BYTE> avi_output::headers() const {
    std::vector<BYTE> out;
    out.reserve(movi_list_offset + 12);
    builder b(out);
    std::uint64_t file_end = indexed ? end + 8 + index.size() * sizeof(AVIINDEXENTRY) : end;

    std::size_t riff = b.list(fcc("RIFF"), fcc("AVI "));
    std::size_t hdrl = b.list(fcc("LIST"), fcc("hdrl"));

    BITMAPINFOHEADER bih{};
    if (!format.empty()) std::memcpy(&bih, format.data(), sizeof(bih));
    DWORD scale = info.dwScale != 0 ? info.dwScale : 1;
    DWORD rate = info.dwRate != 0 ? info.dwRate : 1;

    MainAVIHeader avih{};
    avih.dwMicroSecPerFrame = DWORD(std::uint64_t(scale) * 1000000 / rate);
    avih.dwMaxBytesPerSec = DWORD(std::uint64_t(largest) * rate / scale);
    avih.dwFlags = indexed ? AVIF_HASINDEX : 0;
    avih.dwTotalFrames = DWORD(index.size());
    avih.dwStreams = stream_set ? 1 : 0;
    avih.dwSuggestedBufferSize = largest + 8;
    avih.dwWidth = DWORD(bih.biWidth);
    avih.dwHeight = DWORD(bih.biHeight < 0 ? -bih.biHeight : bih.biHeight);
    b.chunk(fcc("avih"), &avih, sizeof(avih));

    if (stream_set) {
        std::size_t strl = b.list(fcc("LIST"), fcc("strl"));
        AVIStreamHeader strh{};
        strh.fccType = info.fccType;
        strh.fccHandler = info.fccHandler;
        strh.dwFlags = info.dwFlags;
        strh.wPriority = info.wPriority;
        strh.wLanguage = info.wLanguage;
        strh.dwScale = scale;
        strh.dwRate = rate;
        strh.dwLength = DWORD(index.size());
        strh.dwSuggestedBufferSize = std::max(largest, info.dwSuggestedBufferSize);
        strh.dwQuality = info.dwQuality;
        strh.rcFrame = {std::int16_t(info.rcFrame.left), std::int16_t(info.rcFrame.top),
                        std::int16_t(info.rcFrame.right), std::int16_t(info.rcFrame.bottom)};
        b.chunk(fcc("strh"), &strh, sizeof(strh));
        if (!format.empty()) b.chunk(fcc("strf"), format.data(), format.size());
        b.close(strl);
    }
    b.close(hdrl);
    b.junk_to(movi_list_offset);
    std::size_t movi = b.list(fcc("LIST"), fcc("movi"));
    b.patch(movi, DWORD(end - movi_list_offset - 8));
    b.patch(riff, DWORD(file_end - 8));
    return out;
}

HRESULT avi_output::write_headers() {
    std::vector<BYTE> h = headers();
    return write_all_at(fd, h.data(), h.size(), 0) ? AVIERR_OK : AVIERR_FILEWRITE;
}

HRESULT avi_output::append(const void* data, std::size_t size) {
    if (write_all_at(fd, data, size, end)) return AVIERR_OK;
    // Cut a partial chunk off; should that fail too, the headers still end the clip before it.
    [[maybe_unused]] int cut = ftruncate(fd, off_t(end));
    return AVIERR_FILEWRITE;
}

HRESULT avi_output::write(LONG pos, const void* data, DWORD size, DWORD flags) {
    if (finished) return AVIERR_UNSUPPORTED;
    if (format.empty()) return AVIERR_BADFORMAT;
    if (pos < length()) return AVIERR_UNSUPPORTED;
    if (size > 0 && data == nullptr) return AVIERR_BADPARAM;

    std::size_t gaps = std::size_t(pos - length());
    std::size_t padded = size + (size % 2);
    std::size_t bytes = gaps * 8 + 8 + padded;
    std::uint64_t final_size = end + bytes + 8 + (index.size() + gaps + 1) * sizeof(AVIINDEXENTRY);
    if (final_size > avi_size_limit()) return AVIERR_FILEWRITE;

    std::vector<BYTE> block;
    block.reserve(gaps * 8 + 8);
    builder b(block);
    std::vector<AVIINDEXENTRY> added;
    std::uint64_t at = end;
    for (std::size_t i = 0; i < gaps; ++i, at += 8) {
        b.dword(chunk_id);
        b.dword(0);
        added.push_back({chunk_id, 0, DWORD(at - (movi_list_offset + 8)), 0});
    }
    b.dword(chunk_id);
    b.dword(size);
    added.push_back({chunk_id, flags & AVIIF_KEYFRAME, DWORD(at - (movi_list_offset + 8)), size});

    static const BYTE pad = 0;
    iovec parts[3] = {
        {block.data(), block.size()}, {const_cast<void*>(data), size}, {const_cast<BYTE*>(&pad), 1}};
    int count = padded != size ? 3 : 2;
    ssize_t written = pwritev(fd, parts, count, off_t(end));
    HRESULT result = AVIERR_OK;
    if (written != ssize_t(bytes)) {
        // A short or failed vector write: finish it the plain way before giving up.
        std::vector<BYTE> whole(block);
        whole.insert(whole.end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
        if (padded != size) whole.push_back(0);
        result = append(whole.data(), whole.size());
    }
    if (result != AVIERR_OK) return result;

    end += bytes;
    largest = std::max(largest, size);
    index.insert(index.end(), added.begin(), added.end());
    return write_headers();
}

HRESULT avi_output::finish() {
    if (finished) return AVIERR_OK;
    finished = true;
    HRESULT result = AVIERR_OK;
    std::vector<BYTE> idx1;
    builder b(idx1);
    b.chunk(fcc("idx1"), index.data(), index.size() * sizeof(AVIINDEXENTRY));
    if (write_all_at(fd, idx1.data(), idx1.size(), end)) {
        indexed = true;
    } else {
        // Without its index the file is still whole: readers scan the movi list.
        result = AVIERR_FILEWRITE;
        [[maybe_unused]] int cut = ftruncate(fd, off_t(end));
    }
    if (write_headers() != AVIERR_OK) result = AVIERR_FILEWRITE;
    if (fdatasync(fd) != 0) result = AVIERR_FILEWRITE;
    if (::close(fd) != 0) result = AVIERR_FILEWRITE;
    return result;
}

} // namespace tvx::vfw
