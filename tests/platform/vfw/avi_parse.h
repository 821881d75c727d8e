/*
 * Parses a whole AVI file from memory into a clip, so tests can check what a writer produced
 * without going through it. parse walks each RIFF in turn: it reads the hdrl headers, collects
 * samples by scanning every movi list, follows idx1 entries measured from the first movi list, and
 * only after the last RIFF follows the super index entries gathered from indx chunks to their
 * standard indexes. The first inconsistency ends the walk and is returned in clip::error, together
 * with whatever had been filled in by then. ffprobe and probed_as check the same file against an
 * outside tool instead.
 */
#pragma once
// Reads back the AVI files the tests write, independently of the writer: the RIFF tree, the headers,
// the samples by scanning the movi list and, when present, by the idx1 index. Also asks ffprobe.

#include "tests/media_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/vfw/avi_layout.h"

namespace avi_test {

// One chunk's id, its index flags and its payload, without the 8-byte chunk header or any pad
// byte.
struct sample {
    DWORD ckid = 0;
    DWORD flags = 0; // from idx1; 0 for samples found by scanning
    std::vector<BYTE> data;
};

// The three sample lists come from separate routes through the file, so a test can check that
// scanning, idx1 and the OpenDML indexes agree. strh and strf keep the last stream list's chunks,
// because each one found overwrites the one before.
struct clip {
    MainAVIHeader avih{};
    AVIStreamHeader strh{};
    std::vector<BYTE> strf;
    std::vector<sample> scanned;         // in the order the movi list holds them
    std::vector<sample> indexed;         // as idx1 lists them
    std::vector<sample> odml;            // as the super index and its standard indexes list them
    // Each is the RIFF's size field plus its 8-byte header, so they add up to the bytes the RIFFs
    // cover.
    std::vector<std::size_t> riff_sizes; // of each RIFF, header included
    // The first DWORD of the dmlh chunk inside LIST odml; stays 0 when the file has no such list.
    DWORD dmlh_frames = 0;
    bool has_idx1 = false;
    std::string error; // empty when the file is well formed

    // Gives a zero-filled header when strf is shorter than a BITMAPINFOHEADER, as it is for a
    // 16-byte audio format.
    BITMAPINFOHEADER format() const {
        BITMAPINFOHEADER h{};
        if (strf.size() >= sizeof(h)) std::memcpy(&h, strf.data(), sizeof(h));
        return h;
    }
};

// The first character goes in the lowest byte, so the result equals get32 of those four bytes as
// they lie in the file.
inline DWORD fourcc(const char* s) {
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

// memcpy allows unaligned offsets; the caller must keep at + 4 within b.
inline DWORD get32(const std::vector<BYTE>& b, std::size_t at) {
    DWORD v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Parses the file at path; clip::error says what is wrong with it.
inline clip parse(const std::string& path) {
    clip c;
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Returns a copy of the clip as filled so far, with only error added.
    auto bad = [&](const std::string& why) {
        c.error = why;
        return c;
    };
    // Walks chunk headers from `from` to `to`, where a chunk whose declared size overruns `to`
    // fails the whole parse. ix00 chunks are left out, so scanned holds only samples. Odd sizes
    // are padded: a 5-byte chunk moves m on by 8 + 5 + 1 = 14.
    auto read_samples = [&](std::size_t from, std::size_t to) {
        for (std::size_t m = from; m + 8 <= to;) {
            DWORD mid = get32(b, m), msize = get32(b, m + 4);
            if (m + 8 + msize > to) return false;
            if (mid != fourcc("ix00"))
                c.scanned.push_back(
                    {mid, 0, std::vector<BYTE>(b.begin() + m + 8, b.begin() + m + 8 + msize)});
            m += 8 + msize + (msize & 1);
        }
        return true;
    };
    std::vector<AVISUPERINDEXENTRY> super;
    std::size_t movi_at = 0, movi_end = 0;
    // Each RIFF ends at its start plus 8 plus its size field, and the next RIFF is expected right
    // there.
    for (std::size_t riff = 0; riff < b.size();) {
        if (riff + 12 > b.size() || get32(b, riff) != fourcc("RIFF"))
            return bad("not a RIFF at " + std::to_string(riff));
        DWORD kind = get32(b, riff + 8);
        // Only the first RIFF may be 'AVI '; every later one must be 'AVIX'.
        if (kind != (riff == 0 ? fourcc("AVI ") : fourcc("AVIX"))) return bad("unexpected RIFF type");
        std::size_t riff_end = riff + 8 + get32(b, riff + 4);
        if (riff_end > b.size()) return bad("RIFF runs past the end of the file");
        c.riff_sizes.push_back(riff_end - riff);
        for (std::size_t at = riff + 12; at + 8 <= riff_end;) {
            DWORD id = get32(b, at), size = get32(b, at + 4);
            std::size_t data = at + 8, next = data + size + (size & 1);
            if (next > riff_end) return bad("chunk runs past its RIFF");
            // Walks the hdrl list's children; their sizes are checked against the list only inside
            // stream lists.
            if (id == fourcc("LIST") && get32(b, data) == fourcc("hdrl")) {
                for (std::size_t h = data + 4; h + 8 <= data + size;) {
                    DWORD hid = get32(b, h), hsize = get32(b, h + 4);
                    if (hid == fourcc("avih")) std::memcpy(&c.avih, b.data() + h + 8, sizeof(c.avih));
                    // h + 20 skips "LIST", its size, "odml", "dmlh" and the dmlh size, landing on
                    // the chunk's first DWORD.
                    if (hid == fourcc("LIST") && get32(b, h + 8) == fourcc("odml"))
                        c.dmlh_frames = get32(b, h + 20);
                    if (hid == fourcc("LIST") && get32(b, h + 8) == fourcc("strl")) {
                        for (std::size_t s = h + 12; s + 8 <= h + 8 + hsize;) {
                            DWORD sid = get32(b, s), ssize = get32(b, s + 4);
                            if (s + 8 + ssize > h + 8 + hsize) return bad("chunk runs past its stream list");
                            if (sid == fourcc("strh")) std::memcpy(&c.strh, b.data() + s + 8, sizeof(c.strh));
                            if (sid == fourcc("strf"))
                                c.strf.assign(b.begin() + s + 8, b.begin() + s + 8 + ssize);
                            // Super index entries are only collected here; they are followed after
                            // every RIFF has been checked.
                            if (sid == fourcc("indx")) {
                                AVISUPERINDEXHEADER ih;
                                std::memcpy(&ih, b.data() + s + 8, sizeof(ih));
                                for (DWORD i = 0; i < ih.nEntriesInUse; ++i) {
                                    AVISUPERINDEXENTRY e;
                                    std::memcpy(&e, b.data() + s + 8 + sizeof(ih) + i * sizeof(e), sizeof(e));
                                    super.push_back(e);
                                }
                            }
                            s += 8 + ssize + (ssize & 1);
                        }
                    }
                    h += 8 + hsize + (hsize & 1);
                }
            } else if (id == fourcc("LIST") && get32(b, data) == fourcc("movi")) {
                // Only the first movi list sets movi_at and movi_end, because idx1 offsets count
                // from its "movi" code: an offset of 4 names the chunk right after it.
                if (riff == 0) {
                    movi_at = data;
                    movi_end = data + size;
                }
                if (!read_samples(data + 4, data + size)) return bad("movi chunk runs past the list");
            } else if (id == fourcc("idx1")) {
                c.has_idx1 = true;
                for (std::size_t e = data; e + 16 <= data + size; e += 16) {
                    AVIINDEXENTRY entry;
                    std::memcpy(&entry, b.data() + e, 16);
                    // An entry counts only if the 8 bytes at its offset repeat its id and length
                    // and lie inside the first movi list.
                    std::size_t chunk = movi_at + entry.dwChunkOffset;
                    if (chunk + 8 > movi_end || get32(b, chunk) != entry.ckid ||
                        get32(b, chunk + 4) != entry.dwChunkLength)
                        return bad("idx1 entry does not point at its chunk");
                    c.indexed.push_back({entry.ckid, entry.dwFlags,
                                         std::vector<BYTE>(b.begin() + chunk + 8,
                                                           b.begin() + chunk + 8 + entry.dwChunkLength)});
                }
            }
            at = next;
        }
        riff = riff_end;
    }
    // movi_at stays 0 only when the first RIFF holds no movi list, since a real one lies at least
    // 12 bytes in.
    if (movi_at == 0) return bad("no movi list");
    for (const AVISUPERINDEXENTRY& s : super) {
        // Each entry must name an ix00 chunk inside the file, its header at qwOffset and the index
        // header 8 bytes later.
        if (s.qwOffset + s.dwSize > b.size() || get32(b, std::size_t(s.qwOffset)) != fourcc("ix00"))
            return bad("super index entry does not point at a standard index");
        AVISTDINDEXHEADER ih;
        std::memcpy(&ih, b.data() + s.qwOffset + 8, sizeof(ih));
        // The super index's duration must equal the standard index's entry count.
        if (ih.nEntriesInUse != s.dwDuration) return bad("super index duration differs from its index");
        for (DWORD i = 0; i < ih.nEntriesInUse; ++i) {
            AVISTDINDEXENTRY e;
            std::memcpy(&e, b.data() + s.qwOffset + 8 + sizeof(ih) + i * sizeof(e), sizeof(e));
            // Base plus entry offset names the chunk's data, so its id and size sit 8 and 4 bytes
            // before it.
            std::size_t data = std::size_t(ih.qwBaseOffset + e.dwOffset);
            // The top bit of dwSize marks a frame that is not a key frame; the rest is the size.
            // Key frames get AVIIF_KEYFRAME so these flags compare with idx1's.
            DWORD size = e.dwSize & 0x7FFFFFFF;
            if (data + size > b.size() || get32(b, data - 8) != ih.dwChunkId || get32(b, data - 4) != size)
                return bad("standard index entry does not point at its chunk");
            c.odml.push_back({ih.dwChunkId, (e.dwSize & 0x80000000) != 0 ? 0u : DWORD(AVIIF_KEYFRAME),
                              std::vector<BYTE>(b.begin() + data, b.begin() + data + size)});
        }
    }
    return c;
}

// ffprobe's view of the first video stream: codec_name, width, height, r_frame_rate, nb_frames (from
// the headers) and nb_read_frames (frames it decoded); "error" holds what it complained of.
inline std::map<std::string, std::string> ffprobe(const std::string& path) {
    // -count_frames makes ffprobe decode every frame, which is what fills nb_read_frames.
    return tvx::test::ffprobe_video(
        path, "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames", {"-count_frames"});
}

// Whether ffprobe accepts the file as one 25 fps stream of this codec, size and frame count (from the
// headers); the failure lists every field that differs.
inline ::testing::AssertionResult probed_as(const std::string& path, const std::string& codec_name, int width,
                                            int height, int frames) {
    auto probe = ffprobe(path);
    // The empty "error" entry makes any complaint from ffprobe a failure too.
    const std::map<std::string, std::string> wanted{{"error", ""},
                                                    {"codec_name", codec_name},
                                                    {"width", std::to_string(width)},
                                                    {"height", std::to_string(height)},
                                                    {"r_frame_rate", "25/1"},
                                                    {"nb_frames", std::to_string(frames)}};
    auto result = ::testing::AssertionSuccess();
    bool same = true;
    // Every field that differs is appended, not just the first, giving for example `clip.avi:
    // width is "32", not "64";`.
    for (const auto& [key, value] : wanted) {
        if (probe[key] == value) continue;
        if (same) result = ::testing::AssertionFailure() << path << ":";
        same = false;
        result << " " << key << " is \"" << probe[key] << "\", not \"" << value << "\";";
    }
    return result;
}

} // namespace avi_test
