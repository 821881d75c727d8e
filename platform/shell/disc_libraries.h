#pragma once
// Inside the disc writing engine: the libburnia headers, the two names of libburn's structures, the
// drives as grabbed objects, the libraries' message queues and the lock that keeps burns apart.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// libisoburn.h needs the other two before it.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <libisoburn/libisoburn.h>

namespace tvx::shell::disc {

// libisoburn declares libburn's structures at global scope, while libburn.h read by a C++ compiler
// puts them into namespace burn: one C structure under two names.
inline burn::burn_drive* libburn(::burn_drive* drive) {
    return reinterpret_cast<burn::burn_drive*>(drive);
}
inline burn::burn_disc* libburn(::burn_disc* disc) {
    return reinterpret_cast<burn::burn_disc*>(disc);
}
inline ::burn_write_opts* isoburn(burn::burn_write_opts* options) {
    return reinterpret_cast<::burn_write_opts*>(options);
}

// A drive acquired through libisoburn for reading and writing; released when the object goes.
class drive_grab {
public:
    // The drive at a libburn address ("/dev/sr0", "stdio:/path"), its tray loaded; nothing, with an
    // operator's reason, when it cannot be had.
    static std::optional<drive_grab> acquire(const std::string& address, std::string& reason);
    drive_grab(drive_grab&& other) noexcept;
    drive_grab& operator=(drive_grab&&) = delete;
    ~drive_grab();
    ::burn_drive* get() const { return drive_; }

private:
    drive_grab(::burn_drive_info* infos, ::burn_drive* drive) : infos_(infos), drive_(drive) {}
    ::burn_drive_info* infos_;
    ::burn_drive* drive_;
};

// Held for the length of a burn or a drive scan: the libraries serve one job at a time.
std::mutex& burn_lock();

// Empties the libraries' message queues.
void discard_library_messages();
// The last complaint in the queues (SORRY or worse), empty when none; the queues are emptied.
std::string last_library_message();

} // namespace tvx::shell::disc
