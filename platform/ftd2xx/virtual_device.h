#pragma once
// Simulated FTDI devices: a device registered under a description is listed and opened through the
// D2XX calls like a real converter, and a model of the peer behind it answers the bytes the host
// writes. Tests make faults on demand: silence, garbage, a wrong checksum, slow replies, dropped
// replies, unplug and replug, an open refused with a reason.
//
// Without a test, TARVEX_SIMULATED_DEVICES switches simulated devices on for the whole process:
// a comma-separated list of "sorvan", "dravel" and "lens" (at most one radar), for example
// TARVEX_SIMULATED_DEVICES=sorvan,lens. The radars then report a passing vehicle every few seconds.

#include "platform/win32/comm.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvx::ftd2xx {

enum class peer_fault {
    none,
    silence,      // no reply at all
    garbage,      // every reply byte inverted
    bad_checksum, // replies that carry a checksum carry a wrong one
};

class virtual_device {
public:
    explicit virtual_device(std::string description);
    virtual ~virtual_device() = default;
    virtual_device(const virtual_device&) = delete;
    virtual_device& operator=(const virtual_device&) = delete;

    const std::string& description() const { return description_; }

    void set_fault(peer_fault fault);
    // Every reply reaches the host this much later than it was made.
    void set_reply_delay(std::chrono::milliseconds delay);
    // The next n replies are not sent; later ones are.
    void drop_replies(int n);
    // Ends the open link (every call on it fails), hides the device and raises a USB removal notice.
    void unplug();
    void replug();
    bool plugged() const;
    // Every open fails with this reason, as a driver gives one (the device is held, no access), until
    // it is called with an empty one.
    void refuse_opens(std::string reason);
    // A host has the device open.
    bool in_use() const;

    // Every byte the host wrote since the last clear, and the line it set.
    std::vector<BYTE> received() const;
    void clear_received();
    DCB line() const;
    bool dtr() const;
    bool rts() const;

protected:
    // A host opened the device: the peer starts from a clean state. Called with the lock held.
    virtual void on_open() {}
    // One byte from the host. Called with the lock held.
    virtual void on_byte(BYTE b) = 0;
    // Queues a reply to the host, faults applied; its last `checksum_bytes` bytes are a checksum.
    // Called with the lock held.
    void reply(std::vector<BYTE> bytes, std::size_t checksum_bytes = 0);
    std::unique_lock<std::mutex> hold() const { return std::unique_lock(lock_); }

private:
    friend class virtual_port;
    friend class simulated_devices;
    using clock = std::chrono::steady_clock;
    struct queued_byte {
        BYTE value;
        clock::time_point ready;
    };

    bool link_valid(unsigned session) const { return plugged_ && open_ && session == session_; }

    const std::string description_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<queued_byte> to_host_;
    std::vector<BYTE> received_;
    DCB line_{};
    bool dtr_ = false;
    bool rts_ = false;
    bool plugged_ = true;
    bool open_ = false;
    std::string refusal_;
    unsigned session_ = 0;
    peer_fault fault_ = peer_fault::none;
    std::chrono::milliseconds delay_{0};
    int drop_ = 0;
};

// Makes the device visible to the D2XX calls until it is unregistered. A second device with the same
// description hides behind the first.
void register_device(std::shared_ptr<virtual_device> device);
void unregister_device(const std::shared_ptr<virtual_device>& device);

} // namespace tvx::ftd2xx
