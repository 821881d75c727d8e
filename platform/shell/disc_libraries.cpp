/*
 * Starts libisoburn once per process and routes library messages into queues that are read back as
 * failure reasons. It also scans for writing drives under the burn lock and wraps drive
 * acquisition in drive_grab. optical_writers uses the replaceable probe when one is set, otherwise
 * the real scan. The probe slot and the burn lock are allocated and never freed, so they stay
 * valid during static destruction.
 */
#include "platform/shell/disc_libraries.h"
#include "platform/shell/disc_image.h"

#include <chrono>
#include <thread>
#include <vector>

namespace tvx::shell::disc {
namespace {

// Messages are queued for the failure reasons and never printed.
char queue_from[] = "SORRY";
// These are writable arrays because the library calls take char* rather than const char*.
char take_any[] = "ALL";
char no_print[] = "NEVER";
char no_prefix[] = "";
char utf8[] = "UTF-8";

// Drive acquisition flags: load the tray; take no ACLs or extended attributes from our files.
constexpr int acquire_flags = 1 | 32 | 64;

struct probe_slot {
    std::mutex guard;
    writer_probe probe;
};

probe_slot& probe() {
    static auto* instance = new probe_slot;
    return *instance;
}

// Messages of SORRY severity and above are queued and never printed. The text of a failed
// initialize is not used.
bool start() {
    char message[1024] = {};
    if (isoburn_initialize(message, 0) != 1) return false;
    burn::burn_msgs_set_severities(queue_from, no_print, no_prefix);
    iso_set_msgs_severities(queue_from, no_print, no_prefix);
    // File names reach the libraries as UTF-8 whatever the process locale says.
    iso_set_local_charset(utf8, 0);
    return true;
}

bool can_write(const burn::burn_drive_info& info) {
    return info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram;
}

std::vector<std::string> scan_for_writers() {
    std::vector<std::string> found;
    if (!libraries_ready()) return found;
    std::lock_guard one_job(burn_lock());
    burn::burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // Retries every 10 ms while the scan returns 0. The burn lock stays held, so no burn starts
    // during the scan.
    while (burn::burn_drive_scan(&infos, &count) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (unsigned int i = 0; infos && i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN] = {};
        if (can_write(infos[i]) && burn::burn_drive_get_adr(&infos[i], address) > 0)
            found.emplace_back(address);
    }
    if (infos) burn::burn_drive_info_free(infos);
    // Drains the queues so scan messages are not taken as a later burn's reason.
    discard_library_messages();
    return found;
}

} // namespace

bool libraries_ready() {
    // Initializing a function-local static runs start once, even across threads, and a failed
    // start stays remembered.
    static const bool ready = start();
    return ready;
}

std::mutex& burn_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

void discard_library_messages() {
    last_library_message();
}

// Keeps only the newest text, with libisofs messages read after libburn's. Trailing newlines and
// spaces are trimmed.
std::string last_library_message() {
    std::string last;
    int code = 0, error = 0, image = 0;
    char text[BURN_MSGS_MESSAGE_LEN], severity[80];
    while (burn::burn_msgs_obtain(take_any, &code, text, &error, severity) == 1)
        last = text;
    while (iso_obtain_msgs(take_any, &code, &image, text, severity) == 1)
        last = text;
    while (!last.empty() && (last.back() == '\n' || last.back() == ' '))
        last.pop_back();
    return last;
}

std::optional<drive_grab> drive_grab::acquire(const std::string& address, std::string& reason) {
    // Copied into a writable, null-terminated buffer because the call takes char*.
    std::vector<char> text(address.begin(), address.end());
    text.push_back('\0');
    ::burn_drive_info* infos = nullptr;
    if (isoburn_drive_aquire(&infos, text.data(), acquire_flags) != 1 || !infos) {
        std::string detail = last_library_message();
        reason = "привод " + address + " недоступен" + (detail.empty() ? "" : ": " + detail);
        return std::nullopt;
    }
    auto* info = reinterpret_cast<burn::burn_drive_info*>(infos);
    // Keeps the first info entry's drive, and keeps infos so the destructor can free it.
    return drive_grab(infos, reinterpret_cast<::burn_drive*>(info[0].drive));
}

// The moved-from object is nulled so only one destructor releases the drive.
drive_grab::drive_grab(drive_grab&& other) noexcept : infos_(other.infos_), drive_(other.drive_) {
    other.infos_ = nullptr;
    other.drive_ = nullptr;
}

drive_grab::~drive_grab() {
    if (drive_) isoburn_drive_release(drive_, 0);
    if (infos_) burn::burn_drive_info_free(reinterpret_cast<burn::burn_drive_info*>(infos_));
}

std::vector<std::string> optical_writers() {
    writer_probe replaced;
    {
        std::lock_guard guard(probe().guard);
        replaced = probe().probe;
    }
    // The probe is copied under the mutex and called outside it, so a slow probe does not block
    // set_writer_probe.
    return replaced ? replaced() : scan_for_writers();
}

writer_probe set_writer_probe(writer_probe replacement) {
    std::lock_guard guard(probe().guard);
    std::swap(probe().probe, replacement);
    return replacement;
}

} // namespace tvx::shell::disc
