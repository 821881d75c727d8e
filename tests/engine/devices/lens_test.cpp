// The lens controller against the simulated lens: presence, the exact frames, the commands, and
// replies that must be refused.

#include "engine/devices/lens.h"
#include "engine/devices/lens_frame.h"

#include "sim_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using tvx::test::registered;
using bytes = std::vector<BYTE>;

namespace {

// Builds a 19-byte frame: the head padded with zeros to 16 bytes, then 0x03 and the two CRC bytes,
// high byte first.
bytes frame(std::initializer_list<BYTE> head, BYTE crc_high, BYTE crc_low) {
    bytes f(head);
    f.resize(16, 0);
    f.insert(f.end(), {0x03, crc_high, crc_low});
    return f;
}

// The exact frames the controller must send, each with its CRC already worked out.
const bytes zoom_in_frame = frame({0x02, 0x21, 0x45, 0x00, 0x18, 0xB0}, 0x9C, 0x7E);
const bytes zoom_out_frame = frame({0x02, 0x21, 0x45, 0x00, 0x10, 0x00}, 0xEA, 0x23);
const bytes query_zoom_frame = frame({0x02, 0x31, 0x45, 0x00}, 0xB6, 0x10);
const bytes query_focus_frame = frame({0x02, 0x31, 0x45, 0x01}, 0x77, 0x10);
const bytes autofocus_frame = frame({0x02, 0x21, 0x45, 0x03}, 0x79, 0x1E);
const bytes focus_510_frame = frame({0x02, 0x21, 0x45, 0x01, 0x01, 0xFE}, 0xEC, 0xB5);
// The controller sends this byte after each reply it accepts.
const BYTE ack = 0x06;

bytes cat(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Wall time of fn in milliseconds, used to check that a command waits.
long long timed_ms(const std::function<void()>& fn) {
    const auto start = steady_clock::now();
    fn();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// The simulated lens stays registered for the whole test, so each ILens built in a test finds it.
class LensWithPeer : public ::testing::Test {
protected:
    registered<tvx::ftd2xx::simulated_lens> peer;
};

} // namespace

// The handshake leaves exactly these two bytes at the peer and sets the line to 9600 baud, 8 bits,
// no parity, one stop bit, with DTR raised and RTS low.
TEST_F(LensWithPeer, HandshakeMakesItPresentWithItsLine) {
    ILens lens;
    EXPECT_TRUE(lens.present);
    EXPECT_STREQ(lens.name(), "MINTRON");
    EXPECT_EQ(peer->received(), (bytes{0x05, 0x04}));
    const DCB line = peer->line();
    EXPECT_EQ(line.BaudRate, 9600u);
    EXPECT_EQ(line.ByteSize, 8);
    EXPECT_EQ(line.Parity, NOPARITY);
    EXPECT_EQ(line.StopBits, ONESTOPBIT);
    EXPECT_TRUE(peer->dtr());
    EXPECT_FALSE(peer->rts());
}

// Each case clears what the peer received, runs one command and compares every byte sent,
// including the ACK after each reply.
TEST_F(LensWithPeer, ConsoleCommandsSendTheExactFrames) {
    ILens lens;
    peer->set_focus(500);
    const struct {
        const char* what;
        std::function<void()> call;
        bytes sent;
    } cases[] = {
        {"zoom in", [&] { lens.zoom_in(); }, cat({zoom_in_frame, {ack}})},
        {"zoom out", [&] { lens.zoom_out(); }, cat({zoom_out_frame, {ack}})},
        {"autofocus", [&] { lens.autofocus(); }, cat({autofocus_frame, {ack}})},
        {"focus plus",
         [&] {
             // Resets the focus so that the set frame is for 500 + 10 = 510, whatever earlier
             // cases did.
             peer->set_focus(500);
             lens.focus_plus();
         },
         cat({query_focus_frame, {ack}, focus_510_frame, {ack}})},
    };
    for (const auto& c : cases) {
        peer->clear_received();
        c.call();
        EXPECT_EQ(peer->received(), c.sent) << c.what;
    }
    EXPECT_EQ(peer->focus(), 510);
    EXPECT_EQ(peer->autofocuses(), 1);
}

TEST_F(LensWithPeer, ZoomStopSetsTheReportedPositionAndFocusStepsBothWays) {
    ILens lens;
    peer->set_zoom(5000);
    peer->clear_received();
    lens.zoom_stop();
    const bytes sent = peer->received();
    // zoom_stop queries the zoom and then sends a second frame, and the zoom ends where it was.
    ASSERT_GE(sent.size(), 20u);
    EXPECT_EQ(bytes(sent.begin(), sent.begin() + 19), query_zoom_frame);
    EXPECT_EQ(peer->frames(), 2);
    EXPECT_EQ(peer->zoom(), 5000);

    peer->set_focus(500);
    lens.focus_minus();
    EXPECT_EQ(peer->focus(), 490);
    // The focus step stops at the end of the range instead of wrapping to the far end.
    peer->set_focus(4);
    lens.focus_minus();
    // 4 - 10 is held at 0, and 0xFFFA + 10 is held at 0xFFFF.
    EXPECT_EQ(peer->focus(), 0);
    peer->set_focus(0xFFFA);
    lens.focus_plus();
    EXPECT_EQ(peer->focus(), 0xFFFF);
}

// Command 8 sends nothing while no zoom is saved; command 9 saves the current zoom, and a later 8
// brings it back.
TEST_F(LensWithPeer, SavedZoomIsRestoredOnlyOnceSaved) {
    ILens lens;
    peer->clear_received();
    lens.command(8);
    EXPECT_TRUE(peer->received().empty());
    peer->set_zoom(5555);
    lens.command(9);
    peer->set_zoom(4096);
    lens.command(8);
    EXPECT_EQ(peer->zoom(), 5555);
}

// Numbers with no command send nothing, but still take at least 200 ms.
TEST_F(LensWithPeer, OtherCommandNumbersOnlyWait) {
    ILens lens;
    for (int n : {0, 10, -1}) {
        peer->clear_received();
        EXPECT_GE(timed_ms([&] { lens.command(n); }), 200) << n;
        EXPECT_TRUE(peer->received().empty()) << n;
    }
}

// For each fault the exchange stops after the query: no ACK and no set frame, so the focus stays
// at 500.
TEST_F(LensWithPeer, BadRepliesFailTheExchangeWithoutAnAck) {
    ILens lens;
    peer->set_focus(500);
    for (auto fault : {tvx::ftd2xx::peer_fault::bad_checksum, tvx::ftd2xx::peer_fault::garbage,
                       tvx::ftd2xx::peer_fault::silence}) {
        peer->set_fault(fault);
        peer->clear_received();
        lens.focus_plus();
        // Only the query went out: no ACK of the reply, no set frame.
        EXPECT_EQ(peer->received(), query_focus_frame) << int(fault);
        EXPECT_EQ(peer->focus(), 500);
    }
}

TEST_F(LensWithPeer, ALateReplyIsNotTakenForTheNextOne) {
    ILens lens;
    peer->set_focus(500);
    peer->set_reply_delay(milliseconds(600)); // longer than the exchange waits
    lens.focus_plus();
    EXPECT_EQ(peer->focus(), 500);
    peer->set_reply_delay(milliseconds(0));
    std::this_thread::sleep_for(milliseconds(700)); // the late reply is now waiting
    peer->set_zoom(6000);
    // The stale focus reply must be discarded before the zoom query's reply is read.
    lens.zoom_stop();
    EXPECT_EQ(peer->zoom(), 6000) << "the stale focus reply must not be read as the zoom";
}

// Without a lens every command still takes at least 200 ms.
TEST(LensWithoutPeer, IsAbsentAndCommandsOnlyWait) {
    ILens lens;
    EXPECT_FALSE(lens.present);
    for (int n : {1, 2, 3, 5, 6, 7})
        EXPECT_GE(timed_ms([&] { lens.command(n); }), 200) << n;
}

// An answer of 0x15 to the handshake leaves the lens absent; zoom_in then sends nothing, yet
// focus_plus still gets through to the peer.
TEST(LensWithoutPeer, WrongHandshakeAnswerLeavesItAbsentButTheLinkUsable) {
    registered<tvx::ftd2xx::simulated_lens> peer;
    peer->set_enq_answer(0x15);
    ILens lens;
    EXPECT_FALSE(lens.present);
    peer->clear_received();
    lens.zoom_in(); // no ends known: nothing is sent
    EXPECT_TRUE(peer->received().empty());
    peer->set_focus(500);
    lens.focus_plus();
    EXPECT_EQ(peer->focus(), 510);
}

TEST(LensFrame, CrcMatchesTheArcCheckValueAndGuardsReplies) {
    const auto table = tvx::devices::make_lens_crc_table();
    const char* check = "123456789";
    // 0xBB3D is the standard CRC-16/ARC check value for "123456789".
    EXPECT_EQ(tvx::devices::lens_crc(table, reinterpret_cast<const BYTE*>(check), 9), 0xBB3D);
    bytes reply = frame({0x02, 0xA0, 0x45, 0x01, 0x00, 0x00, 0x01, 0xF4}, 0x61, 0xFD);
    EXPECT_TRUE(tvx::devices::lens_reply_valid(table, reply.data()));
    // The value is read big-endian from bytes 6 and 7: 0x01F4 is 500.
    EXPECT_EQ(tvx::devices::lens_value(reply.data(), 6), 500);
    reply[0] = 0x55; // byte 0 is not checked
    EXPECT_TRUE(tvx::devices::lens_reply_valid(table, reply.data()));
    reply[1] = 0xA1;
    // A tag other than A0 is refused.
    EXPECT_FALSE(tvx::devices::lens_reply_valid(table, reply.data()));
    reply[1] = 0xA0;
    reply[7] = 0xF5;
    // Changing a data byte breaks the CRC, so the reply is refused.
    EXPECT_FALSE(tvx::devices::lens_reply_valid(table, reply.data()));
}
