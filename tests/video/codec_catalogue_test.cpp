// The codec object's catalogue, its opens and closes, the codec-state file and the dialogs.

#include "codec_fixture.h"

#include "platform/vfw/codec_dib.h"
#include "platform/vfw/codec_mjpg.h"

#include <algorithm>
#include <fstream>

namespace {

using namespace kolbrin_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Four distinct handler codes, so that each fake codec registers under its own entry.
constexpr DWORD FAKA = MAKEFOURCC('F', 'K', 'A', 'A');
constexpr DWORD FAKB = MAKEFOURCC('F', 'K', 'B', 'B');
constexpr DWORD FAKC = MAKEFOURCC('F', 'K', 'C', 'C');
constexpr DWORD FAKD = MAKEFOURCC('F', 'K', 'D', 'D');

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// A file that cannot be opened yields an empty vector.
std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement, before the test reads or
// uses the file.
void write_bytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The catalogue keeps three codecs: the two built-ins followed by the fake that answers its query.
// The codec that refuses the query, the one whose driver file does not exist and the one with no
// query mode are all left out.
TEST_F(CodecTest, CatalogueListsOnlyCodecsThatTakeTheFormatAndLiveInARealFile) {
    fake_codec usable(FAKA, u"Usable codec");
    fake_codec refusing(FAKB, u"Refusing codec");
    refusing.script.refuse_query = true;
    fake_codec missing_file(FAKC, u"Codec without its file", {.driver = "/nonexistent/codec.so"});
    fake_codec no_query(FAKD, u"Codec without a query mode", {.opens_for_query = false});
    codec->UpdateCodecList();
    fs::create_directories(dir / "elsewhere");
    // Moving the current directory after the update shows that the built-in codecs' file is
    // located independently of it.
    fs::current_path(dir / "elsewhere"); // the built-in codecs' file is found from any directory

    EXPECT_THAT(names(), ElementsAre("Full Frames (Uncompressed)", "Motion JPEG", "Usable codec"));
    for (fake_codec* c : {&usable, &refusing, &missing_file})
        EXPECT_EQ(c->script.opened, c->script.closed) << "every query instance is closed";
    EXPECT_EQ(usable.script.query_opens, 1);

    // A second object shares the catalogue already built. Its GetNextCodecName gives null until
    // GetFirstCodecName has started the walk, and only an explicit UpdateCodecList queries the
    // codecs again.
    VIDEOCOMPRESS* second = VIDEOCOMPRESS::create();
    EXPECT_EQ(second->GetNextCodecName(), nullptr) << "no name before the first";
    EXPECT_STREQ(second->GetFirstCodecName(), "Full Frames (Uncompressed)");
    second->release();
    EXPECT_EQ(usable.script.query_opens, 1) << "a second object must not query the codecs again";
    codec->UpdateCodecList();
    EXPECT_EQ(usable.script.query_opens, 2);
}

TEST_F(CodecTest, NoUsableCodecGivesNoNameAtAll) {
    ASSERT_TRUE(tvx::vfw::remove_codec(ICTYPE_VIDEO, tvx::vfw::FOURCC_DIB));
    ASSERT_TRUE(tvx::vfw::remove_codec(ICTYPE_VIDEO, tvx::vfw::FOURCC_MJPG));
    fake_codec refusing(FAKB, u"Refusing codec");
    refusing.script.refuse_query = true;
    codec->UpdateCodecList();
    EXPECT_EQ(codec->GetFirstCodecName(), nullptr);
    EXPECT_FALSE(codec->open(0, 640, 480, 24));
    tvx::vfw::install_codec(tvx::vfw::dib_codec_class());
    tvx::vfw::install_codec(tvx::vfw::mjpg_codec_class());
}

// Each open writes its own exact sequence of lines. "codec param file : " is empty and the
// settings load reports -1 because no state file is set, and get_codecdata agrees with whether the
// open succeeded.
TEST_F(CodecTest, EachOpenWritesOneEntryLineAndRefusesWhatItCannotOpen) {
    codec->UpdateCodecList();
    const int mjpg = position_of("Motion JPEG");
    ASSERT_GE(mjpg, 0);
    // A 16-bit, 640 x 480 BI_RGB header for the open by index and header.
    BITMAPINFOHEADER sixteen{sizeof(BITMAPINFOHEADER), 640, 480, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    struct open_case {
        const char* what;
        std::function<bool()> open;
        bool opened;
        std::vector<std::string> log;
    } cases[] = {
        {"by position",
         [&] { return codec->open(mjpg, 640, 480, 24); },
         true,
         {"open videocodec by index: frame:640x480x24", "bihInput->biSize = 40",
          "codec param file : ", "load codec settings : -1", "codec.compress started: used:Motion JPEG"}},
        {"by position, 16 bits",
         [&] { return codec->open(mjpg, 640, 480, 16); },
         false,
         {"open videocodec by index: frame:640x480x16",
          "invalid frame format: bitmap must be 24 or 32bit per pixel"}},
        {"by position -1",
         [&] { return codec->open(-1, 640, 480, 24); },
         false,
         {"open videocodec by index: frame:640x480x24", "invalid codec index"}},
        {"by name in other letters",
         [&] { return codec->open("MOTION jpeg", 320, 240, 32); },
         true,
         {"open videocodec 'MOTION jpeg' frame:320x240x32", "bihInput->biSize = 40",
          "codec param file : ", "load codec settings : -1", "codec.compress started: used:Motion JPEG"}},
        {"by an unknown name",
         [&] { return codec->open("XviD", 320, 240, 24); },
         false,
         {"open videocodec 'XviD' frame:320x240x24", "compatible videocodec not found"}},
        {"by a null name",
         [&] { return codec->open(static_cast<const char*>(nullptr), 320, 240, 24); },
         false,
         {"open videocodec 'any' frame:320x240x24", "compatible videocodec not found"}},
        {"with a format of 16 bits",
         [&] { return codec->open(1, &sixteen); },
         false,
         {"open videocodec by index*bih: frame:640x480x16",
          "invalid frame format: bitmap must be 24 or 32 bit per pixel"}},
    };
    // close and a bare new_log() after each case keep one case's lines and open codec out of the
    // next.
    for (const auto& c : cases) {
        EXPECT_EQ(c.open(), c.opened) << c.what;
        ICINFO info{};
        EXPECT_EQ(codec->get_codecdata(&info), c.opened) << c.what;
        EXPECT_EQ(new_log(), c.log) << c.what;
        codec->close();
        new_log();
    }
}

// Rows are padded to whole 32-bit words: 33 pixels at 3 bytes give 99 bytes, padded to 100, times
// 17 rows gives 1700. Only the compressed format is filled, since no decoder was started, and
// close clears it again.
TEST_F(CodecTest, OpenFillsTheFormatsWithPaddedRows) {
    codec->UpdateCodecList();
    ASSERT_TRUE(codec->open(position_of("Full Frames (Uncompressed)"), 33, 17, 24));
    EXPECT_EQ(codec->get_bihInput()->biSizeImage, 100u * 17) << "rows are whole 32-bit words";
    ASSERT_NE(codec->get_bihCompressed(), nullptr);
    EXPECT_EQ(codec->get_bihCompressed()->biWidth, 33);
    EXPECT_EQ(codec->get_bihDecompressed(), nullptr);
    ICINFO info{};
    ASSERT_TRUE(codec->get_codecdata(&info));
    EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
    EXPECT_EQ(info.fccHandler, tvx::vfw::FOURCC_DIB);
    codec->close();
    EXPECT_EQ(codec->get_bihCompressed(), nullptr);
    EXPECT_EQ(new_log().back(), "close codec: Full Frames (Uncompressed)");
}

// Filling info with 0xA5 shows that a closed object writes nothing into it; starting the decoder
// also fails, with one log line.
TEST_F(CodecTest, AClosedObjectLeavesTheCallersInfoAlone) {
    ICINFO info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_FALSE(codec->get_codecdata(&info));
    EXPECT_EQ(info.fccHandler, 0xA5A5A5A5u);
    EXPECT_FALSE(codec->start_decoder());
    EXPECT_THAT(new_log(), ElementsAre("open codec.decompress failed. codec is not opened"));
}

// Two ways a codec refuses to start. The fake is rebuilt and the catalogue updated on each pass,
// so the position found belongs to this pass's codec. In both cases the last log line carries the
// codec's answer, every instance opened is closed again, and the object ends with no format and no
// codec data.
TEST_F(CodecTest, ACodecThatRefusesToStartLeavesNothingOpenAndItsAnswerInTheLog) {
    struct refusal {
        const char* what;
        bool format, begin;
        const char* line;
    } refusals[] = {
        {"the compressed format", true, false, "get compressed frame format is failed... -7"},
        {"the start", false, true, "start codec.compress is failed... -2"},
    };
    for (const refusal& r : refusals) {
        fake_codec refusing(FAKA, u"Refusing to start");
        refusing.script.refuse_format = r.format;
        refusing.script.refuse_begin = r.begin;
        codec->UpdateCodecList();
        const int position = position_of("Refusing to start");
        ASSERT_GE(position, 0) << r.what;
        const int instances_before = refusing.script.opened;
        EXPECT_FALSE(codec->open(position, 64, 48, 24)) << r.what;
        EXPECT_EQ(new_log().back(), r.line) << r.what;
        EXPECT_GT(refusing.script.opened, instances_before) << r.what;
        EXPECT_EQ(refusing.script.opened, refusing.script.closed)
            << r.what << ": the failed open must close its instance";
        EXPECT_EQ(codec->get_bihCompressed(), nullptr) << r.what;
        ICINFO info{};
        EXPECT_FALSE(codec->get_codecdata(&info)) << r.what;
    }
}

// The fake's state is 8 bytes. Only a file of exactly 8 bytes is passed to the codec, and the log
// then reports 8. A missing file, or one of 7 or 9 bytes, leaves the codec untouched and logs -1.
TEST_F(CodecTest, AStateFileReachesTheCodecOnlyWhenItHoldsExactlyOneState) {
    fake_codec stateful(FAKA, u"Stateful codec"); // its state is 8 bytes
    codec->UpdateCodecList();
    const int position = position_of("Stateful codec");
    struct state_case {
        const char* what;
        std::vector<char> file; // empty: no file
        bool sent;
    } cases[] = {
        {"no file", {}, false},
        {"short", std::vector<char>(7, 's'), false},
        {"exact", std::vector<char>(8, 'e'), true},
        {"long", std::vector<char>(9, 'l'), false},
    };
    codec->SetCodecConfigFile("codec.state");
    for (const auto& c : cases) {
        // The file is removed each pass so that the "no file" case really has none; the recorded
        // states are cleared for the same reason.
        fs::remove(dir / "codec.state");
        if (!c.file.empty()) write_bytes(dir / "codec.state", c.file);
        stateful.script.states_set.clear();
        ASSERT_TRUE(codec->open(position, 64, 48, 24)) << c.what;
        auto log = new_log();
        EXPECT_TRUE(contains(log, "codec param file : codec.state")) << c.what;
        if (c.sent) {
            EXPECT_THAT(stateful.script.states_set, ElementsAre(c.file)) << c.what;
            EXPECT_TRUE(contains(log, "load codec settings : 8")) << c.what;
        } else {
            EXPECT_THAT(stateful.script.states_set, IsEmpty()) << c.what;
            EXPECT_TRUE(contains(log, "load codec settings : -1")) << c.what;
        }
    }
}

// Configuring a position other than the open codec's shows that codec's dialog on its own
// instance. The instance is given the state file's contents, the dialog's new state is written
// back to the file, the current directory changed by the dialog is restored, and the instance is
// closed.
TEST_F(CodecTest, ConfigureByPositionKeepsTheStateFileAndTheCurrentDirectory) {
    fake_codec first(FAKA, u"First codec");
    fake_codec second(FAKB, u"Second codec");
    int first_shown = 0;
    first.script.dialog = [&](std::vector<char>&) { ++first_shown; };
    fs::create_directories(dir / "moved");
    second.script.dialog = [&](std::vector<char>& state) {
        state.assign(8, 'n');
        fs::current_path(dir / "moved"); // as a careless dialog would
    };
    codec->UpdateCodecList();
    ASSERT_TRUE(codec->open(position_of("First codec"), 64, 48, 24));
    codec->SetCodecConfigFile("codec.state");
    write_bytes(dir / "codec.state", std::vector<char>(8, 'o'));

    // The first codec is open; the second one is asked for and must be the one configured.
    codec->configure(position_of("Second codec"));
    EXPECT_EQ(first_shown, 0);
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_THAT(second.script.states_set, ElementsAre(std::vector<char>(8, 'o')));
    EXPECT_EQ(file_bytes(dir / "codec.state"), std::vector<char>(8, 'n'));
    EXPECT_EQ(second.script.opened, second.script.closed);

    // Asking for the open codec's own position uses the open instance, which then gets the state
    // the second codec's dialog wrote.
    codec->configure(position_of("First codec"));
    EXPECT_EQ(first_shown, 1) << "the open codec itself when it is the one asked for";
    EXPECT_THAT(first.script.states_set, ElementsAre(std::vector<char>(8, 'n')));

    const int opened = second.script.opened;
    // -1 and 99 lie outside the catalogue, so no instance is opened for them.
    codec->configure(-1);
    codec->configure(99);
    EXPECT_EQ(second.script.opened, opened) << "a position outside the catalogue does nothing";
}

// configure() with nothing open shows nothing, while configure(position) shows the dialog even
// with nothing open. With no state file set, no state is sent and the directory ends up holding
// only the log file.
TEST_F(CodecTest, ConfigureWithoutStateFileTouchesNoFile) {
    fake_codec configurable(FAKA, u"Configurable codec");
    int shown = 0;
    configurable.script.dialog = [&](std::vector<char>&) { ++shown; };
    codec->UpdateCodecList();
    const int position = position_of("Configurable codec");
    codec->configure(); // nothing open
    EXPECT_EQ(shown, 0);
    codec->configure(position);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(codec->open(position, 64, 48, 24));
    codec->configure();
    EXPECT_EQ(shown, 2);
    EXPECT_THAT(configurable.script.states_set, IsEmpty());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path().filename().string());
    EXPECT_THAT(files, ElementsAre("Kolbrin.log"));
}

} // namespace
