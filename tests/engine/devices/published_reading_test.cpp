// The radar's reading as other threads see it: one store's three speeds, whole.

#include "engine/devices/published_reading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using tvx::devices::published_reading;
using tvx::devices::radar_reading;

bool same(const radar_reading& a, const radar_reading& b) {
    return a.speed1 == b.speed1 && a.speed2 == b.speed2 && a.patrol == b.patrol;
}

} // namespace

TEST(PublishedReading, KeepsEachSpeedAndClampsWhatDoesNotFit) {
    struct round_trip {
        radar_reading stored, loaded;
    };
    const round_trip cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{95, 12, 40}, {95, 12, 40}},
        {{494, 255, 239}, {494, 255, 239}},
        {{-1, 32767, -32768}, {-1, 32767, -32768}},
        {{32768, -32769, 70000}, {32767, -32768, 32767}},
    };
    for (const round_trip& c : cases) {
        published_reading shared;
        shared.store(c.stored);
        const radar_reading got = shared.load();
        EXPECT_EQ(got.speed1, c.loaded.speed1) << c.stored.speed1;
        EXPECT_EQ(got.speed2, c.loaded.speed2) << c.stored.speed2;
        EXPECT_EQ(got.patrol, c.loaded.patrol) << c.stored.patrol;
    }
}

// One thread stores two readings in turn as fast as it can; another loads them meanwhile.
TEST(PublishedReading, ALoadNeverMixesTwoStores) {
    const radar_reading a{95, 12, 40}, b{30, 71, 62};
    published_reading shared;
    shared.store(a);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (unsigned i = 0; !done.load(std::memory_order_relaxed); ++i)
            shared.store(i % 2 ? b : a);
    });
    long loads = 0, seen_a = 0, seen_b = 0, mixed = 0;
    // Millions of loads: a load that could mix two stores would do so hundreds of times; both
    // readings are met many times over, unless the machine never ran the writer before the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((loads < 5000000 || seen_a < 1000 || seen_b < 1000) && std::chrono::steady_clock::now() < end) {
        const radar_reading got = shared.load();
        ++loads;
        if (same(got, a))
            ++seen_a;
        else if (same(got, b))
            ++seen_b;
        else
            ++mixed;
    }
    done = true;
    writer.join();
    EXPECT_EQ(mixed, 0) << loads << " loads";
    EXPECT_GE(seen_a, 1000);
    EXPECT_GE(seen_b, 1000);
}
