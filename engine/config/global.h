#pragma once
// The start-up switches of the command line, one record made by the main window and reached through
// `current_global` while it exists.

#include <cstdint>

class GLOBAL {
public:
    // All flags zero; this record becomes `current_global`.
    GLOBAL();
    // `current_global` becomes null when it points to this record.
    ~GLOBAL();

    GLOBAL(const GLOBAL&) = delete;
    GLOBAL& operator=(const GLOBAL&) = delete;

    std::uint8_t admin = 0;      // "-admin"
    std::uint8_t debug = 0;      // "-debug", stored only
    std::uint8_t sensor = 0;     // "-sensor"
    std::uint8_t runcamera = 0;  // "-runcamera"
    std::int32_t radar_type = 0; // "typeradar=" and one digit; 1 or 2 overrides the configured type
};

extern GLOBAL* current_global;
