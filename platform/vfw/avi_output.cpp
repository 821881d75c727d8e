/*
 * Appends the frames of one video stream to an AVI file so that the file on disk stays readable
 * after each call: every append goes at end, then headers() is rebuilt and written over the fixed
 * 8192-byte header area at offset 0. The first RIFF holds the headers, the movi list and, once
 * closed, idx1. fits() checks each append against avi_size_limit(); when a segment is full,
 * close_segment writes its ix00 standard index, open_segment starts an AVIX RIFF, and the super
 * index and dmlh take the place of the JUNK room in the headers. A failed write cuts the file back
 * to end, and index, segments and end change only after their bytes are written.
 */
#include "platform/vfw/avi_output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tvx::vfw {
namespace {

// 1 GiB per RIFF segment unless set_avi_size_limit changes it; fits() reads it on every append, so
// a new limit applies from the next write on.
constexpr std::uint64_t default_limit = std::uint64_t(1) << 30;
std::atomic<std::uint64_t> size_limit{default_limit};

// The array type takes only four-character literals such as "movi".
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
        // The size is written as 0 and later filled in by close().
        dword(kind);
        std::size_t size_at = at();
        dword(0);
        dword(name);
        return size_at;
    }
    // The size counts everything after the size field, name included: for a size field at 4 closed
    // at 100 it is 92.
    void close(std::size_t size_at) { patch(size_at, DWORD(at() - size_at - 4)); }
    void chunk(DWORD id, const void* p, std::size_t n) {
        dword(id);
        dword(DWORD(n));
        bytes(p, n);
        // RIFF chunks start on even offsets, so an odd payload gets a zero pad byte that the size
        // field does not count.
        if (n % 2 != 0) out.push_back(0);
    }
    // A JUNK chunk that brings the buffer to exactly size bytes.
    void junk_to(std::size_t size) {
        // This needs at() + 8 <= size; the JUNK size excludes its own 8-byte header.
        std::size_t n = size - at() - 8;
        dword(fcc("JUNK"));
        dword(DWORD(n));
        out.resize(size, 0);
    }
    void patch(std::size_t where, DWORD v) { std::memcpy(out.data() + where, &v, 4); }

private:
    std::vector<BYTE>& out;
};

// 24 + 256 * 16 = 4120 bytes, kept in strl whether it holds JUNK or indx.
constexpr DWORD super_index_bytes = sizeof(AVISUPERINDEXHEADER) + max_segments * sizeof(AVISUPERINDEXENTRY);
// The LIST header is 12 bytes and the dmlh header 8, so 268 bytes in all; the JUNK written in its
// place has 260 data bytes and takes the same room.
constexpr DWORD odml_list_bytes = 12 + 8 + dmlh_size;
constexpr DWORD not_key_frame = 0x80000000u;

// The chunk header is 8 bytes, the index header 24 and each entry 8: 100 entries take 832 bytes.
std::size_t standard_index_bytes(std::size_t entries) {
    return 8 + sizeof(AVISTDINDEXHEADER) + entries * sizeof(AVISTDINDEXENTRY);
}

// pwrite may write less than asked, so this loops until every byte is written, retries on EINTR
// and fails on an error or a write of 0.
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
    // 0 restores 1 GiB; larger values are capped at 0xFFFFFFFF because RIFF sizes are 32-bit.
    size_limit.store(bytes == 0 ? default_limit : std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

std::unique_ptr<avi_output> avi_output::create(const std::string& path, HRESULT& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = AVIERR_FILEOPEN;
        return nullptr;
    }
    std::unique_ptr<avi_output> out(new avi_output(fd));
    // The first headers are written at once, so an empty clip is already a valid file. On failure,
    // finished keeps the destructor from finishing and from closing fd a second time.
    error = out->write_headers();
    if (error != AVIERR_OK) {
        out->finished = true;
        ::close(fd);
        return nullptr;
    }
    return out;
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
    // A second format must match the first byte for byte, because the stored headers and chunk_id
    // already follow it.
    if (!format.empty())
        return format.size() == size && std::memcmp(format.data(), p, size) == 0 ? AVIERR_OK
                                                                                 : AVIERR_UNSUPPORTED;
    format.assign(p, p + size);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof(h));
    // write and both indexes use chunk_id for every sample and empty slot: "00db" for BI_RGB
    // frames, "00dc" for the rest.
    chunk_id = h.biCompression == BI_RGB ? fcc("00db") : fcc("00dc");
    return write_headers();
}

std::uint64_t avi_output::movi_end(const segment& s) const {
    // An open segment's movi runs to end. A closed first segment stops at movi0_end, before idx1.
    // A closed AVIX keeps its ix00 inside movi, up to s.end.
    if (s.end == 0) return end;
    return &s == &segments.front() ? movi0_end : s.end;
}

std::vector<BYTE> avi_output::headers() const {
    std::vector<BYTE> out;
    out.reserve(movi_list_offset + 12);
    builder b(out);
    const segment& first = segments.front();
    bool odml = segments.size() > 1;
    // Once a second segment exists, the first RIFF's frame count is where that segment starts.
    // avih then describes only the AVI 1.0 part, while strh.dwLength and dmlh count every entry.
    std::size_t first_entries = odml ? segments[1].first : index.size();

    std::size_t riff = b.list(fcc("RIFF"), fcc("AVI "));
    std::size_t hdrl = b.list(fcc("LIST"), fcc("hdrl"));

    BITMAPINFOHEADER bih{};
    if (!format.empty()) std::memcpy(&bih, format.data(), sizeof(bih));
    // A zero scale or rate is taken as 1, so the divisions below never divide by zero.
    DWORD scale = info.dwScale != 0 ? info.dwScale : 1;
    DWORD rate = info.dwRate != 0 ? info.dwRate : 1;

    MainAVIHeader avih{};
    // With scale 1 and rate 25 this gives 40000; a largest sample of 10000 bytes then gives 250000
    // bytes per second.
    avih.dwMicroSecPerFrame = DWORD(std::uint64_t(scale) * 1000000 / rate);
    avih.dwMaxBytesPerSec = DWORD(std::uint64_t(largest) * rate / scale);
    avih.dwFlags = idx1_written ? AVIF_HASINDEX : 0;
    avih.dwTotalFrames = DWORD(first_entries);
    avih.dwStreams = stream_set ? 1 : 0;
    avih.dwSuggestedBufferSize = largest + 8;
    avih.dwWidth = DWORD(bih.biWidth);
    // A negative height marks a top-down bitmap; avih stores its magnitude.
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
        // Room for the super index, kept as JUNK while the clip fits into one RIFF.
        std::vector<BYTE> indx(super_index_bytes, 0);
        // JUNK and indx take the same bytes, so switching between them moves no later header
        // chunk.
        if (odml) {
            AVISUPERINDEXHEADER h{4, 0, AVI_INDEX_OF_INDEXES, DWORD(super_index.size()), chunk_id, {0, 0, 0}};
            std::memcpy(indx.data(), &h, sizeof(h));
            std::memcpy(indx.data() + sizeof(h), super_index.data(),
                        super_index.size() * sizeof(AVISUPERINDEXENTRY));
        }
        b.chunk(odml ? fcc("indx") : fcc("JUNK"), indx.data(), indx.size());
        b.close(strl);
    }
    if (odml) {
        std::size_t list = b.list(fcc("LIST"), fcc("odml"));
        std::vector<BYTE> dmlh(dmlh_size, 0);
        DWORD total = DWORD(index.size());
        std::memcpy(dmlh.data(), &total, 4);
        b.chunk(fcc("dmlh"), dmlh.data(), dmlh.size());
        b.close(list);
    } else {
        std::vector<BYTE> room(odml_list_bytes - 8, 0);
        b.chunk(fcc("JUNK"), room.data(), room.size());
    }
    b.close(hdrl);
    // The largest headers (2048-byte format, full super index and odml list) come to 6616 bytes,
    // which leaves junk_to room below 8192.
    b.junk_to(movi_list_offset);
    std::size_t movi = b.list(fcc("LIST"), fcc("movi"));
    // The movi size counts from its "movi" code at 8200; the RIFF size counts from offset 8 to the
    // end of the first RIFF.
    b.patch(movi, DWORD(movi_end(first) - movi_list_offset - 8));
    b.patch(riff, DWORD((first.end != 0 ? first.end : end) - 8));
    return out;
}

std::vector<BYTE> avi_output::segment_header(const segment& s) const {
    std::vector<BYTE> out;
    builder b(out);
    std::uint64_t riff_end = s.end != 0 ? s.end : end;
    b.list(fcc("RIFF"), fcc("AVIX"));
    b.list(fcc("LIST"), fcc("movi"));
    // The AVIX header is 24 bytes: the RIFF size at 4 counts from s.start + 8, and the movi size
    // at 16 counts from the movi code at s.start + 20.
    b.patch(4, DWORD(riff_end - s.start - 8));
    b.patch(16, DWORD(movi_end(s) - s.start - 20));
    return out;
}

bool avi_output::write_at(const void* data, std::size_t size, std::uint64_t offset) {
    if (write_all_at(fd, data, size, offset)) return true;
    cut_back();
    return false;
}

void avi_output::cut_back() {
    // Should this fail too, the headers still end the clip at end.
    [[maybe_unused]] int cut = ftruncate(fd, off_t(end));
}

HRESULT avi_output::write_headers() {
    std::vector<BYTE> h = headers();
    // The headers overwrite the area at offset 0 and never extend the file, so no cut_back is
    // needed here.
    if (!write_all_at(fd, h.data(), h.size(), 0)) return AVIERR_FILEWRITE;
    if (segments.size() > 1) {
        // Only the last AVIX header changes with each append; close_segment rewrote the earlier
        // ones when it closed them.
        std::vector<BYTE> tail = segment_header(segments.back());
        if (!write_all_at(fd, tail.data(), tail.size(), segments.back().start)) return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

bool avi_output::fits(std::size_t bytes, std::size_t entries) const {
    const segment& s = segments.back();
    // This is the last segment's size if this append and its standard index were added; the first
    // segment also reserves idx1 at 8 + 16 bytes per entry. For the first segment with end
    // 1000000, 99 entries and a 5008-byte append: 1000000 + 5008 + 832 + 1608 = 1007448.
    std::size_t count = index.size() - s.first + entries;
    std::uint64_t size = end - s.start + bytes + standard_index_bytes(count);
    if (segments.size() == 1) size += 8 + count * sizeof(AVIINDEXENTRY);
    return size <= avi_size_limit();
}

bool avi_output::close_segment(bool with_standard_index) {
    segment& s = segments.back();
    std::size_t count = index.size() - s.first;
    std::uint64_t at = end;
    if (with_standard_index) {
        std::vector<BYTE> ix;
        builder b(ix);
        b.dword(fcc("ix00"));
        b.dword(DWORD(standard_index_bytes(count) - 8));
        // qwBaseOffset is the segment start, and each dwOffset points past the 8-byte chunk
        // header: a chunk at s.start + 30 gives 38. Empty slots have flags 0, so they also get bit
        // 31.
        AVISTDINDEXHEADER h{2, 0, AVI_INDEX_OF_CHUNKS, DWORD(count), chunk_id, s.start, 0};
        b.bytes(&h, sizeof(h));
        for (std::size_t i = s.first; i < index.size(); ++i) {
            const entry& e = index[i];
            DWORD key = (e.flags & AVIIF_KEYFRAME) != 0 ? 0 : not_key_frame;
            AVISTDINDEXENTRY x{DWORD(e.offset + 8 - s.start), e.size | key};
            b.bytes(&x, sizeof(x));
        }
        if (!write_at(ix.data(), ix.size(), at)) return false;
        at += ix.size();
        if (segments.size() > 1) {
            // An AVIX segment ends with its standard index: its RIFF must now take it in.
            s.end = at;
            std::vector<BYTE> header = segment_header(s);
            if (!write_all_at(fd, header.data(), header.size(), s.start)) {
                s.end = 0;
                cut_back();
                return false;
            }
        }
        // end still holds the offset at which ix00 was written.
        super_index.push_back({end, DWORD(ix.size()), DWORD(count)});
    }
    if (segments.size() == 1) {
        // idx1 offsets count from the "movi" code at 8200, so the first sample, at 8204, gets 4.
        movi0_end = at;
        std::vector<BYTE> idx1;
        builder b(idx1);
        b.dword(fcc("idx1"));
        b.dword(DWORD(count * sizeof(AVIINDEXENTRY)));
        for (std::size_t i = 0; i < count; ++i) {
            const entry& e = index[i];
            AVIINDEXENTRY x{chunk_id, e.flags, DWORD(e.offset - (movi_list_offset + 8)), e.size};
            b.bytes(&x, sizeof(x));
        }
        // end moves before idx1 is written, so a failed idx1 write is cut back to just after movi.
        end = at;
        // Without its index the segment is still whole: readers scan the movi list.
        idx1_written = write_at(idx1.data(), idx1.size(), at);
        if (idx1_written) at += idx1.size();
    }
    end = at;
    s.end = at;
    return true;
}

bool avi_output::open_segment() {
    // The super index has room for max_segments entries.
    if (segments.size() >= max_segments) return false;
    // The new RIFF starts at end, and its first entry is the next sample.
    segments.push_back({end, index.size()});
    std::vector<BYTE> h = segment_header(segments.back());
    if (!write_at(h.data(), h.size(), end)) {
        segments.pop_back();
        return false;
    }
    end += h.size();
    return true;
}

HRESULT avi_output::write_data(DWORD ckid, const void* data, DWORD size) {
    // Only before the first sample, so chunks of the caller's own sit ahead of every indexed
    // sample; the headers are rewritten so the movi and RIFF sizes cover the new chunk.
    if (finished || !index.empty()) return AVIERR_UNSUPPORTED;
    if (size > 0 && data == nullptr) return AVIERR_BADPARAM;
    std::vector<BYTE> chunk;
    builder b(chunk);
    b.chunk(ckid, data, size);
    if (!write_at(chunk.data(), chunk.size(), end)) return AVIERR_FILEWRITE;
    end += chunk.size();
    return write_headers();
}

HRESULT avi_output::write(LONG pos, const void* data, DWORD size, DWORD flags) {
    if (finished) return AVIERR_UNSUPPORTED;
    if (format.empty()) return AVIERR_BADFORMAT;
    if (pos < length()) return AVIERR_UNSUPPORTED;
    if (size > 0 && data == nullptr) return AVIERR_BADPARAM;

    // For length 3, pos 5 and size 101: 2 gaps, padded 102, bytes = 16 + 8 + 102 = 126.
    std::size_t gaps = std::size_t(pos - length());
    std::size_t padded = size + (size % 2);
    std::size_t bytes = gaps * 8 + 8 + padded;
    // The last segment is closed with no new one after it when an earlier open_segment failed.
    if (segments.back().end != 0 && !open_segment()) return AVIERR_FILEWRITE;
    if (!fits(bytes, gaps + 1)) {
        // The segment is full: close it with its indexes and go on in a new RIFF.
        bool empty = index.size() == segments.back().first;
        // An empty segment means this sample alone exceeds the limit, and at max_segments no
        // further RIFF can follow, so this fails before anything is closed.
        if (empty || segments.size() >= max_segments) return AVIERR_FILEWRITE;
        if (!close_segment(true)) return AVIERR_FILEWRITE;
        if (!open_segment() || write_headers() != AVIERR_OK) return AVIERR_FILEWRITE;
        if (!fits(bytes, gaps + 1)) return AVIERR_FILEWRITE;
    }

    std::vector<BYTE> block;
    block.reserve(gaps * 8 + 8);
    builder b(block);
    std::vector<entry> added;
    std::uint64_t at = end;
    for (std::size_t i = 0; i < gaps; ++i, at += 8) {
        b.dword(chunk_id);
        b.dword(0);
        added.push_back({at, 0, 0});
    }
    b.dword(chunk_id);
    b.dword(size);
    // Only the key-frame bit of flags is kept.
    added.push_back({at, size, flags & AVIIF_KEYFRAME});

    static const BYTE pad = 0;
    iovec parts[3] = {
        {block.data(), block.size()}, {const_cast<void*>(data), size}, {const_cast<BYTE*>(&pad), 1}};
    int count = padded != size ? 3 : 2;
    // Gap headers, sample and pad byte go out in one call at end.
    if (pwritev(fd, parts, count, off_t(end)) != ssize_t(bytes)) {
        // A short or failed vector write: finish it the plain way before giving up.
        std::vector<BYTE> whole(block);
        whole.insert(whole.end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
        if (padded != size) whole.push_back(0);
        if (!write_at(whole.data(), whole.size(), end)) return AVIERR_FILEWRITE;
    }

    // Nothing is recorded until every byte is on disk.
    end += bytes;
    largest = std::max(largest, size);
    index.insert(index.end(), added.begin(), added.end());
    return write_headers();
}

HRESULT avi_output::finish() {
    if (finished) return AVIERR_OK;
    // finished is set first, so a second call and the destructor return at once even after errors.
    finished = true;
    HRESULT result = AVIERR_OK;
    // A single-RIFF clip gets only idx1, and an OpenDML clip's last AVIX gets only its ix00; a
    // segment that is already closed needs neither.
    if (segments.back().end == 0) {
        bool odml = segments.size() > 1;
        if (!close_segment(odml) || (!odml && !idx1_written)) result = AVIERR_FILEWRITE;
    }
    if (write_headers() != AVIERR_OK) result = AVIERR_FILEWRITE;
    if (fdatasync(fd) != 0) result = AVIERR_FILEWRITE;
    if (::close(fd) != 0) result = AVIERR_FILEWRITE;
    return result;
}

} // namespace tvx::vfw
