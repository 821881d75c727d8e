/*
 * Runs the radar's polling thread. The constructor asks thread_t for a suspended thread, sets up
 * the transport and test-opens it, names the thread, and resumes it last. Each cycle holds
 * cclock_t while it works the link: it re-initialises after a setting changed, requests speeds,
 * reads the pending reply, and counts a failure for a failed request or a reply past its deadline.
 * A closed link publishes zero speeds, sets not_ready and is reopened after a pause.
 */
#include "engine/devices/radar.h"

#include "engine/core/critsection.h"
#include "engine/core/report.h"
#include "engine/devices/commcontroller.h"
#include "engine/devices/usbcontroller.h"
#include "platform/win32/ticks.h"

#include <strings.h>

// Suspended, so run() cannot touch `transport` before it has been assigned.
IRadar::IRadar() : thread_t(true) {
    transport.reset(new USBController);
    open(default_device, nullptr);
    set_name("radar");
    resume();
}

IRadar::~IRadar() {
    // stop() comes first so that the body has ended before the transport goes.
    stop();
    transport.release();
}

const char* IRadar::name() const {
    switch (type.load()) {
    case radar_model::sorvan:
        return "Sorvan";
    case radar_model::dravel:
        return "Dravel";
    }
    return "??????";
}

bool IRadar::open(const char* description, const char* class_name) {
    // Holds the thread at its next Sleep while the transport may be replaced.
    suspend();
    if (class_name && strcasecmp(transport.get()->type_name(), class_name) != 0) {
        if (strcasecmp(class_name, "USBController") == 0)
            transport.reset(new USBController);
        else if (strcasecmp(class_name, "COMMController") == 0)
            transport.reset(new COMMController);
    }
    auto link = transport.get();
    link->open(description);
    const bool valid = link->handle_valid();
    if (valid) {
        reply_pending = false;
        reply_deadline = 0;
        link->close();
    }
    // The thread goes on only once the test handle is closed again.
    resume();
    return valid;
}

namespace {

template <class T, class V> void change(std::atomic<T>& field, V value, std::atomic<BYTE>& changed) {
    // exchange gives the old value, so storing an equal value sets no flag and causes no
    // re-initialisation.
    if (field.exchange(T(value)) != T(value)) changed = 1;
}

} // namespace

void IRadar::set_sensitivity(std::int32_t value) {
    change(sensitivity, value, settings_changed);
}

void IRadar::set_mobility(std::int32_t value) {
    change(mobility, value, settings_changed);
}

void IRadar::set_direction(std::int32_t value) {
    change(direction, value, settings_changed);
}

void IRadar::set_type(radar_model value) {
    change(type, value, settings_changed);
}

void IRadar::run() {
    while (stop_deadline == 0)
        cycle();
}

void IRadar::cycle() {
    Sleep(tvx::devices::cycle_pause_ms);
    cclock_t lock;
    auto link = transport.get();
    if (link->is_open()) {
        // Re-initialisation waits until no reply is pending, so a late reply is never read as an
        // answer to the new settings.
        if (!reply_pending && settings_changed) init_radar();
        if (reply_pending) {
            if (read_reply()) {
                reply_pending = false;
                if (outage_reported) {
                    outage_reported = false;
                    tvx::core::report("radar", "the %s radar answers again", name());
                }
            }
        } else if (!settings_changed) {
            if (request_speed()) {
                reply_pending = true;
                reply_deadline = GetTickCount() + reply_time_ms;
            } else {
                count_failure(*link);
            }
        }
        // The signed difference survives the wrap of the 32-bit tick: a deadline of 0x100 seen at
        // tick 0xFFFFFF00 gives -512, not yet expired.
        if (reply_pending && LONG(GetTickCount() - reply_deadline) > 0) {
            reply_pending = false;
            count_failure(*link);
        }
        Sleep(tvx::devices::cycle_pause_ms);
        return;
    }
    // Readers see all-zero speeds while the link is down.
    publish({});
    not_ready = 1;
    reply_pending = false;
    Sleep(tvx::devices::reconnect_pause_ms);
    link->reopen();
    if (link->handle_valid()) {
        init_radar();
        // init_radar can close the link again, so the handle is tested once more before the
        // failures are cleared.
        if (link->handle_valid())
            failures = 0;
        else
            not_ready = 1;
    }
}

void IRadar::count_failure(XController& link) {
    // Failures below the threshold only count; the link stays open.
    if (++failures < tvx::devices::failures_to_close) return;
    link.close();
    // Once per outage: closings until the radar answers again say nothing more.
    if (!outage_reported) {
        outage_reported = true;
        tvx::core::report("radar",
                          "the %s radar missed %u replies or requests: the link is closed and reconnected",
                          name(), unsigned(failures));
    }
}

void IRadar::publish(const tvx::devices::radar_reading& speeds) {
    reading.store(speeds);
}
