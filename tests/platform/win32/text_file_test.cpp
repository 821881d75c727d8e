// Text-mode files: line ends, the end-of-file character and the line reads, against bytes written
// and read without the layer.

#include "platform/win32/errors.h"
#include "platform/win32/text_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tvx::win32 {
namespace {

using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

// Calls read in pieces of the given size until it returns 0 and joins what came. Pieces of 1 and 3
// bytes check that a CR LF split between two calls still becomes one line feed.
std::string read_all(text_file& f, std::size_t piece) {
    std::string text(piece, '\0'), out;
    while (const std::size_t got = f.read(text.data(), piece))
        out.append(text, 0, got);
    return out;
}

TEST(TextFile, ReadingJoinsCrLfStopsAtCtrlZAndKeepsLoneCarriageReturns) {
    temp_folder folder;
    // CR LF becomes LF, and a CR not followed by LF stays, even at the very end. In "\r\r\n" only
    // the last pair joins, and byte 0x1A ends the text even with bytes after it.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\n\r", "a\rb\n\r"},
        {"a\r\r\nb", "a\r\nb"},
        {"text\x1A"
         "after",
         "text"},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        write_bytes("f", bytes);
        for (std::size_t piece : {1, 3, 4096}) {
            auto f = text_file::open("f", text_file::mode::read);
            ASSERT_TRUE(f);
            EXPECT_EQ(read_all(*f, piece), text) << "piece " << piece;
            EXPECT_TRUE(f->eof());
        }
    }
}

TEST(TextFile, CrLfSplitAcrossTheInternalBufferIsStillOneLineEnd) {
    temp_folder folder;
    // Each length puts the CR or the LF on either side of a multiple of 65536 bytes. For example,
    // with 65535 bytes before it, the CR is the last of the first 65536 bytes and the LF is the
    // first of the next.
    for (std::size_t before : {65535, 65536, 131071}) {
        write_bytes("f", std::string(before, 'x') + "\r\ny");
        auto f = text_file::open("f", text_file::mode::read);
        ASSERT_TRUE(f);
        EXPECT_EQ(read_all(*f, 1000), std::string(before, 'x') + "\ny") << before;
    }
}

TEST(TextFile, LineReadsEndAfterTheLineFeedOrAtTheLimit) {
    temp_folder folder;
    write_bytes("f", "one\r\ntwo long\r\n");
    auto f = text_file::open("f", text_file::mode::read);
    ASSERT_TRUE(f);
    char buffer[8];
    // A line read stops after the LF, with CR LF already joined. With a limit of 4 it stops
    // mid-line, and the next read continues from there.
    EXPECT_EQ(std::string(buffer, f->read_line(buffer, 8)), "one\n");
    EXPECT_EQ(std::string(buffer, f->read_line(buffer, 4)), "two ");
    EXPECT_EQ(std::string(buffer, f->read_line(buffer, 8)), "long\n");
    // eof turns true only once a read finds nothing more, not when the last line feed is consumed.
    EXPECT_FALSE(f->eof());
    EXPECT_EQ(f->read_line(buffer, 8), 0u);
    EXPECT_TRUE(f->eof());
}

TEST(TextFile, WritingPutsOutCrLfAndNewFilesRefuseAnExistingName) {
    temp_folder folder;
    auto f = text_file::open("out", text_file::mode::write);
    ASSERT_TRUE(f);
    // Each LF is written as CR LF, so a CR already before an LF becomes CR CR LF.
    EXPECT_TRUE(f->write("a\nb\r\n"));
    EXPECT_TRUE(f->write(std::string(70000, 'z') + "\n"));
    EXPECT_TRUE(f->close());
    // close reports failure once the file is already closed.
    EXPECT_FALSE(f->close());
    EXPECT_EQ(read_bytes("out"), "a\r\nb\r\r\n" + std::string(70000, 'z') + "\r\n");

    // write_new refuses an existing name and sets ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(text_file::open("out", text_file::mode::write_new));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(text_file::open("missing", text_file::mode::read));
    // A folder and a FIFO are refused for reading, just like a missing file.
    EXPECT_FALSE(text_file::open(".", text_file::mode::read));
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    EXPECT_FALSE(text_file::open("fifo", text_file::mode::read));
    // mode::write on an existing file truncates it, as the empty read after close shows.
    auto again = text_file::open("out", text_file::mode::write);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->close());
    EXPECT_EQ(read_bytes("out"), "");
}

} // namespace
} // namespace tvx::win32
