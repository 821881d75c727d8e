// The clip files without the recorder's thread or a camera: names, the identity a clip carries, and
// the recovery of temporary files as programs that ended abnormally leave them, hand-damaged where
// that shows a fault. Recovered files are read back by the AVI tests' own parser and by ffprobe.

#include "engine/core/crc32.h"
#include "engine/recording/aviwriter.h"
#include "engine/recording/clip_identity.h"
#include "engine/recording/clip_naming.h"
#include "engine/recording/clip_recovery.h"
#include "engine/recording/cliplist.h"
#include "platform/vcl/graphics.h"
#include "platform/vfw/avi_output.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"
#include "tests/dead_pid.h"
#include "tests/engine/recording/clip_files.h"
#include "tests/platform/vfw/avi_parse.h"
#include "tests/report_capture.h"
#include "tests/temp_folder.h"
#include "tests/wait.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tvx::recording;
using tvx::test::bytes;

// Frames are 64 by 48 pixels at 3 bytes each, so every frame's data is 9216 bytes (frame_bytes).
// The segment-size limits further down are built from frame_bytes + 8, which is one frame chunk
// with its 8-byte header.
constexpr LONG frame_width = 64, frame_height = 48;
constexpr std::size_t frame_bytes = frame_width * frame_height * 3;
// The tests read, overwrite and check this path after the writer has been created with
// temporary_clip. Every check of the recovered, removed or set-aside file goes through this
// relative path, which resolves against the current folder.
const char* const temporary = "clips/~temporary.avi";

// Reads the whole file as bytes. If the file cannot be opened, the stream yields nothing and the
// result is an empty vector.
bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file's size and CRC-32, read in blocks: what a file set aside must keep.
std::pair<std::uintmax_t, std::uint32_t> checksum_of(const fs::path& path) {
    // Reads in 1 MiB blocks, so the sparse 64 MiB file in the recovery table is never held in
    // memory at once. The CRC is left unfinalised, which is enough here because it is only
    // compared with another result of this same function.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    const crc32_t crc;
    std::uint32_t sum = 0xFFFFFFFF;
    std::uintmax_t size = 0;
    // The last block is usually partial: read() then reports failure, but gcount() is still above
    // zero, so that block is counted too. For a 2.5 MiB file this gives two full blocks, then 0.5
    // MiB, then the loop stops when gcount() is 0.
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
        sum = crc.update(sum, block.data(), std::size_t(in.gcount()));
        size += std::uintmax_t(in.gcount());
    }
    return {size, sum};
}

// Reads a 32-bit field in host byte order at any offset; memcpy avoids an unaligned access.
// Nothing checks bounds, so the caller must keep at + 4 within the vector.
DWORD get32(const bytes& b, std::size_t at) {
    DWORD v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Writes a 32-bit field in place. Like get32, it has no bounds check, and the vector's size never
// changes.
void put32(bytes& b, std::size_t at, DWORD v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Offset of the n-th chunk of the movi list (0: the first).
std::size_t chunk_offset(const bytes& file, int n) {
    // The 12 bytes skipped are the movi LIST header and its 'movi' fourcc. Each chunk then takes 8
    // header bytes plus its data, plus one pad byte when the size is odd. A 9216-byte frame chunk
    // therefore moves on by 9224. When an identity is written, it is chunk 0 and position i is
    // chunk 1 + i.
    std::size_t at = tvx::vfw::movi_list_offset + 12;
    for (int i = 0; i < n; ++i)
        at += 8 + get32(file, at + 4) + (get32(file, at + 4) & 1);
    return at;
}

// The frame the recorder wrote at position i: every byte is its number plus one.
BYTE frame_mark(int i) {
    // Marks start at 1 so that indexed_marks can report an empty slot as 0. Since BYTE wraps, the
    // marks stay unique only up to 255 frames; these tests write at most 64.
    return BYTE(i + 1);
}

cliprecord_t record_of(LONG speed) {
    // The time is fixed, so two records made here differ only in speed. That is how the tests
    // build a thumbnail that is "like its own" (speed 72) and one that is another clip's (speed
    // 95).
    return tvx::test::record_at(0x01DAA862F2864C80ull, speed);
}

// The default speed gives the thumbnail that recovered clips are expected to carry in
// result.clip.thumbnail_file.
bytes identity_of(const std::string& name, LONG speed = 72) {
    return make_clip_identity(name, tvx::test::thumbnail_of(record_of(speed)));
}

// Writes the temporary file as the recorder does: the writer made ready, the clip's identity when given,
// then frame i at positions[i], the slots between left empty. Unless `closed`, the file is left as it
// was on disk after the last frame, as a program that ended there leaves it: no index, and the headers
// of that moment.
bytes record_temporary(const std::vector<DWORD>& positions, const bytes& identity, bool closed = false) {
    // The frame is 24-bit, so each scan line is frame_width * 3 bytes, which is what the memset
    // below fills.
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(frame_width, frame_height);
    aviwriter_t* writer = aviwriter_t::create(temporary_clip, 40);
    // EXPECT is used rather than ASSERT because ASSERT cannot return from a function that returns
    // bytes. The early return keeps a null writer from being used.
    EXPECT_NE(writer, nullptr);
    if (!writer) return {};
    AVICOMPRESSOPTIONS options{};
    // An uncompressed DIB handler keeps each frame's bytes as written, which is why the marks can
    // be read back and ffprobe reports rawvideo.
    options.fccHandler = comptypeDIB;
    EXPECT_EQ(aviwriter_t::set_compression(writer, frame.Handle(), &options), AVIERR_OK);
    // The identity chunk goes in before any frame, which makes it the first chunk of the movi
    // list; chunk_offset's numbering depends on this.
    if (!identity.empty()) {
        EXPECT_EQ(aviwriter_t::write_data(writer, identity_chunk_id, identity.data(), LONG(identity.size())),
                  AVIERR_OK);
    }
    // Positions must rise and never fall below writer->next_frame: the DWORD difference would wrap
    // otherwise. For {0, 3, 6, 8}, the second frame skips 3 - 1 = 2 slots.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (int y = 0; y < frame_height; ++y)
            std::memset(frame.ScanLine(y), frame_mark(int(i)), frame_width * 3);
        aviwriter_t::skip_frames(writer, positions[i] - writer->next_frame);
        EXPECT_EQ(aviwriter_t::add_frame(writer, frame.Handle()), AVIERR_OK);
    }
    // The bytes are read before close(), so they are the file as it stood after the last frame.
    // Writing them back after close() undoes whatever close() changed, leaving the on-disk state a
    // program that ended there would leave.
    bytes left = read_all(temporary);
    aviwriter_t::close(writer);
    if (!closed) tvx::test::write_bytes(temporary, left);
    // Returns the file as it now lies on disk, so the tests can damage a copy of it and write that
    // copy back.
    return read_all(temporary);
}

// Frames at 0..frames-1 with no empty slot, so each position holds one frame.
std::vector<DWORD> first_positions(DWORD frames) {
    std::vector<DWORD> positions;
    for (DWORD i = 0; i < frames; ++i)
        positions.push_back(i);
    return positions;
}

// The frames a finished file holds, by its index, as their marks; 0 for an empty slot.
std::vector<int> indexed_marks(const fs::path& path) {
    // The frame counts in the main and stream headers must equal the number of idx1 entries. The
    // marks then show which frame sits in each indexed slot.
    const avi_test::clip c = avi_test::parse(path.string());
    EXPECT_EQ(c.error, "") << path;
    EXPECT_TRUE(c.has_idx1) << path;
    EXPECT_EQ(c.avih.dwTotalFrames, c.indexed.size()) << path;
    EXPECT_EQ(c.strh.dwLength, c.indexed.size()) << path;
    std::vector<int> marks;
    for (const avi_test::sample& s : c.indexed)
        marks.push_back(s.data.empty() ? 0 : int(s.data[0]));
    return marks;
}

fs::path video_file(const std::string& name) {
    return fs::path("clips") / (name + ".avi");
}

// The marks a clip of frames 0..frames-1 carries, in order; for example, 3 gives {1, 2, 3}.
std::vector<int> marks_of(int frames) {
    std::vector<int> marks;
    for (int i = 0; i < frames; ++i)
        marks.push_back(frame_mark(i));
    return marks;
}

// A fresh store scanned from disk. The recovery table uses it to show that neither a recovered
// temporary file nor a file set aside shows up as a clip.
std::vector<std::string> listed_names() {
    cliplist_t store;
    store.scan();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < store.count(); ++i)
        names.push_back(store.at(i).name.c_str());
    return names;
}

// rfind(prefix, 0) == 0 is a starts-with test. A second match is reported as a failure, and with
// no match the path stays empty, so the comparison with result.aside fails.
fs::path only_aside_file() {
    fs::path found;
    for (const auto& entry : fs::directory_iterator("clips"))
        if (entry.path().filename().string().rfind("~unrecovered_", 0) == 0) {
            EXPECT_TRUE(found.empty()) << "a second file set aside: " << entry.path();
            found = entry.path();
        }
    return found;
}

// The members are built before SetUp runs, so make_clip_folders and every relative "clips" path
// act on the folder that `folder` provides, and all reports are captured from the start.
class ClipRecovery : public ::testing::Test {
protected:
    void SetUp() override { make_clip_folders(); }

    tvx::test::temp_current_folder folder;
    tvx::test::report_capture reports;
};

// Each row rebuilds the store from nothing, makes one temporary file and runs recovery once. It
// then checks the outcome, the number of reports, and what is left on disk.
TEST_F(ClipRecovery, TemporaryFilesAsProgramsLeaveThem) {
    const std::string name = "20240517_140309";
    struct row {
        const char* what;
        std::function<void()> make;
        recovery_outcome outcome;
        std::vector<int> marks; // the frames of the clip recovered
    };
    // Only the clip rows carry marks: removed and set-aside files are never parsed.
    const std::vector<row> rows = {
        {"a clip closed by its writer",
         [&] { record_temporary(first_positions(3), identity_of(name), true); }, recovery_outcome::clip,
         marks_of(3)},
        {"a clip whose program ended after a frame",
         [&] { record_temporary(first_positions(3), identity_of(name)); }, recovery_outcome::clip,
         marks_of(3)},
        {"a kill inside a frame's write: a torn chunk past the end",
         [&] {
             // Appends the start of one more frame chunk with only a few of its data bytes, as a
             // write cut short leaves it. Recovery must stop at the last whole chunk.
             bytes file = record_temporary(first_positions(3), identity_of(name));
             const bytes torn = {'0', '0', 'd', 'b', 0x00, 0x24, 0x00, 0x00, 1, 2, 3};
             file.insert(file.end(), torn.begin(), torn.end());
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::clip, marks_of(3)},
        {"a power cut that left zeros behind the last frame",
         [&] {
             // 70000 zero bytes run past the last frame, more than one more frame's chunk would
             // take.
             bytes file = record_temporary(first_positions(3), identity_of(name));
             file.resize(file.size() + 70000, 0);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::clip, marks_of(3)},
        {"an old header page in front of newer frames: the header counts none",
         [&] {
             // With 64 frames, the frames lie far behind the header area that these writes reset
             // to the state of a file with no frames.
             bytes file = record_temporary(first_positions(64), identity_of(name));
             // The main AVI header's data starts 32 bytes into the file: a 12-byte RIFF header, a
             // 12-byte hdrl LIST header and the 8-byte avih chunk header.
             put32(file, 32 + offsetof(MainAVIHeader, dwTotalFrames), 0);
             put32(file, 4, tvx::vfw::movi_list_offset + 4); // the RIFF of a file without frames
             // A list size of 4 covers only the 'movi' fourcc, so the list claims no chunk at all.
             put32(file, tvx::vfw::movi_list_offset + 4, 4); // and its empty movi list
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::clip, marks_of(64)},
        {"slots left empty between frames and behind the last",
         [&] {
             // With the identity first, chunk 1 + 8 is position 8, the last frame. Setting its
             // size to 0 and cutting the file behind its header turns position 8 into an empty
             // slot. The expected marks still list seven positions: the frames at 0, 3 and 6 and
             // the empty slots between them.
             bytes file = record_temporary({0, 3, 6, 8}, identity_of(name));
             // The last frame's chunk made an empty slot: positions 7 and 8 are empty.
             const std::size_t last = chunk_offset(file, 1 + 8);
             put32(file, last + 4, 0);
             file.resize(last + 8);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::clip,
         {1, 0, 0, 2, 0, 0, 3}},
        {"a header that claims frames over no video",
         [&] {
             // Frames are claimed while the movi list holds only the identity, so there is nothing
             // to keep and the file is removed.
             bytes file = record_temporary({}, identity_of(name));
             put32(file, 32 + offsetof(MainAVIHeader, dwTotalFrames), 5);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::removed,
         {}},
        {"a writer made ready, no clip", [&] { record_temporary({}, {}); }, recovery_outcome::removed, {}},
        {"an empty file", [&] { tvx::test::write_bytes(temporary, {}); }, recovery_outcome::removed, {}},
        {"the writer's headers cut short",
         [&] {
             // 200 bytes stop inside the writer's headers, so no chunk of the movi list was
             // reached.
             bytes file = record_temporary({}, {});
             file.resize(200);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::removed,
         {}},
        {"the first bytes of the writer's headers",
         [&] {
             // A start that could still belong to the writer's headers is removed. The "AVI" row
             // below, which could not, is set aside instead.
             tvx::test::write_bytes(temporary, {'R', 'I', 'F'});
         },
         recovery_outcome::removed,
         {}},
        {"200 bytes that are no clip's start",
         [&] { tvx::test::write_bytes(temporary, bytes(200, 0x5A)); },
         recovery_outcome::set_aside,
         {}},
        {"a few bytes that are no clip's start",
         [&] {
             // Compare with the "RIF" row: these few bytes cannot begin a RIFF file, so they are
             // kept aside rather than removed.
             tvx::test::write_bytes(temporary, {'A', 'V', 'I'});
         },
         recovery_outcome::set_aside,
         {}},
        {"the first frame torn",
         [&] {
             // Cutting 100 bytes from a one-frame file leaves no whole frame, so there is no clip
             // to keep.
             bytes file = record_temporary(first_positions(1), identity_of(name));
             file.resize(file.size() - 100);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::removed,
         {}},
        {"a clip that carries no name (an older program's)",
         [&] { record_temporary(first_positions(3), {}); },
         recovery_outcome::set_aside,
         {}},
        {"an identity whose bytes were changed",
         [&] {
             bytes file = record_temporary(first_positions(3), identity_of(name));
             // The identity's data starts 8 bytes into chunk 0. The byte changed lies 2 bytes past
             // the identity header, so the identity no longer passes its check.
             file[chunk_offset(file, 0) + 8 + identity_header_size + 2] ^= 0x40;
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::set_aside,
         {}},
        {"a foreign 64 MiB file whose third frame runs past its end",
         [&] {
             // With no identity, chunk 2 is the third frame. The size written makes that chunk run
             // far past the file's end.
             bytes file = record_temporary(first_positions(3), {});
             put32(file, chunk_offset(file, 2) + 4, 0x7FFFFF00);
             tvx::test::write_bytes(temporary, file);
             // resize_file extends the file with zeros, so checksum_of must still find every byte
             // unchanged once the file is set aside.
             fs::resize_file(temporary, 64 << 20); // sparse: a few KB on disk
         },
         recovery_outcome::set_aside,
         {}},
        {"a clip past one RIFF whose first segment lost its index",
         [&] {
             // The limit lets about five frame chunks fit in each RIFF segment, so 12 frames take
             // several segments. A limit of 0 restores a single RIFF.
             tvx::vfw::set_avi_size_limit(tvx::vfw::movi_list_offset + 5 * (frame_bytes + 8) + 4096);
             bytes file = record_temporary(first_positions(12), identity_of(name));
             tvx::vfw::set_avi_size_limit(0);
             // The first "ix00" after the movi list's start is taken as the first segment's index.
             // Renaming it to JUNK leaves that segment without one.
             const auto index =
                 std::search(file.begin() + tvx::vfw::movi_list_offset, file.end(), "ix00", "ix00" + 4);
             ASSERT_NE(index, file.end());
             std::memcpy(&*index, "JUNK", 4);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::set_aside,
         {}},
        {"bytes that are no chunk between the frames",
         [&] {
             bytes file = record_temporary(first_positions(4), identity_of(name));
             // Chunk 2 is the second frame; its fourcc is replaced, so a chunk that is no frame
             // sits between whole frames.
             std::memcpy(file.data() + chunk_offset(file, 2), "XXXX", 4);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::set_aside,
         {}},
        {"zeros between the frames",
         [&] {
             bytes file = record_temporary(first_positions(4), identity_of(name));
             // Zeroes chunk 2's 8-byte header, both its fourcc and its size.
             std::memset(file.data() + chunk_offset(file, 2), 0, 8);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::set_aside,
         {}},
        {"a damaged start of file",
         [&] {
             bytes file = record_temporary(first_positions(3), identity_of(name));
             // The first 16 bytes cover the RIFF header and the start of the hdrl list.
             std::memset(file.data(), 0, 16);
             tvx::test::write_bytes(temporary, file);
         },
         recovery_outcome::set_aside,
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from an empty store, so nothing a previous row recovered or set aside
        // can affect it.
        fs::remove_all("clips");
        make_clip_folders();
        r.make();
        // Taken before recovery, so a file set aside can be compared byte for byte with what was
        // there.
        const auto before = checksum_of(temporary);
        const std::size_t reported = reports.texts_of("framecap_t").size();
        const recovery_result result = recover_temporary_clip();
        EXPECT_EQ(result.outcome, r.outcome);
        const auto lines = reports.texts_of("framecap_t");
        const std::string said = lines.size() > reported ? lines.back() : "";
        // Removed files are reported by no line. A clip or a file set aside adds exactly one line,
        // and `said` holds that line.
        EXPECT_EQ(lines.size(), reported + (r.outcome == recovery_outcome::removed ? 0 : 1));
        if (r.outcome == recovery_outcome::clip) {
            EXPECT_EQ(result.clip.name, name);
            // The store was emptied for this row, so no thumbnail was there to count as written.
            EXPECT_FALSE(result.clip.thumbnail_written) << "there was no thumbnail in the store";
            EXPECT_EQ(result.clip.thumbnail_file, tvx::test::thumbnail_of(record_of(72)));
            // Until name_clip runs, the recovered clip stays under the temporary name, so it is
            // read from there.
            EXPECT_EQ(indexed_marks(temporary), r.marks);
            EXPECT_TRUE(
                avi_test::probed_as(temporary, "rawvideo", frame_width, frame_height, int(r.marks.size())));
            EXPECT_NE(said.find("is completed"), std::string::npos) << said;
        } else if (r.outcome == recovery_outcome::removed) {
            EXPECT_FALSE(fs::exists(temporary));
        } else {
            EXPECT_FALSE(fs::exists(temporary));
            const fs::path aside = only_aside_file();
            std::string expected = result.aside;
            // result.aside is built with backslashes; turning them into slashes lets it be
            // compared with the path found by directory iteration.
            std::replace(expected.begin(), expected.end(), '\\', '/');
            EXPECT_EQ(aside.string(), expected);
            EXPECT_EQ(checksum_of(aside), before) << "a file set aside keeps every byte";
            EXPECT_NE(said.find("cannot be recovered"), std::string::npos) << said;
        }
        // Holds for every outcome: a recovered clip is unnamed, and files set aside carry the
        // ~unrecovered_ name.
        EXPECT_TRUE(listed_names().empty()) << "nothing is listed before the clip is named";
    }
}

// A clip with an identity but no frame is always removed. Its thumbnail goes with it only when the
// thumbnail under its name matches its own and no video owns that name.
TEST_F(ClipRecovery, AClipThatEndedBeforeItsFirstFrameGoesWithItsOwnThumbnailOnly) {
    const std::string name = "20240517_140309";
    const bytes own_thumbnail = tvx::test::thumbnail_of(record_of(72));
    struct row {
        const char* what;
        std::function<void()> store;
        bool thumbnail_stays;
    };
    const std::vector<row> rows = {
        {"its own thumbnail",
         [&] { tvx::test::write_bytes(tvx::test::thumbnail_path(name + ".jpg"), own_thumbnail); }, false},
        {"another clip's thumbnail under its name",
         [&] {
             tvx::test::write_bytes(tvx::test::thumbnail_path(name + ".jpg"),
                                    tvx::test::thumbnail_of(record_of(95)));
         },
         true},
        {"a clip of the store under its name with a thumbnail like its own",
         [&] {
             tvx::test::put_video(name);
             tvx::test::write_bytes(tvx::test::thumbnail_path(name + ".jpg"), own_thumbnail);
         },
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all("clips");
        make_clip_folders();
        r.store();
        // The identity is written but no frame, which is the state of a clip that ended before its
        // first frame.
        record_temporary({}, identity_of(name));
        EXPECT_EQ(recover_temporary_clip().outcome, recovery_outcome::removed);
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(fs::exists(tvx::test::thumbnail_path(name + ".jpg")), r.thumbnail_stays);
    }
}

// A real process is killed by SIGXFSZ in the middle of store_thumbnail, so the partial file it
// leaves is the one that recovery must remove.
TEST_F(ClipRecovery, APartialThumbnailOfAProgramKilledWhileItWroteItIsRemoved) {
    // A program killed in the middle of a thumbnail's write: here by the file size limit's signal.
    bytes thumbnail = tvx::test::thumbnail_of(record_of(72));
    // 4000 zero bytes inserted near the start push the thumbnail past the 1000-byte limit, so the
    // child is killed before the write ends.
    thumbnail.insert(thumbnail.begin() + 2, 4000, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The default action for SIGXFSZ ends the child once it writes past RLIMIT_FSIZE. The
        // parent's own settings stay untouched, because the limit and the signal are changed only
        // after fork.
        rlimit small{1000, 1000};
        std::signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &small);
        store_thumbnail("20240517_140309", thumbnail);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(tvx::test::child_ended(child, status)) << "the program never ended";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program was not killed while it wrote";
    ASSERT_FALSE(fs::is_empty("clips/thumbnail")) << "no partial thumbnail was left";
    // A partial name made by partial_name for this program. Recovery must leave it alone, since
    // its owner is still running.
    const std::string running = tvx::win32::native_path(
        std::string(thumbnail_folder) + "\\" + tvx::win32::partial_name("~", "20240517_150000", ".part"));
    tvx::test::write_bytes(running, thumbnail); // this program's own, being written

    recover_temporary_clip();
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator("clips/thumbnail"))
        left.push_back(entry.path());
    // Only this program's own partial file remains; the killed child's is gone.
    EXPECT_EQ(left, std::vector<fs::path>{fs::path(running)});
}

TEST_F(ClipRecovery, PartialPhotosAndThumbnailsAreRemovedAtStartOnlyWhenTheirProgramNoLongerRuns) {
    make_clip_folders();
    // Names a partial file the way a program with a process id that no longer exists would have
    // named it.
    const std::string dead = "~" + std::to_string(tvx::test::dead_pid()) + "-";
    const bytes content(100, 0xD8);
    for (const char* folder : {thumbnail_folder, photo_folder}) {
        SCOPED_TRACE(folder);
        const std::string in = std::string(folder) + "\\";
        const std::string stale = tvx::win32::native_path(in + dead + "20240517_140309.jpg.part");
        // partial_path names the partial file of this running program, which recovery must keep.
        const std::string running = tvx::win32::native_path(partial_path(in + "20240517_150000.jpg"));
        const std::string finished = tvx::win32::native_path(in + "20240517_150000.jpg");
        for (const std::string& file : {stale, running, finished})
            tvx::test::write_bytes(file, content);

        recover_temporary_clip();
        EXPECT_FALSE(fs::exists(stale)) << "a killed program's partial file stays";
        EXPECT_TRUE(fs::exists(running)) << "the partial file of a running program went";
        EXPECT_TRUE(fs::exists(finished));
    }
}

// Recovery chooses the name, name_clip then moves the clip there, and every file the store held
// beforehand must come out unchanged.
TEST_F(ClipRecovery, ARecoveredClipTakesItsOwnNameAndLeavesEveryClipOfTheStoreListed) {
    const std::string own = "20240517_140309", other = "20240517_150000";
    const bytes own_thumbnail = tvx::test::thumbnail_of(record_of(72));
    const bytes other_thumbnail = tvx::test::thumbnail_of(tvx::test::record_at(0x01DAA86B00000000ull, 95));
    struct row {
        const char* what;
        std::function<void()> store; // what the store holds besides the temporary file
        std::string name;            // the name the clip is to take
        bool thumbnail_written;
        std::vector<std::string> listed; // once named, in name order
    };
    const std::vector<row> rows = {
        {"a newer thumbnail of another clip without its video",
         [&] { tvx::test::write_bytes(tvx::test::thumbnail_path(other + ".jpg"), other_thumbnail); },
         own,
         false,
         {own}},
        {"the clip's own thumbnail, written at its first frame",
         [&] { tvx::test::write_bytes(tvx::test::thumbnail_path(own + ".jpg"), own_thumbnail); },
         own,
         true,
         {own}},
        {"another clip's thumbnail under the clip's name",
         [&] { tvx::test::write_bytes(tvx::test::thumbnail_path(own + ".jpg"), other_thumbnail); },
         own + "_2",
         false,
         {own + "_2"}},
        {"a clip of the store under the clip's name, with a thumbnail like the clip's own",
         [&] {
             tvx::test::put_video(own);
             tvx::test::write_bytes(tvx::test::thumbnail_path(own + ".jpg"), own_thumbnail);
         },
         own + "_2",
         false,
         {own, own + "_2"}},
        {"a clip of the store under the clip's name",
         [&] {
             tvx::test::put_video(own);
             tvx::test::write_bytes(tvx::test::thumbnail_path(own + ".jpg"), other_thumbnail);
         },
         own + "_2",
         false,
         {own, own + "_2"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all("clips");
        make_clip_folders();
        r.store();
        // A snapshot of every file in the store before the temporary file exists, checked byte for
        // byte at the end.
        std::vector<std::pair<fs::path, bytes>> stored;
        for (const auto& entry : fs::recursive_directory_iterator("clips"))
            if (entry.is_regular_file()) stored.emplace_back(entry.path(), read_all(entry.path()));
        // Two frames under the identity of `own`, so every row recovers the same clip and only the
        // store around it differs.
        record_temporary(first_positions(2), identity_of(own));
        recovery_result result = recover_temporary_clip();
        ASSERT_EQ(result.outcome, recovery_outcome::clip);
        EXPECT_EQ(result.clip.name, r.name);
        EXPECT_EQ(result.clip.thumbnail_written, r.thumbnail_written);
        // name_clip may change result.clip.name, so the name is checked both before and after it.
        ASSERT_EQ(name_clip(result.clip), naming_result::named);
        EXPECT_EQ(result.clip.name, r.name);
        std::vector<std::string> listed = listed_names();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, r.listed);
        EXPECT_EQ(read_all(tvx::test::thumbnail_path(r.name + ".jpg")), own_thumbnail);
        EXPECT_EQ(indexed_marks(video_file(r.name)), marks_of(2));
        for (const auto& [path, content] : stored)
            EXPECT_EQ(read_all(path), content) << path << " of the store is left as it was";
    }
}

TEST_F(ClipRecovery, AClipPastOneRiffTornInItsLastSegmentKeepsEveryWholeFrame) {
    // Segments of a few frames each, as a clip past 1 GiB has them.
    tvx::vfw::set_avi_size_limit(tvx::vfw::movi_list_offset + 5 * (frame_bytes + 8) + 4096);
    bytes file = record_temporary(first_positions(14), identity_of("20240517_140309"));
    tvx::vfw::set_avi_size_limit(0);
    // Cutting 10 bytes tears only the last frame's data, which leaves 13 whole frames.
    file.resize(file.size() - 10); // the last frame torn
    tvx::test::write_bytes(temporary, file);

    const temporary_clip_layout layout = read_temporary_clip(temporary);
    ASSERT_GE(layout.segments.size(), 3u);
    EXPECT_EQ(layout.end, temporary_clip_layout::ending::torn);
    EXPECT_EQ(layout.frames(), 13u);
    ASSERT_EQ(recover_temporary_clip().outcome, recovery_outcome::clip);
    const avi_test::clip c = avi_test::parse(temporary);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.dmlh_frames, 13u);
    EXPECT_EQ(c.strh.dwLength, 13u);
    // A clip past one RIFF is read through its OpenDML index, so the frames are checked there
    // rather than in idx1.
    ASSERT_EQ(c.odml.size(), 13u);
    for (std::size_t i = 0; i < c.odml.size(); ++i)
        EXPECT_EQ(int(c.odml[i].data.at(0)), frame_mark(int(i))) << i;
    EXPECT_TRUE(avi_test::probed_as(temporary, "rawvideo", frame_width, frame_height, 13));
}

TEST_F(ClipRecovery, ARoomInTheHeadersWhoseSizeRunsPastItsListIsCompletedWithinIt) {
    // A bit flipped in the size of the super index's room: written by that size, the index would run
    // over the headers behind it and the frames.
    struct row {
        const char* what;
        DWORD riff_limit; // 0: one RIFF
        int frames;
    };
    const row rows[] = {
        {"a clip in one RIFF", 0, 3},
        {"a clip past one RIFF", DWORD(tvx::vfw::movi_list_offset + 5 * (frame_bytes + 8) + 4096), 12},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all("clips");
        make_clip_folders();
        tvx::vfw::set_avi_size_limit(r.riff_limit);
        bytes file = record_temporary(first_positions(DWORD(r.frames)), identity_of("20240517_140309"));
        tvx::vfw::set_avi_size_limit(0);
        // The header chunk right behind strf is taken as the super index's room. Its offset is
        // strf's data start plus strf's size.
        const std::size_t strf = std::search(file.begin(), file.end(), "strf", "strf" + 4) - file.begin();
        const std::size_t room = strf + 8 + get32(file, strf + 4);
        // The room's 8-byte header must lie inside the file before its size is read or changed.
        ASSERT_LT(room + 8, file.size());
        const DWORD room_size = get32(file, room + 4);
        // Setting one bit makes the room's size run past its list.
        put32(file, room + 4, room_size | 0x4000);
        tvx::test::write_bytes(temporary, file);

        ASSERT_EQ(recover_temporary_clip().outcome, recovery_outcome::clip);
        const bytes repaired = read_all(temporary);
        EXPECT_EQ(get32(repaired, room + 4), room_size) << "the room keeps the size its list gives it";
        const avi_test::clip c = avi_test::parse(temporary);
        ASSERT_EQ(c.error, "");
        std::vector<int> marks;
        // Frames of a single RIFF are found through idx1; frames past one RIFF are found through
        // the OpenDML index.
        for (const avi_test::sample& s : r.riff_limit ? c.odml : c.indexed)
            marks.push_back(int(s.data.at(0)));
        EXPECT_EQ(marks, marks_of(r.frames));
        EXPECT_TRUE(avi_test::probed_as(temporary, "rawvideo", frame_width, frame_height, r.frames));
    }
}

TEST_F(ClipRecovery, ReadingTheSameFileTwiceGivesTheSameLayoutAndChangesNothing) {
    bytes file = record_temporary(first_positions(3), identity_of("20240517_140309"));
    // Reading twice must give the same layout, and the bytes read back afterwards must equal those
    // written, so reading changes nothing.
    const temporary_clip_layout first = read_temporary_clip(temporary);
    const temporary_clip_layout second = read_temporary_clip(temporary);
    EXPECT_EQ(read_all(temporary), file);
    ASSERT_TRUE(first.identity);
    EXPECT_EQ(first.identity->name, "20240517_140309");
    EXPECT_EQ(first.identity->record.speed1, 72);
    EXPECT_EQ(first.chunks.size(), second.chunks.size());
    EXPECT_EQ(first.end, temporary_clip_layout::ending::whole);
    // Repairing twice gives the same complete file.
    ASSERT_EQ(repair_temporary_clip(temporary, first), repair_result::completed);
    const bytes repaired = read_all(temporary);
    // A second repair of the already repaired file gives exactly the same bytes.
    ASSERT_EQ(repair_temporary_clip(temporary, read_temporary_clip(temporary)), repair_result::completed);
    EXPECT_EQ(read_all(temporary), repaired);
}

TEST_F(ClipRecovery, NamingAFinishedClipMovesItToAFreeNameWithItsThumbnail) {
    const std::string name = "20240517_140309";
    const bytes thumbnail = tvx::test::thumbnail_of(record_of(72));
    struct row {
        const char* what;
        std::function<void()> store;
        naming_result result;
        std::string name;
    };
    const std::vector<row> rows = {
        {"a free name", [] {}, naming_result::named, name},
        {"its name taken by a video while it ran", [&] { tvx::test::put_video(name); }, naming_result::named,
         name + "_2"},
        {"its name and the next one taken",
         [&] {
             tvx::test::put_video(name);
             tvx::test::put_clip(name + "_2", record_of(50));
         },
         naming_result::named, name + "_3"},
        {"every name taken by links to nowhere",
         [&] {
             // Dangling symlinks take every name from the bare name up to _max_name_suffix, so no
             // free name is left.
             fs::create_symlink("nowhere", video_file(name));
             for (int n = 2; n <= max_name_suffix; ++n)
                 fs::create_symlink("nowhere", "clips/" + name + "_" + std::to_string(n) + ".avi");
         },
         naming_result::blocked, name},
        {"its file gone with its folder",
         [] {
             // The clip folder becomes a dangling symlink, so the temporary file has no folder
             // left.
             fs::remove_all("clips");
             fs::create_symlink("nowhere", "clips");
         },
         naming_result::gone, name},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all("clips");
        make_clip_folders();
        // A closed clip with no identity; naming relies only on the finished_clip passed in.
        record_temporary(first_positions(1), {}, true);
        r.store();
        // thumbnail_written starts false; name_clip sets it according to what it stores.
        finished_clip clip{name, thumbnail, false};
        EXPECT_EQ(name_clip(clip), r.result);
        EXPECT_EQ(clip.name, r.name);
        if (r.result == naming_result::named) {
            EXPECT_FALSE(fs::exists(temporary));
            EXPECT_EQ(indexed_marks(video_file(r.name)), marks_of(1));
            EXPECT_EQ(read_all(tvx::test::thumbnail_path(r.name + ".jpg")), thumbnail);
            if (r.name != name) {
                EXPECT_FALSE(fs::exists(tvx::test::thumbnail_path(name + ".jpg")))
                    << "the thumbnail moved with the clip";
            }
        } else if (r.result == naming_result::blocked) {
            EXPECT_TRUE(fs::exists(temporary)) << "the clip stays until a name frees";
            // When blocked, the thumbnail is stored even though the clip keeps its temporary name.
            EXPECT_TRUE(clip.thumbnail_written);
        } else {
            EXPECT_FALSE(clip.thumbnail_written) << "no thumbnail without its video";
        }
    }
}

TEST_F(ClipRecovery, AThumbnailTheDiskRefusesLeavesNoFileBehind) {
    // The current limit and the signal's action are saved so both can be restored before any
    // assertion can leave the test early.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process, so store_thumbnail sees the failure.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100; // less than the thumbnail
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bytes thumbnail = tvx::test::thumbnail_of(record_of(72));
    // 200 zero bytes inserted near the start keep the thumbnail larger than the 100-byte limit.
    thumbnail.insert(thumbnail.begin() + 2, 200, 0);
    const bool stored = store_thumbnail("20240517_140309", thumbnail);
    // The limit is restored before the checks, so the second store_thumbnail call below can write
    // the whole file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(fs::is_empty("clips/thumbnail")) << "neither the thumbnail nor the part of it";
    ASSERT_EQ(reports.texts_of("framecap_t").size(), 1u);
    // Once the disk accepts the file again, the same name can be stored, with no leftover from the
    // failed attempt.
    EXPECT_TRUE(store_thumbnail("20240517_140309", thumbnail));
    EXPECT_EQ(read_all(tvx::test::thumbnail_path("20240517_140309.jpg")), thumbnail);
}

TEST(ClipIdentity, OnlyAWholeSoundIdentityIsRead) {
    const bytes thumbnail = tvx::test::thumbnail_of(record_of(72));
    const bytes good = make_clip_identity("20240517_140309", thumbnail);
    ASSERT_FALSE(good.empty());
    struct row {
        const char* what;
        std::function<bytes()> data;
        bool read;
    };
    // Returns a copy of the valid identity with one byte set, so each row damages exactly one
    // place.
    auto changed = [&](std::size_t at, BYTE value) {
        bytes b = good;
        b.at(at) = value;
        return b;
    };
    const std::vector<row> rows = {
        {"as made", [&] { return good; }, true},
        {"with padding behind it",
         [&] {
             bytes b = good;
             b.push_back(0);
             return b;
         },
         true},
        {"another magic", [&] { return changed(0, 'X'); }, false},
        {"a changed name", [&] { return changed(8 + 3, '9'); }, false},
        {"a changed thumbnail byte", [&] { return changed(identity_header_size, 0); }, false},
        {"a changed CRC", [&] { return changed(44, BYTE(good[44] ^ 1)); }, false},
        {"cut short", [&] { return bytes(good.begin(), good.end() - 1); }, false},
        {"a thumbnail size past the data", [&] { return changed(42, 0x7F); }, false},
        {"header only", [&] { return bytes(good.begin(), good.begin() + identity_header_size); }, false},
        {"nothing", [] { return bytes(); }, false},
    };
    for (const row& r : rows) {
        const bytes data = r.data();
        // Data is passed as a pointer and a size, so the "nothing" row gives a null or empty
        // buffer of size 0.
        const auto identity = parse_clip_identity(data.data(), data.size());
        EXPECT_EQ(identity.has_value(), r.read) << r.what;
        if (identity) {
            EXPECT_EQ(identity->name, "20240517_140309") << r.what;
            EXPECT_EQ(identity->thumbnail_file, thumbnail) << r.what;
            EXPECT_EQ(identity->record.speed1, 72) << r.what;
        }
    }
    // Names that could lead anywhere but into the store, or a thumbnail without its trailer, make none.
    for (const char* name : {"../../etc/passwd", "20240517_140309/x", "20240517_14030", "20240517-140309",
                             "20240517_140309_", "20240517_140309_1234567890", ""})
        EXPECT_TRUE(make_clip_identity(name, thumbnail).empty()) << name;
    // A thumbnail without a trailer makes no identity, even when its name is valid.
    EXPECT_TRUE(make_clip_identity("20240517_140309", tvx::test::jpeg_stub()).empty());
    // A numeric suffix after the name is accepted, while the trailing "_" and the overlong suffix
    // above are not.
    EXPECT_FALSE(make_clip_identity("20240517_140309_12", thumbnail).empty());
}

} // namespace
