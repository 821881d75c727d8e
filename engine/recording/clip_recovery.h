#pragma once
// The clip a program left in "clips\~temporary.avi" when it ended while recording. The writer keeps
// that file a valid AVI after every frame, but a power cut can leave an old header page in front of
// newer frames, or blocks of zeros behind the last frame, and a kill inside a frame's write leaves a
// torn chunk at its end. So the frames are
// counted from the file's own chunks, never from a header field; the clip is cut back to its last
// whole frame and given its index, so that it is a complete AVI; and it is named only from the
// identity it carries (clip_identity.h), never after a thumbnail that happens to have no video.
//
// Only a temporary file that the writer left without a frame is removed: an empty one, one that
// holds the start of the writer's headers and ends within them, or one read to its end that holds
// headers and chunks but no frame (with the thumbnail that such a clip had written under its name).
// Every other that cannot be recovered (frames that cannot all be read, no identity, bytes that are
// no clip's start, headers that do not allow its completion) is moved aside as
// "clips\~unrecovered_<time>.avi", byte for byte as it was, with a report line, and never listed;
// nothing that may hold a frame is deleted. Every check is made before the first write, so only a
// write that fails while a clip is completed (a full disk) sets aside a changed file, which then
// still holds every whole frame.

#include "engine/recording/clip_identity.h"
#include "engine/recording/clip_naming.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tvx::recording {

// A chunk of the video stream in the file: a frame, or an empty slot (size 0).
struct avi_chunk {
    std::uint64_t offset; // of the chunk's header
    DWORD size;
};

// What a temporary file holds, as read without changing it.
struct temporary_clip_layout {
    enum class ending {
        whole,     // the chunks reach the end of the file
        torn,      // the last chunk runs past the end of the file, or only zeros follow the last one
        unreadable // bytes that are no chunk of the clip: what lies behind them is unknown
    };
    struct segment {
        std::uint64_t riff;             // offset of its RIFF ("AVI " for the first, then "AVIX")
        std::uint64_t movi;             // offset of its "movi" list
        std::size_t first;              // its first chunk in `chunks`
        std::optional<avi_chunk> index; // its OpenDML standard index, once the segment was closed
    };

    bool avi = false;                // a RIFF "AVI " with a video stream's headers and a "movi" list
    std::uint64_t size = 0;          // of the file
    DWORD stream_chunk = 0;          // the frames' chunk code: "00db" or "00dc"
    std::uint64_t main_header = 0;   // offset of the MainAVIHeader
    std::uint64_t stream_header = 0; // offset of the AVIStreamHeader
    std::uint64_t index_room = 0;    // header offset of the chunk kept for the OpenDML super index; 0: none
    DWORD index_room_size = 0;       // its bytes that lie inside its stream's list, whatever its size says
    std::uint64_t count_room = 0;    // header offset of the chunk kept for the OpenDML frame count; 0: none
    std::vector<segment> segments;
    std::vector<avi_chunk> chunks; // every chunk of the video stream, in order
    std::optional<clip_identity> identity;
    ending end = ending::unreadable;
    std::uint64_t end_at = 0; // where the walk over the chunks stopped

    std::size_t frames() const; // chunks that hold a frame
};

// Reads a temporary file; any bytes at all are safe to read.
temporary_clip_layout read_temporary_clip(const char* path);

enum class repair_result {
    completed, // the file is a complete AVI
    refused,   // the layout or the headers do not allow it: the file is as it was
    failed     // a write failed part way (a full disk): the file holds every whole frame it held
};

// Makes the clip a complete AVI in place: cut back behind its last whole frame, the index written for
// the chunks before and the headers set from them. Only for a layout that is an AVI with frames and
// reaches the end of the file. Everything is read and checked before the first write.
repair_result repair_temporary_clip(const char* path, const temporary_clip_layout& layout);

enum class recovery_outcome {
    no_file,   // there was no temporary file
    removed,   // it held no frame, and is gone
    clip,      // it held a clip with its identity, now completed and to be given its name (name_clip)
    set_aside, // it cannot be recovered, and was moved aside
    kept       // it holds frames but could be neither recovered nor moved aside: it must stay
};

struct recovery_result {
    recovery_outcome outcome = recovery_outcome::no_file;
    // For a clip: its name, and whether the store holds its thumbnail byte for byte under that name.
    // A name whose video, or whose thumbnail of another clip, is in the store already gives way to a
    // free one; the files of the store are left as they are.
    finished_clip clip;
    std::string aside; // where a clip set aside went
};

// The recovery at start-up, with a report line for each temporary file it finds; it also removes the
// partial thumbnails and photos of programs that no longer run (remove_stale_partial_files).
recovery_result recover_temporary_clip();

} // namespace tvx::recording
