#include "engine/recording/clip_recovery.h"

#include "engine/core/file.h"
#include "engine/core/report.h"
#include "platform/vfw/avi_layout.h"
#include "platform/vfw/avifile.h"
#include "platform/win32/files.h"
#include "platform/win32/localtime.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tvx::recording {

using tvx::core::report;

namespace {

constexpr const char* reporter = "framecap_t";
constexpr const char* aside_prefix = "clips\\~unrecovered_";

constexpr DWORD fcc(const char (&s)[5]) {
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

constexpr std::uint64_t chunk_header = 8;
constexpr std::uint64_t list_header = 12; // code, size and the list's type
constexpr std::uint64_t dmlh_list_size = 4 + chunk_header + tvx::vfw::dmlh_size; // "odml" and its dmlh

std::uint64_t padded(DWORD size) {
    return size + (size & 1);
}

// Reads of the file that never pass its end.
class reader {
public:
    reader(file_t& file, std::uint64_t size) : file(file), size(size) {}

    bool read(std::uint64_t at, void* buffer, std::uint32_t n) {
        return at <= size && n <= size - at && file.read_at(at, buffer, n);
    }
    bool dword(std::uint64_t at, DWORD& value) { return read(at, &value, sizeof value); }
    // True when every byte from `at` to the end is 0, as blocks a power cut allocated but never wrote.
    bool zeros_to_end(std::uint64_t at) {
        std::vector<BYTE> block(64 * 1024);
        while (at < size) {
            const auto n = std::uint32_t(std::min<std::uint64_t>(block.size(), size - at));
            if (!read(at, block.data(), n) ||
                std::any_of(block.begin(), block.begin() + n, [](BYTE b) { return b; }))
                return false;
            at += n;
        }
        return true;
    }
    // A chunk header: its code and size.
    bool header(std::uint64_t at, DWORD& id, DWORD& chunk_size) {
        return dword(at, id) && dword(at + 4, chunk_size);
    }

    file_t& file;
    const std::uint64_t size;
};

bool is_standard_index(DWORD id) {
    const char c0 = char(id & 0xFF), c1 = char((id >> 8) & 0xFF);
    return c0 == 'i' && c1 == 'x';
}

// The stream lists of hdrl: avih, and in LIST strl the strh, the strf and the chunk after it, which
// the writer keeps for the super index; the chunk after strl is kept for the OpenDML frame count.
bool read_headers(reader& r, std::uint64_t begin, std::uint64_t end, temporary_clip_layout& layout) {
    bool format = false;
    for (std::uint64_t at = begin; at + chunk_header <= end;) {
        DWORD id, size, kind = 0;
        if (!r.header(at, id, size)) return false;
        const std::uint64_t data = at + chunk_header, next = data + padded(size);
        if (next > end) return false;
        if (id == fcc("LIST")) r.dword(data, kind);
        if (id == fcc("avih") && size >= sizeof(MainAVIHeader)) {
            layout.main_header = data;
        } else if (id == fcc("LIST") && kind == fcc("strl")) {
            // Its chunks are rewritten in place: a size that runs past the list's end is damage, and
            // writing by it would overwrite what follows the headers, the frames among it.
            const std::uint64_t strl_end = data + size;
            const auto inside = [&](std::uint64_t from, std::uint64_t n) { return n <= strl_end - from; };
            bool after_format = false;
            for (std::uint64_t s = data + 4; s + chunk_header <= strl_end;) {
                DWORD sid, ssize;
                if (!r.header(s, sid, ssize)) return false;
                const std::uint64_t sdata = s + chunk_header;
                if (sid == fcc("strh") && ssize >= sizeof(AVIStreamHeader) &&
                    inside(sdata, sizeof(AVIStreamHeader))) {
                    AVIStreamHeader strh;
                    if (!r.read(sdata, &strh, sizeof strh) || strh.fccType != streamtypeVIDEO) return false;
                    layout.stream_header = sdata;
                } else if (sid == fcc("strf") && ssize >= sizeof(BITMAPINFOHEADER) &&
                           inside(sdata, sizeof(BITMAPINFOHEADER))) {
                    BITMAPINFOHEADER bih;
                    if (!r.read(sdata, &bih, sizeof bih)) return false;
                    layout.stream_chunk = bih.biCompression == BI_RGB ? fcc("00db") : fcc("00dc");
                    format = after_format = true;
                    s = sdata + padded(ssize);
                    continue;
                } else if (after_format && (sid == fcc("indx") || sid == fcc("JUNK"))) {
                    layout.index_room = s;
                    // Cut back to the list, to an even size so that a reader's padding stays inside it.
                    layout.index_room_size =
                        inside(sdata, ssize) ? ssize : DWORD((strl_end - sdata) & ~std::uint64_t(1));
                }
                after_format = false;
                s = sdata + padded(ssize);
            }
        } else if ((id == fcc("LIST") && kind == fcc("odml")) || id == fcc("JUNK")) {
            layout.count_room = at;
        }
        at = next;
    }
    return layout.main_header != 0 && layout.stream_header != 0 && format;
}

// The chunks of the movi lists, from the first one on, whatever sizes the lists state: those may be
// older than the chunks.
void walk_chunks(reader& r, std::uint64_t movi, temporary_clip_layout& layout) {
    using ending = temporary_clip_layout::ending;
    layout.segments.push_back({0, movi, 0, std::nullopt});
    std::uint64_t at = movi + list_header;
    const std::uint64_t first_chunk = at;
    for (;;) {
        layout.end_at = at;
        if (at >= r.size) {
            layout.end = ending::whole;
            return;
        }
        DWORD id, size;
        if (!r.header(at, id, size)) {
            layout.end = ending::torn;
            return;
        }
        const std::uint64_t data = at + chunk_header;
        if (id == fcc("RIFF")) {
            DWORD kind, list, list_size, list_kind;
            if (!r.dword(data, kind) || !r.header(at + list_header, list, list_size) ||
                !r.dword(at + list_header + chunk_header, list_kind)) {
                layout.end = ending::torn;
                return;
            }
            if (kind != fcc("AVIX") || list != fcc("LIST") || list_kind != fcc("movi")) return;
            layout.segments.push_back({at, at + list_header, layout.chunks.size(), std::nullopt});
            at += 2 * list_header;
            continue;
        }
        const bool known =
            id == layout.stream_chunk || id == fcc("JUNK") || id == fcc("idx1") || is_standard_index(id);
        if (!known) {
            // Zeros up to the end are no chunk but no unknown bytes either: the end of the file is torn.
            if (r.zeros_to_end(at)) layout.end = ending::torn;
            return; // otherwise ending::unreadable
        }
        if (data + size > r.size) {
            layout.end = ending::torn;
            return;
        }
        if (id == layout.stream_chunk) {
            layout.chunks.push_back({at, size});
        } else if (is_standard_index(id)) {
            layout.segments.back().index = avi_chunk{at, size};
        } else if (id == fcc("JUNK") && at == first_chunk) {
            std::vector<BYTE> bytes(
                std::min<std::size_t>(size, identity_header_size + max_identity_thumbnail));
            if (r.read(data, bytes.data(), std::uint32_t(bytes.size())))
                layout.identity = parse_clip_identity(bytes.data(), bytes.size());
        }
        // A frame whose padding byte is missing at the very end is whole all the same.
        at = std::min(data + padded(size), r.size);
    }
}

void put(std::vector<BYTE>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const BYTE*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void put_dword(std::vector<BYTE>& out, DWORD value) {
    put(out, &value, sizeof value);
}

template <class T> std::vector<BYTE> bytes_of(const T& value) {
    std::vector<BYTE> out;
    put(out, &value, sizeof value);
    return out;
}

// What completes a clip: the file cut at `cut` and `tail` appended there, then each patch written over
// the headers. Everything is read and checked while it is made, so that a file it cannot complete is
// never changed.
struct completion {
    std::uint64_t cut = 0;
    std::vector<BYTE> tail;
    std::vector<std::pair<std::uint64_t, std::vector<BYTE>>> patches;

    void patch(std::uint64_t at, std::vector<BYTE> bytes) { patches.emplace_back(at, std::move(bytes)); }
    void patch_dword(std::uint64_t at, DWORD value) { patch(at, bytes_of(value)); }
};

// The header of the super index's room, with the size it has inside its list.
std::vector<BYTE> index_room_header(const temporary_clip_layout& layout, DWORD code) {
    std::vector<BYTE> header;
    put_dword(header, code);
    put_dword(header, layout.index_room_size);
    return header;
}

// Our codecs store every frame whole, so each one is a key frame.
std::vector<BYTE> idx1_chunk(const temporary_clip_layout& layout, std::size_t count) {
    std::vector<BYTE> chunk;
    put_dword(chunk, fcc("idx1"));
    put_dword(chunk, DWORD(count * sizeof(AVIINDEXENTRY)));
    const std::uint64_t movi_data = layout.segments.front().movi + chunk_header;
    for (std::size_t i = 0; i < count; ++i) {
        const avi_chunk& c = layout.chunks[i];
        const AVIINDEXENTRY entry{layout.stream_chunk, c.size > 0 ? DWORD(AVIIF_KEYFRAME) : 0u,
                                  DWORD(c.offset - movi_data), c.size};
        put(chunk, &entry, sizeof entry);
    }
    return chunk;
}

std::vector<BYTE> standard_index_chunk(const temporary_clip_layout& layout, std::size_t segment,
                                       std::size_t end) {
    const auto& s = layout.segments[segment];
    const std::size_t count = end - s.first;
    std::vector<BYTE> chunk;
    put_dword(chunk, fcc("ix00"));
    put_dword(chunk, DWORD(sizeof(AVISTDINDEXHEADER) + count * sizeof(AVISTDINDEXENTRY)));
    const AVISTDINDEXHEADER header{2, 0, AVI_INDEX_OF_CHUNKS, DWORD(count), layout.stream_chunk, s.riff, 0};
    put(chunk, &header, sizeof header);
    for (std::size_t i = s.first; i < end; ++i) {
        const avi_chunk& c = layout.chunks[i];
        const AVISTDINDEXENTRY entry{DWORD(c.offset + chunk_header - s.riff), c.size};
        put(chunk, &entry, sizeof entry);
    }
    return chunk;
}

// A clip whose frames all lie in its first RIFF.
std::optional<completion> complete_single(reader& r, const temporary_clip_layout& layout, std::size_t count,
                                          std::uint64_t cut) {
    MainAVIHeader avih;
    AVIStreamHeader strh;
    if (!r.read(layout.main_header, &avih, sizeof avih) || !r.read(layout.stream_header, &strh, sizeof strh))
        return std::nullopt;
    completion done;
    done.cut = cut;
    done.tail = idx1_chunk(layout, count);
    const std::uint64_t size = cut + done.tail.size();
    const std::uint64_t movi = layout.segments.front().movi;
    avih.dwTotalFrames = strh.dwLength = DWORD(count);
    avih.dwFlags |= AVIF_HASINDEX;
    // A clip cut back to one RIFF has no OpenDML index: what held it becomes filler again.
    if (layout.index_room != 0) done.patch(layout.index_room, index_room_header(layout, fcc("JUNK")));
    if (layout.count_room != 0) done.patch_dword(layout.count_room, fcc("JUNK"));
    done.patch_dword(4, DWORD(size - chunk_header));
    done.patch_dword(movi + 4, DWORD(cut - movi - chunk_header));
    done.patch(layout.main_header, bytes_of(avih));
    done.patch(layout.stream_header, bytes_of(strh));
    return done;
}

// A clip that went on in "AVIX" RIFFs: the last one gets its standard index, and the super index and
// the whole frame count are made again from the segments found.
std::optional<completion> complete_segments(reader& r, const temporary_clip_layout& layout, std::size_t count,
                                            std::size_t last, std::uint64_t cut) {
    if (layout.index_room == 0 || layout.count_room == 0) return std::nullopt;
    const DWORD room_size = layout.index_room_size;
    DWORD count_size;
    AVIStreamHeader strh;
    if (!r.dword(layout.count_room + 4, count_size) || !r.read(layout.stream_header, &strh, sizeof strh))
        return std::nullopt;
    if (room_size < sizeof(AVISUPERINDEXHEADER) + (last + 1) * sizeof(AVISUPERINDEXENTRY) ||
        count_size != dmlh_list_size)
        return std::nullopt;
    std::vector<AVISUPERINDEXENTRY> super;
    for (std::size_t s = 0; s < last; ++s) {
        const auto& index = layout.segments[s].index;
        if (!index) return std::nullopt;
        super.push_back({index->offset, DWORD(chunk_header + index->size),
                         DWORD(layout.segments[s + 1].first - layout.segments[s].first)});
    }
    completion done;
    done.cut = cut;
    done.tail = standard_index_chunk(layout, last, count);
    super.push_back({cut, DWORD(done.tail.size()), DWORD(count - layout.segments[last].first)});
    const std::uint64_t size = cut + done.tail.size();
    const auto& tail = layout.segments[last];

    std::vector<BYTE> indx(room_size, 0);
    const AVISUPERINDEXHEADER header{
        4, 0, AVI_INDEX_OF_INDEXES, DWORD(super.size()), layout.stream_chunk, {0, 0, 0}};
    std::memcpy(indx.data(), &header, sizeof header);
    std::memcpy(indx.data() + sizeof header, super.data(), super.size() * sizeof(AVISUPERINDEXENTRY));
    std::vector<BYTE> odml;
    put_dword(odml, fcc("LIST"));
    put_dword(odml, DWORD(dmlh_list_size));
    put_dword(odml, fcc("odml"));
    put_dword(odml, fcc("dmlh"));
    put_dword(odml, tvx::vfw::dmlh_size);
    put_dword(odml, DWORD(count));
    odml.resize(chunk_header + dmlh_list_size, 0);
    strh.dwLength = DWORD(count);

    done.patch_dword(tail.riff + 4, DWORD(size - tail.riff - chunk_header));
    done.patch_dword(tail.movi + 4, DWORD(size - tail.movi - chunk_header));
    done.patch(layout.index_room, index_room_header(layout, fcc("indx")));
    done.patch(layout.index_room + chunk_header, std::move(indx));
    done.patch(layout.count_room, std::move(odml));
    done.patch(layout.stream_header, bytes_of(strh));
    return done;
}

std::optional<completion> plan_completion(reader& r, const temporary_clip_layout& layout) {
    using ending = temporary_clip_layout::ending;
    if (!layout.avi || layout.end == ending::unreadable || layout.size != r.size) return std::nullopt;
    const auto last_frame = std::find_if(layout.chunks.rbegin(), layout.chunks.rend(),
                                         [](const avi_chunk& c) { return c.size > 0; });
    if (last_frame == layout.chunks.rend()) return std::nullopt;
    // Empty slots behind the last frame show nothing: they go with the torn rest.
    const std::size_t count = std::size_t(layout.chunks.rend() - last_frame);
    const std::uint64_t cut =
        std::min(last_frame->offset + chunk_header + padded(last_frame->size), layout.size);
    std::size_t segment = 0;
    while (segment + 1 < layout.segments.size() && layout.segments[segment + 1].first < count)
        ++segment;
    return segment == 0 ? complete_single(r, layout, count, cut)
                        : complete_segments(r, layout, count, segment, cut);
}

bool write_at(file_t& file, std::uint64_t at, const std::vector<BYTE>& bytes) {
    file.seek(at);
    return file.write(bytes.data(), std::uint32_t(bytes.size()));
}

// First the cut, so that a second recovery after an interruption here still finds the file ending in
// whole chunks.
bool apply(file_t& file, const completion& done) {
    file.seek(done.cut);
    if (!SetEndOfFile(file.handle) || !write_at(file, done.cut, done.tail)) return false;
    for (const auto& [at, bytes] : done.patches)
        if (!write_at(file, at, bytes)) return false;
    return FlushFileBuffers(file.handle);
}

bool same_bytes(const std::string& path, const std::vector<BYTE>& bytes) {
    file_t file;
    if (!file.open_existing(path.c_str()) || file.size() != bytes.size()) return false;
    std::vector<BYTE> stored(bytes.size());
    return file.read_at(0, stored.data(), std::uint32_t(stored.size())) && stored == bytes;
}

// The file's first bytes, as far as it has any, are those the writer puts first: "RIFF", the size,
// "AVI ".
bool starts_as_writer_does(const char* path, std::uint64_t size) {
    const BYTE expected[list_header] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(size, list_header));
    BYTE start[list_header] = {};
    file_t file;
    if (n > 0 && (!file.open_existing(path) || !file.read_at(0, start, std::uint32_t(n)))) return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((i < 4 || i >= 8) && start[i] != expected[i]) return false;
    return true;
}

// A clip that ended before its first frame had its thumbnail written already: it goes with the clip,
// unless the store holds a video of that name or the file is not byte for byte the clip's own.
void remove_own_thumbnail(const clip_identity& identity) {
    const std::string thumbnail = thumbnail_path(identity.name);
    if (file_exists(video_path(identity.name)) || !same_bytes(thumbnail, identity.thumbnail_file)) return;
    if (DeleteFileA(thumbnail.c_str()))
        report(reporter, "%s holds clip %s without a frame; it is removed with its thumbnail", temporary_clip,
               identity.name.c_str());
}

// Moves the temporary file aside under a name that says it was not recovered.
recovery_result set_aside(const char* why) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string stamp = clip_name_of(now);
    for (int n = 1; n <= max_name_suffix; ++n) {
        const std::string aside = aside_prefix + stamp + (n == 1 ? "" : "_" + std::to_string(n)) + ".avi";
        if (MoveFileA(temporary_clip, aside.c_str())) {
            report(reporter, "%s cannot be recovered: %s; it is kept as %s", temporary_clip, why,
                   aside.c_str());
            return {recovery_outcome::set_aside, {}, aside};
        }
    }
    report(reporter, "%s cannot be recovered: %s; nor can it be moved aside (error %u), so it stays",
           temporary_clip, why, unsigned(GetLastError()));
    return {recovery_outcome::kept, {}, {}};
}

} // namespace

std::size_t temporary_clip_layout::frames() const {
    return std::size_t(
        std::count_if(chunks.begin(), chunks.end(), [](const avi_chunk& c) { return c.size > 0; }));
}

temporary_clip_layout read_temporary_clip(const char* path) {
    temporary_clip_layout layout;
    file_t file;
    if (!file.open_existing(path)) return layout;
    layout.size = file.size();
    reader r(file, layout.size);
    DWORD riff, riff_kind;
    if (!r.dword(0, riff) || !r.dword(8, riff_kind) || riff != fcc("RIFF") || riff_kind != fcc("AVI "))
        return layout;
    // The lists ahead of the frames keep their sizes from the moment the writer was made ready.
    bool headers = false;
    for (std::uint64_t at = list_header; at + list_header <= layout.size;) {
        DWORD id, size, kind = 0;
        if (!r.header(at, id, size)) break;
        if (id == fcc("LIST")) r.dword(at + chunk_header, kind);
        if (id == fcc("LIST") && kind == fcc("hdrl")) {
            headers = read_headers(r, at + list_header, at + chunk_header + size, layout);
        } else if (id == fcc("LIST") && kind == fcc("movi")) {
            if (!headers) return layout;
            layout.avi = true;
            walk_chunks(r, at, layout);
            return layout;
        }
        at += chunk_header + padded(size);
    }
    return layout;
}

repair_result repair_temporary_clip(const char* path, const temporary_clip_layout& layout) {
    file_t file;
    if (!file.open_existing(path)) return repair_result::refused;
    reader r(file, file.size());
    const std::optional<completion> done = plan_completion(r, layout);
    if (!done) return repair_result::refused;
    return apply(file, *done) ? repair_result::completed : repair_result::failed;
}

recovery_result recover_temporary_clip() {
    using ending = temporary_clip_layout::ending;
    remove_stale_partial_files();
    if (!file_exists(temporary_clip)) return {};
    const temporary_clip_layout layout = read_temporary_clip(temporary_clip);
    // Only what the writer itself leaves without a frame goes: nothing, its headers cut short, or
    // headers and chunks read to the end without a frame. Other bytes are not known to be no clip.
    const bool headers_only = layout.size <= tvx::vfw::movi_list_offset + list_header;
    if (headers_only && !starts_as_writer_does(temporary_clip, layout.size))
        return set_aside("it is no clip's start");
    const bool no_frame =
        headers_only || (layout.avi && layout.end != ending::unreadable && layout.frames() == 0);
    if (no_frame) {
        if (!DeleteFileA(temporary_clip)) return set_aside("it cannot be removed");
        if (layout.identity) remove_own_thumbnail(*layout.identity);
        return {recovery_outcome::removed, {}, {}};
    }
    if (!layout.avi || layout.end == ending::unreadable || layout.frames() == 0)
        return set_aside("its frames cannot all be read");
    // Every check before the first write: a file set aside keeps every byte it had.
    if (!layout.identity) return set_aside("it does not carry its own name");
    switch (repair_temporary_clip(temporary_clip, layout)) {
    case repair_result::completed:
        break;
    case repair_result::refused:
        return set_aside("it cannot be completed");
    case repair_result::failed:
        return set_aside(("a write failed while it was completed (error " + std::to_string(GetLastError()) +
                          "); it holds every whole frame")
                             .c_str());
    }

    finished_clip clip{layout.identity->name, layout.identity->thumbnail_file, false};
    if (file_exists(video_path(clip.name))) {
        // A clip of the store has the name: it keeps its video and its thumbnail, whatever that holds,
        // and this one takes a free name with a thumbnail of its own.
        clip.name = free_clip_name(clip.name);
    } else if (same_bytes(thumbnail_path(clip.name), clip.thumbnail_file)) {
        clip.thumbnail_written = true;
    } else if (file_exists(thumbnail_path(clip.name))) {
        clip.name = free_clip_name(clip.name);
    }
    report(reporter, "%s holds clip %s with %zu frames; it is completed", temporary_clip,
           layout.identity->name.c_str(), layout.frames());
    return {recovery_outcome::clip, clip, {}};
}

} // namespace tvx::recording
