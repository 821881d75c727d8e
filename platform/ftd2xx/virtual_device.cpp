/*
 * Simulated devices and their links. A virtual_device holds the state a test drives and inspects.
 * A virtual_port is one open link to it, and simulated_devices is the registry that is listed and
 * opened through. Each port keeps the session number current when it opened. Unplug, close and the
 * next open each raise the device's session, so calls on an older port fail. Written bytes go to
 * on_byte under the device lock. Replies wait in to_host_ until their ready time, and changed_
 * wakes readers that are waiting.
 */
#include "platform/ftd2xx/virtual_device.h"

#include "platform/ftd2xx/device_port.h"
#include "platform/ftd2xx/open_faults.h"
#include "platform/win32/devicechange.h"

#include <algorithm>

namespace tvx::ftd2xx {

void register_simulated_devices_from_environment();

virtual_device::virtual_device(std::string description) : description_(std::move(description)) {}

void virtual_device::set_fault(peer_fault fault) {
    auto guard = hold();
    fault_ = fault;
}

void virtual_device::set_reply_delay(std::chrono::milliseconds delay) {
    auto guard = hold();
    delay_ = delay;
}

void virtual_device::drop_replies(int n) {
    auto guard = hold();
    drop_ = n;
}

// Repeated calls do nothing until replug. Raising the session invalidates the open port and queued
// replies are dropped. The notify wakes blocked readers so they return -1. The removal notice is
// sent after the lock is released.
void virtual_device::unplug() {
    {
        auto guard = hold();
        if (!plugged_) return;
        plugged_ = false;
        open_ = false;
        ++session_;
        to_host_.clear();
    }
    changed_.notify_all();
    win32::notify_usb_removal();
}

// Replugging opens nothing. The host must open again, which starts a new session.
void virtual_device::replug() {
    auto guard = hold();
    plugged_ = true;
}

void virtual_device::refuse_opens(std::string reason) {
    auto guard = hold();
    refusal_ = std::move(reason);
}

bool virtual_device::plugged() const {
    auto guard = hold();
    return plugged_;
}

bool virtual_device::in_use() const {
    auto guard = hold();
    return open_;
}

std::vector<BYTE> virtual_device::received() const {
    auto guard = hold();
    return received_;
}

void virtual_device::clear_received() {
    auto guard = hold();
    received_.clear();
}

DCB virtual_device::line() const {
    auto guard = hold();
    return line_;
}

bool virtual_device::dtr() const {
    auto guard = hold();
    return dtr_;
}

bool virtual_device::rts() const {
    auto guard = hold();
    return rts_;
}

// Called with the lock held. Silence drops every reply, and drop_ counts whole replies rather than
// bytes. Garbage inverts every byte. bad_checksum adds one to the last byte only when
// checksum_bytes is from 1 to the reply's size, so a Sorvan 0x25 becomes 0x26. All bytes of one
// reply share one ready time.
void virtual_device::reply(std::vector<BYTE> bytes, std::size_t checksum_bytes) {
    if (fault_ == peer_fault::silence) return;
    if (drop_ > 0) {
        --drop_;
        return;
    }
    if (fault_ == peer_fault::garbage)
        for (BYTE& b : bytes)
            b = BYTE(~b);
    if (fault_ == peer_fault::bad_checksum && checksum_bytes > 0 && checksum_bytes <= bytes.size())
        bytes.back() = BYTE(bytes.back() + 1);
    const auto ready = clock::now() + delay_;
    for (BYTE b : bytes)
        to_host_.push_back({b, ready});
    changed_.notify_all();
}

// One open link to a simulated device.
class virtual_port : public device_port {
public:
    virtual_port(std::shared_ptr<virtual_device> device, unsigned session)
        : device_(std::move(device)), session_(session) {}

    // The link is checked again after every wake-up, so an unplug or close while waiting gives -1.
    // With nothing ready, the reader sleeps until the earlier of the deadline and the next byte's
    // ready time. With neither, it sleeps until notified.
    long read_some(BYTE* buffer, DWORD n, win32::comm_deadline deadline) override {
        virtual_device& d = *device_;
        auto guard = d.hold();
        for (;;) {
            if (!d.link_valid(session_)) return -1;
            const auto now = virtual_device::clock::now();
            DWORD got = 0;
            // Bytes leave in queue order. A ready byte behind one that is still delayed waits for
            // it.
            while (got < n && !d.to_host_.empty() && d.to_host_.front().ready <= now) {
                buffer[got++] = d.to_host_.front().value;
                d.to_host_.pop_front();
            }
            if (got > 0) return long(got);
            if (deadline && now >= *deadline) return 0;
            auto wake = deadline;
            if (!d.to_host_.empty())
                wake = wake ? std::min(*wake, d.to_host_.front().ready) : d.to_host_.front().ready;
            if (wake)
                d.changed_.wait_until(guard, *wake);
            else
                d.changed_.wait(guard);
        }
    }

    long write(const BYTE* buffer, DWORD n, win32::comm_deadline) override {
        virtual_device& d = *device_;
        auto guard = d.hold();
        for (DWORD i = 0; i < n; ++i) {
            // The link is checked before each byte, because on_byte runs device code. A write that
            // stops partway returns the count already taken; -1 comes only when none was.
            if (!d.link_valid(session_)) return i == 0 ? -1 : long(i);
            d.received_.push_back(buffer[i]);
            d.on_byte(buffer[i]);
        }
        return long(n);
    }

    bool set_line(const DCB& dcb) override {
        virtual_device& d = *device_;
        auto guard = d.hold();
        if (!d.link_valid(session_)) return false;
        d.line_ = dcb;
        d.dtr_ = dcb.fDtrControl != DTR_CONTROL_DISABLE;
        d.rts_ = dcb.fRtsControl != RTS_CONTROL_DISABLE;
        return true;
    }

    bool set_dtr(bool on) override { return set_pin(device_->dtr_, on); }
    bool set_rts(bool on) override { return set_pin(device_->rts_, on); }

    bool purge(DWORD flags) override {
        virtual_device& d = *device_;
        auto guard = d.hold();
        if (!d.link_valid(session_)) return false;
        // Only bytes already due are dropped. A delayed reply still arrives after the purge.
        // Transmit flags change nothing.
        if (flags & PURGE_RXCLEAR) {
            const auto now = virtual_device::clock::now();
            std::erase_if(d.to_host_, [&](const auto& q) { return q.ready <= now; });
        }
        return true;
    }

    std::optional<DWORD> modem_status() override {
        auto guard = device_->hold();
        if (!device_->link_valid(session_)) return std::nullopt;
        // A live link always reports CTS and DSR on.
        return DWORD(MS_CTS_ON | MS_DSR_ON);
    }

    bool alive() override {
        auto guard = device_->hold();
        return device_->link_valid(session_);
    }

    bool reset() override {
        auto guard = device_->hold();
        if (!device_->link_valid(session_)) return false;
        device_->to_host_.clear();
        return true;
    }

    void close() override {
        {
            auto guard = device_->hold();
            // The close acts only while this port's session is current. After an unplug or a newer
            // open, closing the old port leaves the device alone, and a second close does nothing.
            if (device_->session_ != session_) return;
            device_->open_ = false;
            ++device_->session_;
        }
        device_->changed_.notify_all();
    }

private:
    bool set_pin(bool& pin, bool on) {
        auto guard = device_->hold();
        if (!device_->link_valid(session_)) return false;
        pin = on;
        return true;
    }

    std::shared_ptr<virtual_device> device_;
    const unsigned session_;
};

constexpr const char* unopened = "cannot open it";

class simulated_devices : public device_backend {
public:
    void add(std::shared_ptr<virtual_device> device) {
        std::lock_guard guard(lock_);
        devices_.push_back(std::move(device));
    }

    // Removal compares pointers. Ports still open keep the device alive through their shared_ptr.
    void remove(const std::shared_ptr<virtual_device>& device) {
        std::lock_guard guard(lock_);
        std::erase(devices_, device);
    }

    std::vector<std::string> descriptions() override {
        std::vector<std::string> list;
        // The snapshot copies the pointers, so no device lock is taken while the registry lock is
        // held.
        for (auto& d : snapshot())
            if (d->plugged()) list.push_back(d->description());
        return list;
    }

    // The first device with the description decides the result. Unplugged or already open gives
    // null without a fault report. A set refusal is reported through faults_ and refuses the open.
    std::unique_ptr<device_port> open(const std::string& description) override {
        for (auto& d : snapshot()) {
            if (d->description() != description) continue;
            const std::string name = "\"" + description + "\"";
            std::string refusal;
            {
                auto guard = d->hold();
                if (!d->plugged_ || d->open_) return nullptr;
                refusal = d->refusal_;
                if (refusal.empty()) {
                    d->open_ = true;
                    // The new session makes earlier ports stale. Leftover replies are cleared and
                    // on_open resets the parser before the port is handed out.
                    const unsigned session = ++d->session_;
                    d->to_host_.clear();
                    d->on_open();
                    faults_.succeeded(name, unopened);
                    return std::make_unique<virtual_port>(d, session);
                }
            }
            faults_.failed(name, unopened, refusal);
            return nullptr;
        }
        return nullptr;
    }

private:
    std::vector<std::shared_ptr<virtual_device>> snapshot() {
        std::lock_guard guard(lock_);
        return devices_;
    }

    std::mutex lock_;
    std::vector<std::shared_ptr<virtual_device>> devices_;
    open_faults faults_;
};

namespace {

// Never destroyed, like the handle table: a link may close during the program's exit.
simulated_devices& registry() {
    static auto* devices = new simulated_devices;
    return *devices;
}

} // namespace

device_backend& simulated_backend() {
    static std::once_flag environment;
    // Devices from the environment are added on the first call only. register_device fills the
    // registry without going through here.
    std::call_once(environment, register_simulated_devices_from_environment);
    return registry();
}

void register_device(std::shared_ptr<virtual_device> device) {
    if (device) registry().add(std::move(device));
}

void unregister_device(const std::shared_ptr<virtual_device>& device) {
    registry().remove(device);
}

} // namespace tvx::ftd2xx
