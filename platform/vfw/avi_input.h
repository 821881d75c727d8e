#pragma once
// Reads the AVI files of this layer's writer and of other tools (AVI 1.0 and OpenDML): the headers
// at open, each stream's samples on demand. Nothing is trusted: chunk sizes are checked against the
// list that holds them, index entries against the file, and the sample's own chunk header is checked
// when it is read. Chunks the reader does not know are skipped. A file whose index is missing or
// does not match its data (a clip cut short, a damaged index) is read by walking its movi lists.
//
// Work and memory follow the bytes really in the file, not the sizes it states: an index that lists
// more frames than the headers give the stream, or names one chunk twice in a row (the zeros of a
// hole), is not used; a walk that meets bytes that are no chunk (a hole, a damaged header) looks for
// the next chunk only as far as one sample can reach, in blocks, passing over holes; a sample larger
// than its stream's format can need is never read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vfw/avi_layout.h"
#include "platform/vfw/riff_file.h"

namespace tvx::vfw {

// The largest video frames read: a side of up to max_read_side pixels and at most max_read_pixels
// pixels in all. Files with larger (or negative) frame sizes are refused at open.
constexpr LONG max_read_side = 8192;
constexpr std::uint64_t max_read_pixels = 4096 * 4096;

// The most bytes one sample of a video stream can need: a whole frame of a BI_RGB format, else a
// Motion JPEG frame at its worst (a larger frame than any other codec here needs); 0 for a format
// that is no bitmap header.
DWORD largest_sample(const std::vector<BYTE>& format);

// One sample of a stream: the chunk that holds it; an empty slot has size 0.
struct avi_sample {
    std::uint64_t chunk; // offset of the chunk's header
    DWORD size;
    bool key;
};

struct avi_stream {
    int number = 0; // place among the file's streams; its chunk codes begin with these two digits
    AVIStreamHeader header{};
    std::vector<BYTE> format; // strf as stored
    std::vector<AVISUPERINDEXENTRY> super_index;
    // largest_sample of the format for a video stream; other streams' samples are bounded by the file.
    DWORD sample_limit = 0xFFFFFFFFu;
};

class avi_input {
public:
    // Reads the headers; null with AVIERR_FILEOPEN (cannot open), AVIERR_FILEREAD or AVIERR_BADFORMAT
    // (not an AVI file, or one whose headers are damaged or name a frame size out of range).
    static std::unique_ptr<avi_input> open(const std::string& path, HRESULT& error);

    const MainAVIHeader& main_header() const { return avih; }
    // The file's frame count: OpenDML's whole count when the file has one, else the main header's.
    DWORD total_frames() const { return dmlh_frames != 0 ? dmlh_frames : avih.dwTotalFrames; }
    const std::vector<avi_stream>& streams() const { return streams_; }

    // The stream's samples in order: from its OpenDML index, else from idx1, else by walking the movi
    // lists; segments past the end of the index (a clip cut short while recording) are walked too.
    std::vector<avi_sample> samples(const avi_stream& stream) const;
    // The data of one sample, read into buffer; null when its chunk is not where the index says,
    // cannot be read, or is larger than the stream's sample_limit. Valid until buffer changes.
    const BYTE* read_sample(const avi_stream& stream, const avi_sample& sample,
                            std::vector<BYTE>& buffer) const;

private:
    struct movi_list {
        std::uint64_t begin; // the first chunk
        std::uint64_t end;   // the list's end, cut back to the file's
    };

    explicit avi_input(std::unique_ptr<riff_file> file) : file(std::move(file)) {}
    HRESULT read_riffs();
    HRESULT read_header_list(const riff_chunk& hdrl);
    // Refuses frame sizes out of range; gives each video stream its sample limit, the walk its reach.
    HRESULT check_sizes();
    // The most samples the headers give the stream: its own length, the file's frame counts.
    std::uint64_t frames_allowed(const avi_stream& stream) const;
    bool samples_from_super_index(const avi_stream& stream, std::vector<avi_sample>& out) const;
    // The offset base of idx1 entries, judged from the stream's entries from entry first on.
    std::optional<std::uint64_t> idx1_base(const avi_stream& stream, std::size_t first) const;
    bool samples_from_idx1(const avi_stream& stream, std::vector<avi_sample>& out) const;
    void samples_by_walking(const avi_stream& stream, const movi_list& movi,
                            std::vector<avi_sample>& out) const;
    // Whether a whole chunk of a kind a movi list holds begins at offset at.
    bool plausible_chunk(std::uint64_t at, std::uint64_t list_end) const;
    // The first chunk from offset from on, found by its header, when damage hides where it is; looked
    // for up to from + reach, the bytes one sample's chunk can take.
    std::optional<std::uint64_t> chunk_after(std::uint64_t from, std::uint64_t list_end) const;

    std::unique_ptr<riff_file> file;
    MainAVIHeader avih{};
    DWORD dmlh_frames = 0;
    std::vector<avi_stream> streams_;
    std::vector<movi_list> movies; // the first RIFF's, then each AVIX RIFF's
    std::uint64_t movi_code = 0;   // where the first movi list's type code lies: idx1 counts from it
    std::uint64_t idx1_at = 0;     // the idx1 chunk's data, 0 when the file has none
    DWORD idx1_size = 0;
    std::uint64_t reach = 0; // a sample's whole chunk at most, for any video stream of the file
};

// The stream number a chunk code begins with ("00dc" is stream 0), -1 when it does not begin with two
// digits.
int chunk_stream(DWORD ckid);
// Whether a chunk code names a video frame ("##db" or "##dc").
bool is_video_chunk(DWORD ckid);
// Whether a chunk code could be one at all: four printable characters ("00dc", "JUNK", "rec ").
bool is_chunk_code(DWORD ckid);

} // namespace tvx::vfw
