// The simulated radars and lens answer their exchanges byte for byte, and their faults spoil
// exactly what they say.

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/simulated_lens.h"
#include "platform/ftd2xx/simulated_radar.h"

#include <gtest/gtest.h>

using namespace tvx::ftd2xx;
using bytes = std::vector<BYTE>;

namespace {

// An open link to one simulated device with short time-outs.
class peer_link {
public:
    // The device is registered before the open because FT_W32_CreateFile finds it by its
    // description; valid() is false if that lookup fails.
    explicit peer_link(std::shared_ptr<virtual_device> device) : device_(std::move(device)) {
        register_device(device_);
        handle_ = FT_W32_CreateFile(device_->description().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FT_OPEN_BY_DESCRIPTION, nullptr);
        // A read ends 20 ms after the last byte or 150 ms after it began, so a silent peer yields
        // an empty answer quickly.
        COMMTIMEOUTS t{20, 0, 150, 0, 0};
        FT_W32_SetCommTimeouts(handle_, &t);
    }
    ~peer_link() {
        FT_Close(handle_);
        unregister_device(device_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Writes the request and returns every byte that came back.
    bytes exchange(const bytes& request) {
        DWORD n = 0;
        FT_W32_WriteFile(handle_, request.data(), DWORD(request.size()), &n, nullptr);
        // 64 bytes is more than any reply here; the longest is the lens's 20. The count from the
        // read trims the buffer to what arrived, and it is empty on silence.
        bytes answer(64);
        FT_W32_ReadFile(handle_, answer.data(), DWORD(answer.size()), &n, nullptr);
        answer.resize(n);
        return answer;
    }

private:
    std::shared_ptr<virtual_device> device_;
    FT_HANDLE handle_;
};

// Builds a 19-byte lens request: 0x02, the command, 0x45, the function, the value high byte first
// at 4 and 5, zeros, 0x03 at 16, then the CRC of bytes 1 to 16, high byte first, at 17 and 18.
bytes lens_frame(BYTE command, BYTE function, WORD value) {
    bytes f(19, 0);
    f[0] = 0x02;
    f[1] = command;
    f[2] = 0x45;
    f[3] = function;
    f[4] = BYTE(value >> 8);
    f[5] = BYTE(value);
    f[16] = 0x03;
    const WORD crc = lens_crc16(&f[1], 16);
    f[17] = BYTE(crc >> 8);
    f[18] = BYTE(crc);
    return f;
}

} // namespace

TEST(SimulatedSorvan, AnswersItsExchanges) {
    auto radar = std::make_shared<simulated_sorvan>();
    peer_link l(radar);
    ASSERT_TRUE(l.valid());
    EXPECT_EQ(l.exchange({0x80}), bytes{0xA7});

    const auto block = radar->parameters();
    bytes expected(block.begin(), block.end());
    // The parameter reply's checksum starts at 0x24, adds every block byte and keeps only the low
    // byte.
    unsigned sum = 0x24;
    for (BYTE b : block)
        sum += b;
    expected.push_back(BYTE(sum));
    EXPECT_EQ(l.exchange({0x21, 0x03}), expected);

    // Command 4 with a new block: the radar keeps it and answers its checksum from 0x25.
    const bytes load = {0x21, 0x04, 0x5A, 0x13, 0x07, 0xC4, 0x06, 0x00, 0xDE, 0x02};
    // Worked: 0x25 + 0x5A + 0x13 + 0x07 + 0xC4 + 0x06 + 0xDE + 0x02 is 579, since the 0x00 adds
    // nothing, and its low byte 0x43 is the single byte expected back.
    EXPECT_EQ(l.exchange(load), bytes{BYTE(0x25 + 0x5A + 0x13 + 0x07 + 0xC4 + 0x06 + 0xDE + 0x02)});
    // The block bytes 06 00 become the mode flags 0x0006 and DE 02 the gain 0x02DE, low byte
    // first.
    EXPECT_EQ(radar->mode_flags(), 0x0006);
    EXPECT_EQ(radar->gain(), 0x02DE);
    EXPECT_EQ(radar->loads(), 1);

    radar->set_speeds({72, 15, 0});
    // The reply is 0x21, 0x00 and then the first two speeds; the third speed, 0, is not sent.
    EXPECT_EQ(l.exchange({0x21, 0x06}), (bytes{0x21, 0x00, 72, 15}));
}

TEST(SimulatedSorvan, FaultsSpoilTheReplies) {
    auto radar = std::make_shared<simulated_sorvan>();
    peer_link l(radar);
    radar->set_fault(peer_fault::garbage);
    // 0x58 is 0xA7 with every bit flipped.
    EXPECT_EQ(l.exchange({0x80}), bytes{0x58});
    radar->set_fault(peer_fault::bad_checksum);
    bytes answer = l.exchange({0x21, 0x03});
    // Eight block bytes plus the checksum byte.
    ASSERT_EQ(answer.size(), 9u);
    unsigned sum = 0x24;
    for (int i = 0; i < 8; ++i)
        sum += answer[i];
    EXPECT_NE(answer[8], BYTE(sum));
    // bad_checksum is still the active fault here.
    EXPECT_EQ(l.exchange({0x80}), bytes{0xA7}) << "a reply without checksum is not touched";
    radar->set_fault(peer_fault::silence);
    EXPECT_EQ(l.exchange({0x80}), bytes{});
    radar->set_fault(peer_fault::none);
    // One reply is swallowed and the exchange after it is answered again.
    radar->drop_replies(1);
    EXPECT_EQ(l.exchange({0x80}), bytes{});
    EXPECT_EQ(l.exchange({0x80}), bytes{0xA7});
}

TEST(SimulatedDravel, AcknowledgesSettingsAndSendsTaggedSpeeds) {
    auto radar = std::make_shared<simulated_dravel>();
    peer_link l(radar);
    // 0x35, 0x3A and 0x3C are read back below as mode, sensitivity and direction; 0x4C is only
    // echoed after 0xFD.
    EXPECT_EQ(l.exchange({0xFE, 0xA1}), bytes{0xFD});
    EXPECT_EQ(l.exchange({0xFE, 0x4C}), (bytes{0xFD, 0x4C}));
    EXPECT_EQ(l.exchange({0xFE, 0x35}), (bytes{0xFD, 0x35}));
    EXPECT_EQ(l.exchange({0xFE, 0x3A}), (bytes{0xFD, 0x3A}));
    EXPECT_EQ(l.exchange({0xFE, 0x3C}), (bytes{0xFD, 0x3C}));
    EXPECT_EQ(radar->mode(), 0x35);
    EXPECT_EQ(radar->sensitivity(), 0x3A);
    EXPECT_EQ(radar->direction(), 0x3C);

    radar->set_speeds({40, 250, 0});
    // The first speed, 40, appears as 0x28 after 0xF1, and the reply closes with 0xFE 0x50.
    EXPECT_EQ(l.exchange({0xFE, 0x3F}), (bytes{0xFD, 0x3F, 0xF1, 0x28, 0xF2, 0xEF, 0xF2, 0x0B, 0xFE, 0x50}));

    // Moving: the patrol speed leads, then a separator.
    EXPECT_EQ(l.exchange({0xFE, 0x36}), (bytes{0xFD, 0x36}));
    // After mode 0x36, the third speed, 55 (0x37), comes first after 0xF8, then 0xFE, then 75
    // (0x4B) after 0xF1.
    radar->set_speeds({75, 0, 55});
    EXPECT_EQ(l.exchange({0xFE, 0x3F}),
              (bytes{0xFD, 0x3F, 0xF8, 0x37, 0xFE, 0xF1, 0x4B, 0xF2, 0x00, 0xFE, 0x50}));
}

TEST(SimulatedLens, AnswersHandshakeAndFramesWithGoodCrc) {
    auto lens = std::make_shared<simulated_lens>();
    peer_link l(lens);
    // 0x05 is answered by 0x06 alone, and 0x04 gets no answer at all.
    EXPECT_EQ(l.exchange({0x05}), bytes{0x06});
    EXPECT_EQ(l.exchange({0x04}), bytes{});

    lens->set_focus(500);
    bytes reply = l.exchange(lens_frame(0x31, 1, 0));
    // One 0x06 byte followed by a 19-byte frame.
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply[0], 0x06);
    // The reply to a focus query at 500, as the lens sends it.
    const bytes expected = {0x02, 0xA0, 0x45, 0x01, 0, 0, 0x01, 0xF4, 0,   0,
                            0,    0,    0,    0,    0, 0, 0x03, 0x61, 0xFD};
    // Unlike the request layout, the reply frame carries 500 (0x01F4) at bytes 6 and 7 and has
    // 0xA0 as its command byte.
    EXPECT_EQ(bytes(reply.begin() + 1, reply.end()), expected);

    EXPECT_EQ(l.exchange(lens_frame(0x21, 0, 6320)).size(), 20u);
    EXPECT_EQ(lens->zoom(), 6320);

    bytes broken = lens_frame(0x21, 0, 100);
    // With one bit of the CRC's low byte flipped, the lens ignores the frame: there is no reply,
    // and the zoom keeps 6320.
    broken[18] ^= 1;
    EXPECT_EQ(l.exchange(broken), bytes{});
    EXPECT_EQ(lens->zoom(), 6320);
}

TEST(LensCrc16, MatchesTheArcCheckValue) {
    const char* check = "123456789";
    // The nine ASCII digits are the standard check string for CRC-16/ARC.
    EXPECT_EQ(lens_crc16(reinterpret_cast<const BYTE*>(check), 9), 0xBB3D);
}
