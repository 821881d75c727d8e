#pragma once
// The overlay of a speeding clip as tests and benchmarks stamp it: by default the radar ready,
// stationary, an oncoming car at 72 km/h (speed 2: 105) under a limit of 60, in "Москва", on
// 07-05-2024 at 09:08:07. Each field can be given otherwise.

#include "engine/recording/overlay.h"

namespace tvx::test {

inline constexpr const char* moscow = "\xCC\xEE\xF1\xEA\xE2\xE0"; // "Москва" in code page 1251
inline constexpr SYSTEMTIME speeding_time{2024, 5, 0, 7, 9, 8, 7, 0};

struct speeding {
    LONG speed1 = 72;
    LONG speed2 = 105;
    LONG limit = 60;
    BYTE radar_ok = 1;
    LONG mode = 0;      // stationary
    LONG direction = 0; // oncoming
    const char* place = moscow;
};

inline cliprecord_t speeding_record(const speeding& s = {}) {
    cliprecord_t record{};
    record.speed1 = s.speed1;
    record.speed2 = s.speed2;
    record.test_speed = s.speed1;
    record.limit = s.limit;
    record.radar_ok = s.radar_ok;
    record.mode = s.mode;
    record.direction = s.direction;
    return record;
}

// The clip's texts made from the record, and the frame time.
inline overlay_t speeding_overlay(const speeding& s = {}) {
    overlay_t overlay{};
    make_overlay_texts(overlay, speeding_record(s), s.place);
    overlay.frame_time = speeding_time;
    return overlay;
}

} // namespace tvx::test
