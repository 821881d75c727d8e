#pragma once
// IRadar: the speed radar. Its polling thread connects over the radar's transport (a USBController
// on "USB Radar 'Sorvan'"), initialises the radar for the current type, sensitivity, mode and
// direction, and polls its speeds about every 100 ms. Type 1 is the Sorvan, type 2 the Dravel.
//
// The console reads the public state without a lock and changes it only through the setters:
// not_ready is 0 while speeds are being polled; `reading` holds the last decoded speeds (speed 1,
// speed 2 and the patrol speed), all 0 while the link is down. Each reply's speeds are published as
// one snapshot, after decoding, so a reader never pairs the speeds of two replies; a reply that
// does not decode changes nothing. In moving mode speed 1 is the patrol car's own speed and speed 2
// the measured vehicle's.
//
// A setter that changes a value makes the thread re-initialise the radar at its next cycle without
// a pending reply. A link that fails (an initialisation that fails, two failed requests or missed
// replies, a removed device) is closed, and the thread reconnects about once a second. A link closed
// for missed replies is reported ("radar") once per outage, and once more at the first reply after it.

#include "engine/config/radar_model.h"
#include "engine/core/holders.h"
#include "engine/core/thread.h"
#include "engine/devices/published_reading.h"
#include "engine/devices/radar_frames.h"
#include "engine/devices/radar_protocol.h"
#include "engine/devices/xcontroller.h"

#include <array>
#include <atomic>
#include <cstdint>

class IRadar : public thread_t {
public:
    static constexpr const char* default_device = "USB Radar 'Sorvan'";
    static constexpr DWORD reply_time_ms = 1500;

    IRadar();
    void run() override;
    virtual ~IRadar();
    // "Sorvan" (type 1), "Dravel" (type 2), "??????" for any other type.
    virtual const char* name() const;

    // Replaces the transport when `class_name` is "USBController" or "COMMController" (any case) and
    // differs from the current one, then test-opens the device and closes it again: true when it
    // could be opened. Only for use before the polling thread runs (the constructor calls it).
    bool open(const char* description, const char* class_name);

    void set_sensitivity(std::int32_t value);
    void set_mobility(std::int32_t value);
    void set_direction(std::int32_t value);
    void set_type(tvx::config::radar_model value);

    // The protocol steps, run by the polling thread inside g_radar_lock.
    void init_radar();
    bool send_command(BYTE command);
    bool request_speed();
    bool read_reply();
    // Decodes a Dravel reply and, when it decodes, publishes its speeds as the console sees them.
    bool parse_reply(const BYTE* bytes, DWORD count);

    std::atomic<BYTE> not_ready{1};
    std::atomic<BYTE> settings_changed{0};
    ptr_t<XController> transport;
    bool reply_pending = false; // a speed request awaits its reply (polling thread only)
    DWORD reply_deadline = 0;   // tick by which that reply must have been read
    tvx::devices::published_reading reading;
    std::atomic<std::uint32_t> failures{0};
    std::atomic<tvx::config::radar_model> type{tvx::config::radar_model::sorvan};
    std::atomic<std::int32_t> sensitivity{-33};
    std::atomic<std::int32_t> direction{0};
    std::atomic<std::int32_t> mobility{0};

private:
    using radar_model = tvx::config::radar_model;
    void cycle();
    // A failed request or a missed reply; the second one closes the link.
    void count_failure(XController& link);
    void publish(const tvx::devices::radar_reading& speeds);
    bool init_sorvan(XController& link);
    bool init_dravel(XController& link);
    bool read_sorvan_reply(XController& link);
    bool read_dravel_reply(XController& link);
    // Reads exactly n bytes into `bytes`.
    static bool read_exactly(XController& link, BYTE* bytes, DWORD n);
    bool write_bytes(XController& link, const BYTE* bytes, DWORD n);

    std::array<BYTE, tvx::devices::sorvan::block_length> parameters{}; // the Sorvan parameter block
    bool outage_reported = false; // a closing for missed replies was reported (polling thread only)
};
