// The radar object's polling thread against the simulated radars, in real time.

#include "engine/devices/radar.h"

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

// The index of `pattern` in `data` at or after `from`, or npos.
std::size_t find(const bytes& data, const bytes& pattern, std::size_t from = 0) {
    for (std::size_t i = from; i + pattern.size() <= data.size(); ++i)
        if (std::equal(pattern.begin(), pattern.end(), data.begin() + long(i))) return i;
    return std::string::npos;
}

} // namespace

TEST(RadarThread, SorvanBecomesReadyAndItsSpeedsFollowThePeer) {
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

TEST(RadarThread, SorvanInitialisationSendsTheExactFrames) {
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

TEST(RadarThread, SettingChangesReinitialiseOnlyWhenTheValueChanges) {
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

TEST(RadarThread, MovingSorvanBelowThirtyShowsNoSpeeds) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    IRadar radar;
    radar.set_mobility(1);
    sorvan->set_speeds({29, 90, 0});
    ASSERT_TRUE(wait_for([&] { return ready(radar) && sorvan->mode_flags() == 0x0002; }));
    std::this_thread::sleep_for(milliseconds(600));
    EXPECT_EQ(radar.reading.load().speed1, 0);
    EXPECT_EQ(radar.reading.load().speed2, 0);
    sorvan->set_speeds({30, 90, 0});
    EXPECT_TRUE(wait_for([&] { return shows(radar, 30, 90); }));
}

TEST(RadarThread, OneMissedReplyKeepsTheLinkAndASecondReconnects) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_speeds({50, 0, 0});
    IRadar radar;
    ASSERT_TRUE(wait_for([&] { return shows(radar, 50, 0); }));
    const int loads = sorvan->loads();

    sorvan->drop_replies(1);
    std::this_thread::sleep_for(milliseconds(2500)); // past the 1500 ms reply time
    EXPECT_EQ(sorvan->loads(), loads) << "one failure must not reconnect";
    EXPECT_EQ(radar.failures, 1u);
    EXPECT_TRUE(ready(radar));

    sorvan->drop_replies(1);
    ASSERT_TRUE(wait_for([&] { return sorvan->loads() == loads + 1 && ready(radar); }));
    EXPECT_EQ(radar.failures, 0u) << "a reconnection resets the count";
    sorvan->set_speeds({51, 0, 0});
    EXPECT_TRUE(wait_for([&] { return shows(radar, 51, 0); }));
}

TEST(RadarThread, AnOutageForMissedRepliesIsReportedOnceAndTheRadarsReturnOnce) {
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

TEST(RadarThread, UnplugZeroesTheSpeedsAndReplugReconnects) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_speeds({70, 20, 0});
    IRadar radar;
    ASSERT_TRUE(wait_for([&] { return shows(radar, 70, 20); }));
    sorvan->unplug();
    ASSERT_TRUE(wait_for([&] {
        return radar.not_ready == 1 && radar.reading.load().speed1 == 0 && radar.reading.load().speed2 == 0;
    }));
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(radar.not_ready, 1);
    sorvan->replug();
    EXPECT_TRUE(wait_for([&] { return shows(radar, 70, 20); }));
}

TEST(RadarThread, FaultySorvanNeverBecomesReady) {
    const tvx::ftd2xx::peer_fault faults[] = {tvx::ftd2xx::peer_fault::silence,
                                              tvx::ftd2xx::peer_fault::garbage,
                                              tvx::ftd2xx::peer_fault::bad_checksum};
    for (auto fault : faults) {
        registered<tvx::ftd2xx::simulated_sorvan> sorvan;
        sorvan->set_fault(fault);
        sorvan->set_speeds({90, 90, 0});
        IRadar radar;
        std::this_thread::sleep_for(milliseconds(3000));
        EXPECT_EQ(radar.not_ready, 1) << int(fault);
        EXPECT_EQ(radar.reading.load().speed1, 0) << int(fault);
        // The thread keeps retrying; the link comes up once the radar behaves.
        sorvan->set_fault(tvx::ftd2xx::peer_fault::none);
        EXPECT_TRUE(wait_for([&] { return shows(radar, 90, 90); })) << int(fault);
    }
}

TEST(RadarThread, SlowSorvanWithinItsTimeoutsStillWorks) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    sorvan->set_reply_delay(milliseconds(300));
    sorvan->set_speeds({61, 0, 0});
    IRadar radar;
    EXPECT_TRUE(wait_for([&] { return shows(radar, 61, 0); }));
}

TEST(RadarThread, DravelInitialisesWithItsSettingsAndReportsSpeeds) {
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

TEST(RadarThread, DravelReplyWithoutAVehicleTagShowsNoStalePatrolSpeed) {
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

TEST(RadarThread, DravelUnplugAndGarbageRecover) {
    registered<tvx::ftd2xx::simulated_dravel> dravel;
    dravel->set_speeds({44, 0, 0});
    IRadar radar;
    radar.set_type(tvx::config::radar_model::dravel);
    ASSERT_TRUE(wait_for([&] { return shows(radar, 44, 0); }));
    dravel->set_fault(tvx::ftd2xx::peer_fault::garbage);
    ASSERT_TRUE(wait_for([&] { return radar.not_ready == 1 && radar.reading.load().speed1 == 0; }));
    dravel->set_fault(tvx::ftd2xx::peer_fault::none);
    ASSERT_TRUE(wait_for([&] { return shows(radar, 44, 0); }));
    dravel->unplug();
    ASSERT_TRUE(wait_for([&] { return radar.not_ready == 1; }));
    dravel->replug();
    EXPECT_TRUE(wait_for([&] { return shows(radar, 44, 0); }));
}

TEST(RadarThread, UnknownTypeNeverBecomesReadyAndSendsNoRequests) {
    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
    IRadar radar;
    radar.set_type(tvx::config::radar_model(3));
    EXPECT_STREQ(radar.name(), "??????");
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_EQ(radar.not_ready, 1);
    EXPECT_TRUE(sorvan->received().empty()) << ::testing::PrintToString(sorvan->received());
}

TEST(RadarThread, WithoutARadarStaysNotReadyAndStopsPromptly) {
    IRadar* radar = new IRadar;
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(radar->not_ready, 1);
    EXPECT_EQ(radar->reading.load().speed1, 0);
    const auto start = steady_clock::now();
    delete radar; // waits in the reconnection pause: ends when that cycle is over
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 5000);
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

TEST(RadarThread, SorvanThatNeverConfirmsItsBlockIsNotReadyEvenWhenTheChecksumIsZero) {
    // Sensitivity -33 gives the gain 0x02DE; with the block above the confirmation sum is 0.
    const BYTE loaded[8] = {0xFB, 0, 0, 0, 0, 0, 0xDE, 0x02};
    ASSERT_EQ(tvx::devices::sorvan_sum(0x25, loaded, 8), 0);
    registered<unconfirming_sorvan> sorvan;
    IRadar radar;
    std::this_thread::sleep_for(milliseconds(4000));
    EXPECT_EQ(radar.not_ready, 1);
    EXPECT_NE(find(sorvan->received(), {0x21, 0x04, 0xFB, 0, 0, 0, 0, 0, 0xDE, 0x02}), std::string::npos)
        << ::testing::PrintToString(sorvan->received());
}
