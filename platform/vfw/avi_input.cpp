#include "platform/vfw/avi_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/vfw/avifile.h"
#include "platform/vfw/jpeg_frames.h"
#include "platform/win32/dib.h"

namespace tvx::vfw {
namespace {

// The header list is small (a few KiB in every writer's files); a larger one is not read.
constexpr DWORD max_header_list = 1 << 20;
// idx1 and standard indexes are read in blocks of this many entries.
constexpr std::size_t index_block = 4096;
// How many of a stream's first idx1 entries are checked against their chunks to tell the index's base.
constexpr std::size_t idx1_votes = 16;
// AVIStreamHeader without rcFrame, as some writers store it.
constexpr DWORD short_stream_header = 48;
// OpenDML standard index chunk flag: the sample is not a key frame.
constexpr DWORD odml_not_key = 0x80000000u;

template <class T> T load(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

bool is_digit(BYTE c) {
    return c >= '0' && c <= '9';
}

// A sample takes at least its chunk header in the file, so a file of n bytes holds at most n / 8, and
// two samples in a row are two chunks: an index that lists more, or names one chunk twice in a row
// (as the zero entries of a hole do), repeats itself. False when the sample is refused.
bool add_sample(std::vector<avi_sample>& out, std::uint64_t file_size, std::uint64_t chunk, DWORD size,
                bool key) {
    if (out.size() >= file_size / 8 || (!out.empty() && out.back().chunk == chunk)) return false;
    out.push_back({chunk, size, key});
    return true;
}

} // namespace

int chunk_stream(DWORD ckid) {
    auto c0 = BYTE(ckid), c1 = BYTE(ckid >> 8);
    if (!is_digit(c0) || !is_digit(c1)) return -1;
    return (c0 - '0') * 10 + (c1 - '0');
}

bool is_video_chunk(DWORD ckid) {
    auto c2 = BYTE(ckid >> 16), c3 = BYTE(ckid >> 24);
    return chunk_stream(ckid) >= 0 && c2 == 'd' && (c3 == 'b' || c3 == 'c');
}

bool is_chunk_code(DWORD ckid) {
    for (int i = 0; i < 4; ++i) {
        const BYTE c = BYTE(ckid >> (8 * i));
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

DWORD largest_sample(const std::vector<BYTE>& format) {
    if (format.size() < sizeof(BITMAPINFOHEADER)) return 0;
    auto f = load<BITMAPINFOHEADER>(format.data());
    LONG height = f.biHeight < 0 ? -f.biHeight : f.biHeight;
    std::uint64_t most = f.biCompression == BI_RGB ? std::uint64_t(tvx::win32::dib_image_size(f))
                                                   : jpeg_worst_size(f.biWidth, height);
    return DWORD(std::min<std::uint64_t>(most, 0xFFFFFFFFu));
}

std::unique_ptr<avi_input> avi_input::open(const std::string& path, HRESULT& error) {
    auto file = riff_file::open(path, error);
    if (!file) return nullptr;
    std::unique_ptr<avi_input> in(new avi_input(std::move(file)));
    error = in->read_riffs();
    if (error == AVIERR_OK) error = in->check_sizes();
    if (error != AVIERR_OK) return nullptr;
    return in;
}

HRESULT avi_input::read_riffs() {
    const std::uint64_t size = file->size();
    auto riff = file->chunk_at(0, size);
    if (!riff || !riff->is_list(riff_code("AVI "))) return AVIERR_BADFORMAT;
    bool have_headers = false;
    for (std::uint64_t riff_at = 0; riff;) {
        // A RIFF cut short by the end of the file still holds the chunks before the cut.
        const std::uint64_t riff_end = std::min(riff->end(), size);
        const bool first = riff_at == 0;
        for (std::uint64_t at = riff->data + 4;;) {
            auto c = file->chunk_at(at, riff_end);
            // Bytes that are no chunk (a hole, a damaged header) end what is read of this RIFF.
            if (!c || !is_chunk_code(c->id)) break;
            if (c->is_list(riff_code("movi"))) {
                if (first) movi_code = c->data;
                movies.push_back({c->data + 4, std::min(c->end(), riff_end)});
            } else if (first && c->is_list(riff_code("hdrl")) && !have_headers) {
                if (c->end() > riff_end) return AVIERR_BADFORMAT;
                if (HRESULT r = read_header_list(*c); r != AVIERR_OK) return r;
                have_headers = true;
            } else if (first && c->id == riff_code("idx1") && c->end() <= riff_end && idx1_at == 0) {
                idx1_at = c->data;
                idx1_size = c->size;
            }
            if (c->end() >= riff_end) break;
            at = c->next();
        }
        if (first && (!have_headers || movies.empty())) return AVIERR_BADFORMAT;
        if (riff->end() >= size) break;
        riff_at = riff->next();
        riff = file->chunk_at(riff_at, size);
        if (!riff || !riff->is_list(riff_code("AVIX"))) break;
    }
    return AVIERR_OK;
}

HRESULT avi_input::read_header_list(const riff_chunk& hdrl) {
    if (hdrl.size > max_header_list) return AVIERR_BADFORMAT;
    std::vector<BYTE> bytes(hdrl.size);
    if (!file->read(hdrl.data, bytes.data(), bytes.size())) return AVIERR_FILEREAD;
    bool have_main = false;
    for (const riff_block& b : riff_blocks(bytes.data() + 4, bytes.data() + bytes.size())) {
        if (b.id == riff_code("avih")) {
            if (b.size < sizeof(MainAVIHeader)) return AVIERR_BADFORMAT;
            avih = load<MainAVIHeader>(b.data);
            have_main = true;
        } else if (b.id == riff_code("LIST") && b.kind() == riff_code("odml")) {
            for (const riff_block& d : riff_blocks(b.data + 4, b.data + b.size))
                if (d.id == riff_code("dmlh") && d.size >= 4) dmlh_frames = load<DWORD>(d.data);
        } else if (b.id == riff_code("LIST") && b.kind() == riff_code("strl")) {
            avi_stream s;
            s.number = int(streams_.size());
            bool have_header = false;
            for (const riff_block& d : riff_blocks(b.data + 4, b.data + b.size)) {
                if (d.id == riff_code("strh") && d.size >= short_stream_header) {
                    std::memcpy(&s.header, d.data, std::min<DWORD>(d.size, sizeof(AVIStreamHeader)));
                    have_header = true;
                } else if (d.id == riff_code("strf")) {
                    s.format.assign(d.data, d.data + d.size);
                } else if (d.id == riff_code("indx") && d.size >= sizeof(AVISUPERINDEXHEADER)) {
                    auto h = load<AVISUPERINDEXHEADER>(d.data);
                    if (h.bIndexType != AVI_INDEX_OF_INDEXES || h.wLongsPerEntry != 4) continue;
                    DWORD room = (d.size - sizeof(h)) / sizeof(AVISUPERINDEXENTRY);
                    for (DWORD i = 0; i < std::min(h.nEntriesInUse, room); ++i)
                        s.super_index.push_back(
                            load<AVISUPERINDEXENTRY>(d.data + sizeof(h) + i * sizeof(AVISUPERINDEXENTRY)));
                }
            }
            if (!have_header) return AVIERR_BADFORMAT;
            streams_.push_back(std::move(s));
        }
    }
    return have_main ? AVIERR_OK : AVIERR_BADFORMAT;
}

HRESULT avi_input::check_sizes() {
    auto in_range = [](std::int64_t w, std::int64_t h) {
        return w >= 0 && h >= 0 && w <= max_read_side && h <= max_read_side &&
               std::uint64_t(w) * std::uint64_t(h) <= max_read_pixels;
    };
    if (!in_range(avih.dwWidth, avih.dwHeight)) return AVIERR_BADFORMAT;
    for (const avi_stream& s : streams_) {
        if (s.header.fccType != streamtypeVIDEO) continue;
        if (s.format.size() < sizeof(BITMAPINFOHEADER)) return AVIERR_BADFORMAT;
        auto f = load<BITMAPINFOHEADER>(s.format.data());
        // Top-down frames have a negative height.
        std::int64_t height = f.biHeight < 0 ? -std::int64_t(f.biHeight) : f.biHeight;
        if (f.biSize < sizeof(BITMAPINFOHEADER) || f.biSize > s.format.size() || !in_range(f.biWidth, height))
            return AVIERR_BADFORMAT;
    }
    for (avi_stream& s : streams_) {
        if (s.header.fccType != streamtypeVIDEO) continue;
        s.sample_limit = largest_sample(s.format);
        // Its header, its data and the padding byte.
        reach = std::max<std::uint64_t>(reach, std::uint64_t(s.sample_limit) + 9);
    }
    // A file without video gets the room of a large frame.
    if (reach == 0) reach = std::uint64_t(1) << 24;
    return AVIERR_OK;
}

std::uint64_t avi_input::frames_allowed(const avi_stream& stream) const {
    return std::max({std::uint64_t(stream.header.dwLength), std::uint64_t(dmlh_frames),
                     std::uint64_t(avih.dwTotalFrames)});
}

std::vector<avi_sample> avi_input::samples(const avi_stream& stream) const {
    std::vector<avi_sample> out;
    if (!samples_from_super_index(stream, out)) {
        out.clear();
        if (!samples_from_idx1(stream, out)) out.clear();
    }
    // Movi lists that begin past the last indexed sample hold what no index lists yet.
    std::uint64_t covered = out.empty() ? 0 : out.back().chunk;
    for (const movi_list& m : movies)
        if (out.empty() || m.begin > covered) samples_by_walking(stream, m, out);
    return out;
}

bool avi_input::samples_from_super_index(const avi_stream& stream, std::vector<avi_sample>& out) const {
    if (stream.super_index.empty()) return false;
    // Each standard index is listed once: one that repeats or overlaps another would list its
    // samples again. Together they list no more samples than the headers give the stream.
    struct standard_index {
        riff_chunk chunk;
        AVISTDINDEXHEADER header;
    };
    std::vector<standard_index> indexes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    std::uint64_t listed = 0;
    for (const AVISUPERINDEXENTRY& e : stream.super_index) {
        auto c = file->chunk_at(e.qwOffset, file->size());
        AVISTDINDEXHEADER h;
        if (!c || c->end() > file->size() || c->size < sizeof(h) || !file->read(c->data, &h, sizeof(h)))
            return false;
        if (h.bIndexType != AVI_INDEX_OF_CHUNKS || h.bIndexSubType != 0 || h.wLongsPerEntry != 2 ||
            chunk_stream(h.dwChunkId) != stream.number ||
            h.nEntriesInUse > (c->size - sizeof(h)) / sizeof(AVISTDINDEXENTRY))
            return false;
        listed += h.nEntriesInUse;
        spans.emplace_back(e.qwOffset, c->end());
        indexes.push_back({*c, h});
    }
    if (listed > frames_allowed(stream)) return false;
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return false;
    std::vector<AVISTDINDEXENTRY> block;
    for (const auto& [c, h] : indexes) {
        const std::size_t count = h.nEntriesInUse;
        for (std::size_t done = 0; done < count; done += block.size()) {
            block.resize(std::min(index_block, count - done));
            if (!file->read(c.data + sizeof(h) + done * sizeof(AVISTDINDEXENTRY), block.data(),
                            block.size() * sizeof(AVISTDINDEXENTRY)))
                return false;
            for (const AVISTDINDEXENTRY& x : block) {
                std::uint64_t data = h.qwBaseOffset + x.dwOffset;
                DWORD size = x.dwSize & ~odml_not_key;
                if (data < 8 || data > file->size() || size > file->size() - data) return false;
                if (!add_sample(out, file->size(), data - 8, size, (x.dwSize & odml_not_key) == 0))
                    return false;
            }
        }
    }
    return true;
}

std::optional<std::uint64_t> avi_input::idx1_base(const avi_stream& stream, std::size_t first) const {
    const movi_list& movi = movies.front();
    const std::size_t count = std::min<std::size_t>(idx1_size / sizeof(AVIINDEXENTRY) - first, index_block);
    std::vector<AVIINDEXENTRY> block(count);
    if (!file->read(idx1_at + first * sizeof(AVIINDEXENTRY), block.data(),
                    block.size() * sizeof(AVIINDEXENTRY)))
        return std::nullopt;
    // Offsets count from the movi list's type code; a few writers give them from the file's start.
    // The base is the one most of the first entries agree with, so that one damaged chunk header
    // does not decide it.
    const std::uint64_t candidates[] = {movi_code, 0};
    std::size_t agree[2] = {0, 0};
    std::size_t tried = 0;
    for (const AVIINDEXENTRY& e : block) {
        if (chunk_stream(e.ckid) != stream.number || !is_video_chunk(e.ckid)) continue;
        if (++tried > idx1_votes) break;
        for (int i = 0; i < 2; ++i) {
            auto c = file->chunk_at(candidates[i] + e.dwChunkOffset, movi.end);
            if (c && c->id == e.ckid && c->size == e.dwChunkLength) ++agree[i];
        }
    }
    if (agree[0] == 0 && agree[1] == 0) return std::nullopt;
    return agree[0] >= agree[1] ? candidates[0] : candidates[1];
}

bool avi_input::samples_from_idx1(const avi_stream& stream, std::vector<avi_sample>& out) const {
    if (idx1_at == 0 || movies.empty()) return false;
    const movi_list& movi = movies.front();
    const std::size_t count = idx1_size / sizeof(AVIINDEXENTRY);
    const std::uint64_t allowed = frames_allowed(stream);
    std::optional<std::uint64_t> base;
    std::vector<AVIINDEXENTRY> block;
    for (std::size_t done = 0; done < count; done += block.size()) {
        // A hole in the index holds zero entries, which belong to no stream.
        const std::uint64_t at = idx1_at + done * sizeof(AVIINDEXENTRY);
        done += std::size_t((file->data_from(at) - at) / sizeof(AVIINDEXENTRY));
        if (done >= count) break;
        block.resize(std::min(index_block, count - done));
        if (!file->read(idx1_at + done * sizeof(AVIINDEXENTRY), block.data(),
                        block.size() * sizeof(AVIINDEXENTRY)))
            return false;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const AVIINDEXENTRY& e = block[i];
            if (chunk_stream(e.ckid) != stream.number || !is_video_chunk(e.ckid)) continue;
            if (!base) {
                base = idx1_base(stream, done + i);
                if (!base) return false;
            }
            std::uint64_t chunk = *base + e.dwChunkOffset;
            if (chunk < movi.begin || chunk > movi.end || movi.end - chunk < 8 ||
                e.dwChunkLength > movi.end - chunk - 8 || out.size() >= allowed)
                return false;
            if (!add_sample(out, file->size(), chunk, e.dwChunkLength, (e.dwFlags & AVIIF_KEYFRAME) != 0))
                return false;
        }
    }
    return base.has_value();
}

void avi_input::samples_by_walking(const avi_stream& stream, const movi_list& movi,
                                   std::vector<avi_sample>& out) const {
    riff_cursor cursor(*file);
    std::uint64_t list_end = movi.end; // of the list being walked: movi, or a "rec " inside it
    std::uint64_t resume = 0;          // where movi goes on after a "rec " list
    for (std::uint64_t at = movi.begin;;) {
        auto c = cursor.chunk_at(at, list_end);
        std::optional<std::uint64_t> after;
        if (c && !is_chunk_code(c->id)) {
            // Bytes that are no chunk: a hole, or a damaged header. The walk goes on at the next chunk
            // found, if any is near enough for the damage to be one chunk's.
            after = chunk_after(at + 2, list_end);
            if (!after) c.reset();
        } else if (c && c->end() > list_end) {
            // A size that runs past the list: the file was cut here, or the size is damaged and
            // the chunks after it are still whole.
            // The damaged chunk keeps its place as a sample that fails to read.
            after = chunk_after(c->data, list_end);
            if (!after) return;
            if (chunk_stream(c->id) == stream.number && is_video_chunk(c->id) &&
                !add_sample(out, file->size(), c->data - 8, DWORD(*after - c->data), true))
                return;
        }
        if (!c) {
            if (resume == 0) return;
            at = resume;
            list_end = movi.end;
            resume = 0;
            continue;
        }
        if (after) {
            at = *after;
            continue;
        }
        if (c->is_list(riff_code("rec ")) && resume == 0) {
            resume = c->next();
            list_end = c->end();
            at = c->data + 4;
            continue;
        }
        if (chunk_stream(c->id) == stream.number && is_video_chunk(c->id) &&
            !add_sample(out, file->size(), c->data - 8, c->size, true))
            return;
        at = c->next();
    }
}

bool avi_input::plausible_chunk(std::uint64_t at, std::uint64_t list_end) const {
    auto c = file->chunk_at(at, list_end);
    if (!c || c->end() > list_end) return false;
    auto code = [&](int i) { return BYTE(c->id >> (8 * i)); };
    auto alnum = [](BYTE b) { return is_digit(b) || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); };
    bool stream_chunk = chunk_stream(c->id) >= 0 && alnum(code(2)) && alnum(code(3));
    bool index_chunk = code(0) == 'i' && code(1) == 'x' && is_digit(code(2)) && is_digit(code(3));
    return stream_chunk || index_chunk || c->id == riff_code("JUNK") || c->id == riff_code("LIST");
}

std::optional<std::uint64_t> avi_input::chunk_after(std::uint64_t from, std::uint64_t list_end) const {
    // A chunk found so must be followed by the list's end or by another chunk, so that bytes
    // inside a frame that merely look like a header are not taken for one.
    auto found = [&](std::uint64_t at) {
        if (!plausible_chunk(at, list_end)) return false;
        std::uint64_t next = file->chunk_at(at, list_end)->next();
        return next >= list_end || plausible_chunk(next, list_end);
    };
    auto candidate = [](DWORD id) {
        return chunk_stream(id) >= 0 || BYTE(id) == 'i' || id == riff_code("JUNK") || id == riff_code("LIST");
    };
    const std::uint64_t end = std::min(list_end, from + reach);
    constexpr std::size_t step = 64 * 1024;
    std::vector<BYTE> bytes(step + 8);
    for (std::uint64_t at = from + (from & 1); at + 8 <= end; at += step) {
        // No chunk begins in a hole: its first byte would be zero.
        if (std::uint64_t data = file->data_from(at); data > at) {
            at = data & ~std::uint64_t(1);
            if (at + 8 > end) break;
        }
        std::size_t n = std::size_t(std::min<std::uint64_t>(bytes.size(), end - at));
        if (!file->read(at, bytes.data(), n)) return std::nullopt;
        for (std::size_t i = 0; i + 8 <= n && i < step; i += 2) {
            if (load<std::uint64_t>(bytes.data() + i) == 0) {
                i += 6; // zeros hold no chunk code
                continue;
            }
            if (candidate(load<DWORD>(bytes.data() + i)) && found(at + i)) return at + i;
        }
    }
    return std::nullopt;
}

const BYTE* avi_input::read_sample(const avi_stream& stream, const avi_sample& sample,
                                   std::vector<BYTE>& buffer) const {
    if (sample.size > stream.sample_limit) return nullptr;
    if (buffer.size() < std::size_t(sample.size) + 8) buffer.resize(std::size_t(sample.size) + 8);
    if (!file->read(sample.chunk, buffer.data(), std::size_t(sample.size) + 8)) return nullptr;
    auto id = load<DWORD>(buffer.data());
    auto size = load<DWORD>(buffer.data() + 4);
    if (chunk_stream(id) != stream.number || size != sample.size) return nullptr;
    return buffer.data() + 8;
}

} // namespace tvx::vfw
