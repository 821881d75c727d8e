/*
 * Tests how the capture object loads and saves the deinterlace filter's state file
 * "deinterlace.bin". With deinterlacing off, neither call touches the file. With it on, the filter
 * is chained between the capture pin and the smart tee, and frames still flow. A RecordingFilter,
 * registered under the deinterlace filter's friendly name before open, records what its
 * IPersistStream is handed. This lets the tests check that only the first 1000 bytes reach it,
 * that a fifo is not read, and that a failed save keeps the old file.
 */
#include "capture_fixture.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/guids.h"
#include "platform/vcl/graphics.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

using namespace kolbrin_test;
using tvx::dshow::TestSignalConfig;

// A file that cannot be opened yields an empty vector, because the stream gives no bytes.
std::vector<char> file_bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier contents of the file with exactly these bytes.
void write_file(const char* name, const std::vector<char>& bytes) {
    std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The platform filter's state: "DINT", version 1, method, field order.
std::vector<char> deinterlace_state(DWORD method, DWORD order) {
    // 16 bytes: the four-character tag, then three DWORDs in host byte order. For example, (2, 1)
    // gives "DINT", 1, 2, 1.
    std::vector<char> bytes(16);
    DWORD version = 1;
    std::memcpy(bytes.data(), "DINT", 4);
    std::memcpy(bytes.data() + 4, &version, 4);
    std::memcpy(bytes.data() + 8, &method, 4);
    std::memcpy(bytes.data() + 12, &order, 4);
    return bytes;
}

// A deinterlace filter that records what its stream persistence is handed.
struct recording_state {
    // The bytes of the last Load only; each Load clears it first.
    std::vector<char> loaded;
    int loads = 0;
    // When set, Save writes 10 bytes of saved_state and then returns E_FAIL.
    bool save_fails = false;
    // 1500 bytes, so a saved file is easy to tell from the 16-byte states above.
    std::vector<char> saved_state = std::vector<char>(1500, 'S');
};

// Its class id, own_guid(0x7001), is the one use_recording_filter registers, so the capture object
// creates this filter in place of the platform one.
class RecordingFilter : public tvx::dshow::WithInterfaces<tvx::dshow::BaseFilter, IPersistStream> {
public:
    explicit RecordingFilter(recording_state& state)
        : tvx::dshow::WithInterfaces<tvx::dshow::BaseFilter, IPersistStream>(tvx::dshow::own_guid(0x7001)),
          state_(state) {
        add_pin(PINDIR_INPUT, u"In", GUID_NULL, {});
        add_pin(PINDIR_OUTPUT, u"Out", GUID_NULL, {});
    }
    HRESULT GetClassID(CLSID* clsid) override { return BaseFilter::GetClassID(clsid); }
    HRESULT IsDirty() override { return S_FALSE; }
    // Reads in 256-byte chunks until Read fails or returns nothing, so loaded holds exactly what
    // the stream supplied.
    HRESULT Load(IStream* stream) override {
        ++state_.loads;
        state_.loaded.clear();
        char chunk[256];
        ULONG read = 0;
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0)
            state_.loaded.insert(state_.loaded.end(), chunk, chunk + read);
        return S_OK;
    }
    // The partial write on failure lets FailedSaveKeepsTheOldFile check that a failed save leaves
    // the existing file as it was.
    HRESULT Save(IStream* stream, BOOL) override {
        if (state_.save_fails) {
            stream->Write(state_.saved_state.data(), 10, nullptr); // a partial state
            return E_FAIL;
        }
        return stream->Write(state_.saved_state.data(), ULONG(state_.saved_state.size()), nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        size->QuadPart = state_.saved_state.size();
        return S_OK;
    }

private:
    // A reference into the fixture, so the test sees every call; the fixture must outlive the
    // filter.
    recording_state& state_;
};

class FilterState : public CaptureTest {
protected:
    // Must run before open, so that the deinterlace chain built there creates a RecordingFilter
    // sharing `recorded`.
    void use_recording_filter() {
        tvx::dshow::DeviceEntry entry;
        entry.friendly_name = u"Deinterlace Filter";
        entry.clsid = tvx::dshow::own_guid(0x7001);
        entry.create = [this](IBaseFilter** filter) {
            *filter = new RecordingFilter(recorded);
            return S_OK;
        };
        tvx::dshow::register_filter(entry);
        replaced = true;
    }
    // The entry is unregistered only if this test registered it, and only after the base teardown
    // has run.
    void TearDown() override {
        CaptureTest::TearDown();
        if (replaced) tvx::dshow::unregister_filter(u"Deinterlace Filter");
    }
    recording_state recorded;
    bool replaced = false;
};

// The file's bytes must match what was written, and no "*Deinterlace" filter may appear in the
// graph.
TEST_F(FilterState, DeinterlaceOffLeavesTheStateFileAlone) {
    write_file("deinterlace.bin", deinterlace_state(2, 1));
    add_device(TestSignalConfig{});
    ASSERT_TRUE(video->open(nullptr));
    EXPECT_FALSE(video->GetDeinterlaceMode());
    EXPECT_FALSE(video->SaveFilterConfig("deinterlace.bin"));
    EXPECT_FALSE(video->LoadFilterConfig("deinterlace.bin"));
    EXPECT_EQ(file_bytes("deinterlace.bin"), deinterlace_state(2, 1));
    for (const auto& name : filters_in_graph())
        EXPECT_NE(name, "*Deinterlace");
}

// A valid 16-byte state padded to 1500 bytes with 'x'. After the reload, the save writes back only
// the 16-byte state with method 2 and order 1, so the padding was not kept.
TEST_F(FilterState, ChainLoadsTheSavedStateAndFramesStillFlow) {
    std::vector<char> file = deinterlace_state(2, 1);
    file.resize(1500, 'x');
    write_file("deinterlace.bin", file);
    add_device(TestSignalConfig{});
    video->SetDeinterlaceMode(true);
    video->SwitchPreviewMode(true);
    ASSERT_TRUE(video->open(nullptr));
    video->set_videosize(640);
    EXPECT_TRUE(log_has_in_order({"open 'Deinterlace Filter'",
                                  "connecting: *capture_dev.Capture -> *Deinterlace.Input",
                                  "connecting: *Deinterlace.Output -> *smart_tee.Input"}));
    video->play();
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(640, 480);
    // Polls getFrame for up to 10 seconds until a frame is copied.
    bool got = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!got && std::chrono::steady_clock::now() < deadline)
        got = video->getFrame(&bitmap);
    EXPECT_TRUE(got);

    std::remove("deinterlace.bin");
    EXPECT_TRUE(video->LoadFilterConfig("deinterlace.bin")); // missing: defaults kept
    ASSERT_TRUE(video->SaveFilterConfig("deinterlace.bin"));
    EXPECT_EQ(file_bytes("deinterlace.bin"), deinterlace_state(2, 1));
}

TEST_F(FilterState, OnlyTheFirstThousandBytesReachTheFilter) {
    use_recording_filter();
    // Byte i is i * 7 cut to a char (byte 37 is 259, so 3), so a shifted or cut copy will not
    // match.
    std::vector<char> file(1500);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = char(i * 7);
    write_file("deinterlace.bin", file);
    add_device(TestSignalConfig{});
    video->SetDeinterlaceMode(true);
    ASSERT_TRUE(video->open(nullptr));
    // The load during open must hand the filter exactly the first 1000 of the 1500 bytes.
    ASSERT_GE(recorded.loads, 1);
    EXPECT_EQ(recorded.loaded, std::vector<char>(file.begin(), file.begin() + 1000));

    ASSERT_TRUE(video->SaveFilterConfig("deinterlace.bin"));
    EXPECT_EQ(file_bytes("deinterlace.bin"), recorded.saved_state);
}

TEST_F(FilterState, AFifoInPlaceOfTheStateFileIsNotWaitedOnAndIsReplacedByTheNextSave) {
    use_recording_filter();
    // A named pipe with no writer; the filter's Load must not be called, either at open or on an
    // explicit load.
    ASSERT_EQ(::mkfifo("deinterlace.bin", 0666), 0);
    add_device(TestSignalConfig{});
    video->SetDeinterlaceMode(true);
    ASSERT_TRUE(video->open(nullptr));
    EXPECT_EQ(recorded.loads, 0);
    EXPECT_TRUE(video->LoadFilterConfig("deinterlace.bin"));
    EXPECT_EQ(recorded.loads, 0);

    // Reading back the saved state shows that the save replaced the fifo with a regular file.
    ASSERT_TRUE(video->SaveFilterConfig("deinterlace.bin"));
    EXPECT_EQ(file_bytes("deinterlace.bin"), recorded.saved_state);
}

TEST_F(FilterState, FailedSaveKeepsTheOldFile) {
    use_recording_filter();
    write_file("deinterlace.bin", deinterlace_state(1, 0));
    add_device(TestSignalConfig{});
    video->SetDeinterlaceMode(true);
    ASSERT_TRUE(video->open(nullptr));
    // The file still holds the (1, 0) state written before open.
    recorded.save_fails = true;
    EXPECT_FALSE(video->SaveFilterConfig("deinterlace.bin"));
    EXPECT_EQ(file_bytes("deinterlace.bin"), deinterlace_state(1, 0));
    // A folder that does not exist also makes the save return false.
    EXPECT_FALSE(video->SaveFilterConfig("no-such-folder/deinterlace.bin"));
}

} // namespace
