#pragma once
// One radar reading handed from the thread that decodes the replies to any thread that reads it:
// a load gives the three speeds of one store, never the speeds of two. Lock-free: one word.

#include "engine/devices/radar_frames.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace tvx::devices {

class published_reading {
public:
    // Each speed is kept within -32768..32767 km/h; the replies carry 0 to 494.
    void store(const radar_reading& reading) {
        word_.store(pack(reading.speed1, speed1_at) | pack(reading.speed2, speed2_at) |
                        pack(reading.patrol, patrol_at),
                    std::memory_order_release);
    }
    radar_reading load() const {
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        return {unpack(word, speed1_at), unpack(word, speed2_at), unpack(word, patrol_at)};
    }

private:
    using field = std::int16_t;
    static constexpr int speed1_at = 0, speed2_at = 16, patrol_at = 32;

    static std::uint64_t pack(int speed, int at) {
        const int kept =
            std::clamp<int>(speed, std::numeric_limits<field>::min(), std::numeric_limits<field>::max());
        return std::uint64_t(std::uint16_t(field(kept))) << at;
    }
    static int unpack(std::uint64_t word, int at) { return field(std::uint16_t(word >> at)); }

    std::atomic<std::uint64_t> word_{0};
};

} // namespace tvx::devices
