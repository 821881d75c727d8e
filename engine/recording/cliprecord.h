#pragma once
// The record of one clip, 36 bytes, little-endian: the same bytes in memory, in the recorder and behind
// every thumbnail.

#include "platform/win32/types.h"

#include <cstddef>

struct cliprecord_t {
    FILETIME time;   // local wall-clock time of the first frame, no time-zone conversion
    LONG speed1;     // km/h, radar speed 1 when recording started
    LONG speed2;     // km/h, radar speed 2 when recording started
    LONG test_speed; // km/h, the speed under test when recording started
    LONG limit;      // km/h, the configured limit when recording started
    LONG direction;  // 0 oncoming, 1 same way, -1 radar not ready
    BYTE radar_ok;   // 1 when the radar was ready at that moment
    BYTE reserved[3];
    LONG mode; // 0 stationary, 1 moving, -1 radar not ready
};

static_assert(sizeof(cliprecord_t) == 36);
static_assert(offsetof(cliprecord_t, time) == 0);
static_assert(offsetof(cliprecord_t, speed1) == 8);
static_assert(offsetof(cliprecord_t, speed2) == 12);
static_assert(offsetof(cliprecord_t, test_speed) == 16);
static_assert(offsetof(cliprecord_t, limit) == 20);
static_assert(offsetof(cliprecord_t, direction) == 24);
static_assert(offsetof(cliprecord_t, radar_ok) == 28);
static_assert(offsetof(cliprecord_t, reserved) == 29);
static_assert(offsetof(cliprecord_t, mode) == 32);
