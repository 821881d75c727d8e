// The radar object's polling thread against the simulated radars. A test waits for what the radar
// did (requests it answered, openings, frames it was sent) or for the tick clock to pass, never for
// a fixed time; where only the pauses of the thread matter, the clock runs faster than real time.

#include "engine/devices/radar.h"

#include "platform/win32/ticks.h"
#include "sim_fixture.h"
#include "tests/report_capture.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using tvx::test::registered;
using tvx::test::wait_for;
using bytes = std::vector<BYTE>;

namespace {

bool ready(const IRadar& radar) {
    return radar.not_ready == 0;
}

bool shows(const IRadar& radar, int speed1, int speed2) {
    const tvx::devices::radar_reading shown = radar.reading.load();
    return radar.not_ready == 0 && shown.speed1 == speed1 && shown.speed2 == speed2;
}

bool shows_none(const IRadar& radar) {
    const tvx::devices::radar_reading shown = radar.reading.load();
    return shown.speed1 == 0 && shown.speed2 == 0;
}

// The index of `pattern` in `data` at or after `from`, or npos.
std::size_t find(const bytes& data, const bytes& pattern, std::size_t from = 0) {
    for (std::size_t i = from; i + pattern.size() <= data.size(); ++i)
        if (std::equal(pattern.begin(), pattern.end(), data.begin() + long(i))) return i;
    return std::string::npos;
}

// How many times `pattern` occurs in `data`.
int count(const bytes& data, const bytes& pattern) {
    int n = 0;
    for (std::size_t at = find(data, pattern); at != std::string::npos; at = find(data, pattern, at + 1))
        ++n;
    return n;
}

// Until the radar has sent `more` speed requests beyond those it had sent when this was called: the
// reply to every request but the last has been read by then, since the thread reads a reply before
// it asks again.
bool requests_answered(const tvx::ftd2xx::simulated_radar& radar, int more) {
    const int target = radar.speed_requests() + more;
    return wait_for([&] { return radar.speed_requests() >= target; });
}

// Until the tick clock has gone `ms` past now.
bool ticks_passed(ULONGLONG ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    return wait_for([&] { return GetTickCount64() >= end; });
}

// The thread's pauses (the cycle's, the reconnection's, the reply's 1500 ms) this many times faster.
constexpr unsigned fast_clock = 5;
// One reconnection attempt of a radar that does not answer: its pause and one cycle.
constexpr ULONGLONG reconnect_ms = tvx::devices::reconnect_pause_ms + 2 * tvx::devices::cycle_pause_ms;

class RadarThread : public ::testing::Test {
protected:
    void TearDown() override { tvx::win32::set_clock_rate(1); }
};

} // namespace

TEST_F(RadarThread, SorvanBecomesReadyAndItsSpeedsFollowThePeer) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_speeds({64, 12, 0});
    const auto start = steady_clock::now();
    IRadar radar;
    EXPECT_STREQ(radar.name(), "Sorvan");
    ASSERT_TRUE(wait_for([&] { return ready(radar); }));
    // The first cycle finds the link down, waits a second and connects: ready in about 1.1 s.
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 1000);
    ASSERT_TRUE(wait_for([&] { return shows(radar, 64, 12); }));
    sorvan->set_speeds({88, 0, 0});
    EXPECT_TRUE(wait_for([&] { return shows(radar, 88, 0); }));
    const DCB line = sorvan->line();
    EXPECT_EQ(line.BaudRate, 9600u);
    EXPECT_EQ(line.ByteSize, 8);
    EXPECT_EQ(line.Parity, NOPARITY);
    EXPECT_EQ(line.StopBits, ONESTOPBIT);
}

TEST_F(RadarThread, SorvanInitialisationSendsTheExactFrames) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    IRadar radar;
    radar.set_mobility(1);
    radar.set_direction(1);
    radar.set_sensitivity(-60);
    ASSERT_TRUE(wait_for([&] { return ready(radar) && sorvan->loads() >= 1; }));
    const bytes sent = sorvan->received();
    const auto block = sorvan->parameters();
    // Probe, block request, then the block with its flags (moving, same way; the radar's other flag
    // bits cleared) and the gain for -60 dB (33).
    const std::size_t probe = find(sent, {0x80});
    const std::size_t request = find(sent, {0x21, 0x03}, probe);
    const bytes load = {0x21, 0x04, block[0], block[1], block[2], block[3], 0x06, 0x00, 0x21, 0x00};
    ASSERT_NE(probe, std::string::npos);
    ASSERT_NE(request, std::string::npos);
    EXPECT_NE(find(sent, load, request), std::string::npos) << ::testing::PrintToString(sent);
    EXPECT_EQ(sorvan->mode_flags(), 0x0006);
    EXPECT_EQ(sorvan->gain(), 33);
    // Speed requests follow.
    EXPECT_TRUE(wait_for([&] { return find(sorvan->received(), {0x21, 0x06}) != std::string::npos; }));
}

TEST_F(RadarThread, SettingChangesReinitialiseOnlyWhenTheValueChanges) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    IRadar radar;
    ASSERT_TRUE(wait_for([&] { return ready(radar) && sorvan->loads() == 1; }));
    radar.set_sensitivity(-33); // the value it already has
    radar.set_mobility(0);
    radar.set_direction(0);
    EXPECT_EQ(radar.settings_changed, 0);

    radar.set_sensitivity(0);
    ASSERT_TRUE(wait_for([&] { return sorvan->loads() == 2 && ready(radar); }));
    EXPECT_EQ(sorvan->gain(), 32768);
    radar.set_mobility(1);
    ASSERT_TRUE(wait_for([&] { return sorvan->loads() == 3 && ready(radar); }));
    EXPECT_EQ(sorvan->mode_flags(), 0x0002);
    radar.set_direction(1);
    ASSERT_TRUE(wait_for([&] { return sorvan->loads() == 4 && ready(radar); }));
    EXPECT_EQ(sorvan->mode_flags(), 0x0006);
}

TEST_F(RadarThread, MovingSorvanBelowThirtyShowsNoSpeeds) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    IRadar radar;
    radar.set_mobility(1);
    sorvan->set_speeds({29, 90, 0});
    ASSERT_TRUE(wait_for([&] { return ready(radar) && sorvan->mode_flags() == 0x0002; }));
    ASSERT_TRUE(requests_answered(*sorvan.device, 2));
    EXPECT_TRUE(shows_none(radar));
    sorvan->set_speeds({30, 90, 0});
    EXPECT_TRUE(wait_for([&] { return shows(radar, 30, 90); }));
}

TEST_F(RadarThread, OneMissedReplyKeepsTheLinkAndASecondReconnects) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_speeds({50, 0, 0});
    IRadar radar;
    ASSERT_TRUE(wait_for([&] { return shows(radar, 50, 0); }));
    const int loads = sorvan->loads();

    sorvan->drop_replies(1);
    ASSERT_TRUE(wait_for([&] { return radar.failures == 1u; })) << "the reply's 1500 ms passed";
    ASSERT_TRUE(requests_answered(*sorvan.device, 2)) << "the polling goes on";
    EXPECT_EQ(sorvan->loads(), loads) << "one failure must not reconnect";
    EXPECT_EQ(radar.failures, 1u);
    EXPECT_TRUE(ready(radar));

    sorvan->drop_replies(1);
    ASSERT_TRUE(wait_for([&] { return sorvan->loads() == loads + 1 && ready(radar); }));
    EXPECT_EQ(radar.failures, 0u) << "a reconnection resets the count";
    sorvan->set_speeds({51, 0, 0});
    EXPECT_TRUE(wait_for([&] { return shows(radar, 51, 0); }));
}

TEST_F(RadarThread, AnOutageForMissedRepliesIsReportedOnceAndTheRadarsReturnOnce) {
    tvx::test::report_capture capture;
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_speeds({50, 0, 0});
    IRadar radar;
    ASSERT_TRUE(wait_for([&] { return shows(radar, 50, 0); }));
    const int loads = sorvan->loads();

    // Two missed replies close the link; once it is up again, the next two are missed as well and close it
    // again before any reply came: one outage still. The simulated radar counts the speed requests, so
    // the second pair follows the reconnection whenever the thread gets there.
    sorvan->miss_speed_replies(4);
    ASSERT_TRUE(wait_for([&] { return sorvan->loads() == loads + 2; })) << "the second closing reconnects";
    sorvan->set_speeds({51, 0, 0});
    ASSERT_TRUE(wait_for([&] { return shows(radar, 51, 0) && capture.texts_of("radar").size() >= 2; }));
    EXPECT_EQ(capture.texts_of("radar"),
              (std::vector<std::string>{
                  "the Sorvan radar missed 2 replies or requests: the link is closed and reconnected",
                  "the Sorvan radar answers again"}));
}

TEST_F(RadarThread, UnplugZeroesTheSpeedsAndReplugReconnects) {
    tvx::win32::set_clock_rate(fast_clock);
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_speeds({70, 20, 0});
    IRadar radar;
    ASSERT_TRUE(wait_for([&] { return shows(radar, 70, 20); }));
    sorvan->unplug();
    ASSERT_TRUE(wait_for([&] { return radar.not_ready == 1 && shows_none(radar); }));
    ASSERT_TRUE(ticks_passed(2 * reconnect_ms)) << "reconnections tried meanwhile";
    EXPECT_EQ(radar.not_ready, 1);
    EXPECT_TRUE(shows_none(radar));
    sorvan->replug();
    EXPECT_TRUE(wait_for([&] { return shows(radar, 70, 20); }));
}

TEST_F(RadarThread, FaultySorvanNeverBecomesReady) {
    const tvx::ftd2xx::peer_fault faults[] = {tvx::ftd2xx::peer_fault::silence,
                                              tvx::ftd2xx::peer_fault::garbage,
                                              tvx::ftd2xx::peer_fault::bad_checksum};
    tvx::win32::set_clock_rate(fast_clock);
    for (auto fault : faults) {
        registered<tvx::ftd2xx::simulated_sorvan> sorvan;
        sorvan->set_fault(fault);
        sorvan->set_speeds({90, 90, 0});
        IRadar radar;
        // Two probes: the first initialisation failed and the thread tried again.
        ASSERT_TRUE(wait_for([&] { return count(sorvan->received(), {0x80}) >= 2; })) << int(fault);
        EXPECT_EQ(radar.not_ready, 1) << int(fault);
        EXPECT_TRUE(shows_none(radar)) << int(fault);
        EXPECT_EQ(sorvan->speed_requests(), 0) << int(fault);
        // The thread keeps retrying; the link comes up once the radar behaves.
        sorvan->set_fault(tvx::ftd2xx::peer_fault::none);
        EXPECT_TRUE(wait_for([&] { return shows(radar, 90, 90); })) << int(fault);
    }
}

TEST_F(RadarThread, SlowSorvanWithinItsTimeoutsStillWorks) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_reply_delay(milliseconds(300));
    sorvan->set_speeds({61, 0, 0});
    IRadar radar;
    EXPECT_TRUE(wait_for([&] { return shows(radar, 61, 0); }));
}

TEST_F(RadarThread, DravelInitialisesWithItsSettingsAndReportsSpeeds) {
    registered<tvx::ftd2xx::simulated_dravel> dravel;
    dravel->set_speeds({72, 72, 0});
    IRadar radar;
    radar.set_type(tvx::config::radar_model::dravel);
    EXPECT_STREQ(radar.name(), "Dravel");
    // Stationary, equal speeds: the second reads 0.
    ASSERT_TRUE(wait_for([&] { return shows(radar, 72, 0); }));
    EXPECT_EQ(dravel->mode(), 0x35);
    EXPECT_EQ(dravel->sensitivity(), 0x3A) << "-33 is neither level 0 nor 1";
    EXPECT_EQ(dravel->direction(), 0x3C);
    const bytes sent = dravel->received();
    const std::size_t hello = find(sent, {0xFE, 0xA1});
    const std::size_t settings = find(sent, {0xFE, 0x4C, 0xFE, 0x35, 0xFE, 0x3A, 0xFE, 0x3C}, hello);
    ASSERT_NE(hello, std::string::npos) << ::testing::PrintToString(sent);
    ASSERT_NE(settings, std::string::npos) << ::testing::PrintToString(sent);
    EXPECT_NE(find(sent, {0xFE, 0x3F}, settings), std::string::npos) << ::testing::PrintToString(sent);

    const int inits = dravel->initialisations();
    radar.set_mobility(1);
    radar.set_sensitivity(1);
    radar.set_direction(1);
    dravel->set_speeds({95, 0, 62});
    ASSERT_TRUE(wait_for([&] { return dravel->initialisations() > inits && shows(radar, 62, 95); }));
    EXPECT_EQ(dravel->mode(), 0x36);
    EXPECT_EQ(dravel->sensitivity(), 0x39);
    EXPECT_EQ(dravel->direction(), 0x3D);
    EXPECT_EQ(radar.reading.load().patrol, 62);
}

TEST_F(RadarThread, DravelReplyWithoutAVehicleTagShowsNoStalePatrolSpeed) {
    registered<tvx::ftd2xx::simulated_dravel> dravel;
    IRadar radar;
    radar.set_type(tvx::config::radar_model::dravel);
    radar.set_mobility(1);
    dravel->set_speeds({95, 0, 62});
    ASSERT_TRUE(wait_for([&] { return shows(radar, 62, 95); }));
    // The next replies carry only the patrol speed: the vehicle speed must not become the old
    // speed 1, which is the patrol speed.
    dravel->set_speeds({-1, -1, 62});
    EXPECT_TRUE(wait_for([&] { return shows(radar, 62, 0); }));
}

TEST_F(RadarThread, DravelUnplugAndGarbageRecover) {
    registered<tvx::ftd2xx::simulated_dravel> dravel;
    dravel->set_speeds({44, 0, 0});
    IRadar radar;
    radar.set_type(tvx::config::radar_model::dravel);
    ASSERT_TRUE(wait_for([&] { return shows(radar, 44, 0); }));
    dravel->set_fault(tvx::ftd2xx::peer_fault::garbage);
    ASSERT_TRUE(wait_for([&] { return radar.not_ready == 1 && shows_none(radar); }));
    dravel->set_fault(tvx::ftd2xx::peer_fault::none);
    ASSERT_TRUE(wait_for([&] { return shows(radar, 44, 0); }));
    dravel->unplug();
    ASSERT_TRUE(wait_for([&] { return radar.not_ready == 1; }));
    dravel->replug();
    EXPECT_TRUE(wait_for([&] { return shows(radar, 44, 0); }));
}

TEST_F(RadarThread, UnknownTypeNeverBecomesReadyAndSendsNoRequests) {
    tvx::win32::set_clock_rate(fast_clock);
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    IRadar radar;
    radar.set_type(tvx::config::radar_model(3));
    EXPECT_STREQ(radar.name(), "??????");
    // The constructor's test opening, then two connections that went no further.
    ASSERT_TRUE(wait_for([&] { return sorvan->opens() >= 3; }));
    EXPECT_EQ(radar.not_ready, 1);
    EXPECT_TRUE(sorvan->received().empty()) << ::testing::PrintToString(sorvan->received());
}

TEST_F(RadarThread, WithoutARadarStaysNotReadyAndStopsPromptly) {
    tvx::win32::set_clock_rate(fast_clock);
    IRadar* radar = new IRadar;
    ASSERT_TRUE(ticks_passed(reconnect_ms + tvx::devices::reconnect_pause_ms / 2));
    EXPECT_EQ(radar->not_ready, 1);
    EXPECT_TRUE(shows_none(*radar));
    const ULONGLONG start = GetTickCount64();
    delete radar; // waits in the reconnection pause: ends when that cycle is over
    EXPECT_LT(GetTickCount64() - start, ULONGLONG(thread_t::stop_grace_ms))
        << "ended by itself, not by force";
}

namespace {

// A Sorvan that answers the probe and the block request but never confirms a loaded block. Its
// block is chosen so that the confirmation the host expects is the byte 0.
class unconfirming_sorvan : public tvx::ftd2xx::virtual_device {
public:
    unconfirming_sorvan() : virtual_device(IRadar::default_device) {}
    void on_byte(BYTE b) override {
        if (b == 0x80 && !prefix) {
            reply({0xA7});
        } else if (prefix && b == 0x03) {
            const BYTE block[8] = {0xFB, 0, 0, 0, 0, 0, 0, 0};
            std::vector<BYTE> answer(block, block + 8);
            answer.push_back(tvx::devices::sorvan_sum(0x24, block, 8));
            reply(answer);
        }
        prefix = !prefix && b == 0x21;
    }
    bool prefix = false;
};

} // namespace

TEST_F(RadarThread, SorvanThatNeverConfirmsItsBlockIsNotReadyEvenWhenTheChecksumIsZero) {
    // Sensitivity -33 gives the gain 0x02DE; with the block above the confirmation sum is 0.
    const BYTE loaded[8] = {0xFB, 0, 0, 0, 0, 0, 0xDE, 0x02};
    ASSERT_EQ(tvx::devices::sorvan_sum(0x25, loaded, 8), 0);
    tvx::win32::set_clock_rate(fast_clock);
    registered<unconfirming_sorvan> sorvan;
    IRadar radar;
    // The block loaded twice: the first initialisation failed for want of the confirmation. A radar
    // that had become ready would have asked for speeds meanwhile.
    const bytes load = {0x21, 0x04, 0xFB, 0, 0, 0, 0, 0, 0xDE, 0x02};
    bool ever_ready = false;
    ASSERT_TRUE(wait_for([&] {
        ever_ready = ever_ready || ready(radar);
        return count(sorvan->received(), load) >= 2;
    })) << ::testing::PrintToString(sorvan->received());
    EXPECT_FALSE(ever_ready);
    EXPECT_EQ(radar.not_ready, 1);
    EXPECT_EQ(find(sorvan->received(), {0x21, 0x06}), std::string::npos) << "no speed request";
}
