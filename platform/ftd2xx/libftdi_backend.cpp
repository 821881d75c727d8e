// Real FTDI converters through libftdi1, found by the description string of their USB descriptor.

#include "platform/ftd2xx/device_port.h"
#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/open_faults.h"

#include <ftdi.h>
#include <libusb.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace tvx::ftd2xx {

namespace {

// One open real converter. Every call takes lock_ and fails once context_ is null, so a close from
// another thread makes that thread's next attempt on this port fail.
class libftdi_port : public device_port {
public:
    explicit libftdi_port(ftdi_context* context) : context_(context) {}
    ~libftdi_port() override { close(); }

    // ftdi_read_data does not wait for bytes, so this polls. The lock is dropped for a 1 ms sleep
    // between tries, which lets write and close run in between. It returns -1 on a driver error or
    // after close, 0 once the deadline has passed with nothing read, and otherwise the byte count.
    // With no deadline it keeps polling until bytes come or a call fails.
    long read_some(BYTE* buffer, DWORD n, win32::comm_deadline deadline) override {
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (!context_) return -1;
                const int got = ftdi_read_data(context_, buffer, int(n));
                if (got < 0) return -1;
                if (got > 0) return got;
            }
            if (deadline && win32::comm_clock::now() >= *deadline) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The deadline is ignored. A single ftdi_write_data call is made, and any negative result is
    // reported as -1.
    long write(const BYTE* buffer, DWORD n, win32::comm_deadline) override {
        std::lock_guard guard(lock_);
        if (!context_) return -1;
        const int sent = ftdi_write_data(context_, buffer, int(n));
        return sent < 0 ? -1 : sent;
    }

    bool set_line(const DCB& dcb) override {
        static const ftdi_parity_type parities[] = {NONE, ODD, EVEN, MARK, SPACE};
        static const ftdi_stopbits_type stops[] = {STOP_BIT_1, STOP_BIT_15, STOP_BIT_2};
        // The checks run before the device is touched, because Parity and StopBits index the two
        // tables directly. Parity 0-4 and StopBits 0-2 are allowed; StopBits 1, for example, picks
        // STOP_BIT_15. Only 7- or 8-bit bytes are allowed.
        if (dcb.Parity > 4 || dcb.StopBits > 2 || (dcb.ByteSize != 7 && dcb.ByteSize != 8)) return false;
        std::lock_guard guard(lock_);
        // The chain stops at the first driver call that fails, so the settings after it are not
        // applied. DTR and RTS are raised unless their control is DISABLE.
        return context_ && ftdi_set_baudrate(context_, int(dcb.BaudRate)) == 0 &&
               ftdi_set_line_property(context_, dcb.ByteSize == 7 ? BITS_7 : BITS_8, stops[dcb.StopBits],
                                      parities[dcb.Parity]) == 0 &&
               ftdi_setdtr(context_, dcb.fDtrControl != DTR_CONTROL_DISABLE) == 0 &&
               ftdi_setrts(context_, dcb.fRtsControl != RTS_CONTROL_DISABLE) == 0;
    }

    bool set_dtr(bool on) override {
        std::lock_guard guard(lock_);
        return context_ && ftdi_setdtr(context_, on) == 0;
    }

    bool set_rts(bool on) override {
        std::lock_guard guard(lock_);
        return context_ && ftdi_setrts(context_, on) == 0;
    }

    bool purge(DWORD flags) override {
        std::lock_guard guard(lock_);
        if (!context_) return false;
        bool ok = true;
        // The flush is called before `&& ok` is read, so the output flush still runs when the
        // input flush failed. The result is false if either flush fails.
        if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) ok = ftdi_tciflush(context_) == 0 && ok;
        if (flags & (PURGE_TXCLEAR | PURGE_TXABORT)) ok = ftdi_tcoflush(context_) == 0 && ok;
        return ok;
    }

    std::optional<DWORD> modem_status() override {
        std::lock_guard guard(lock_);
        unsigned short status = 0;
        if (!context_ || ftdi_poll_modem_status(context_, &status) != 0) return std::nullopt;
        // The first status byte carries CTS, DSR, RI and DCD in bits 4-7, as the MS_* bits do.
        return DWORD(status & 0xF0);
    }

    // A converter that went away fails the modem status poll.
    bool alive() override { return modem_status().has_value(); }

    bool reset() override {
        std::lock_guard guard(lock_);
        return context_ && ftdi_usb_reset(context_) == 0;
    }

    // A second close finds context_ null and does nothing. This also covers the destructor after
    // an explicit close.
    void close() override {
        std::lock_guard guard(lock_);
        if (!context_) return;
        ftdi_usb_close(context_);
        ftdi_free(context_);
        context_ = nullptr;
    }

private:
    std::mutex lock_;
    ftdi_context* context_;
};

// Where a converter sits: the same while it stays plugged in, a new one when it is plugged in again.
std::string usb_place(libusb_device* device) {
    // Bus and address are 8-bit, so each fits the three digits of %03u, and the text fits the
    // buffer.
    char place[48];
    std::snprintf(place, sizeof place, "on USB bus %03u device %03u", unsigned(libusb_get_bus_number(device)),
                  unsigned(libusb_get_device_address(device)));
    return place;
}

// This name is used for faults met before the description is known. Vendor and product ids are
// printed as four hex digits. The format's trailing space joins them to the place text. If the
// descriptor cannot be read, a generic name is used.
std::string unnamed_converter(libusb_device* device) {
    libusb_device_descriptor ids{};
    if (libusb_get_device_descriptor(device, &ids) != 0) return "an FTDI converter " + usb_place(device);
    char name[32];
    std::snprintf(name, sizeof name, "FTDI converter %04x:%04x ", unsigned(ids.idVendor),
                  unsigned(ids.idProduct));
    return name + usb_place(device);
}

// The name differs from the unnamed one, so faults from opening are kept apart from faults from
// reading strings.
std::string named_converter(libusb_device* device, const std::string& description) {
    return "\"" + description + "\" " + usb_place(device);
}

// These step texts are keys in faults_ together with the device name. The same text must reach
// failed and succeeded for an outage to end.
constexpr const char* unreadable = "its description cannot be read";
constexpr const char* unopened = "cannot open it";
constexpr const char* slow = "cannot shorten its latency timer";

class libftdi_devices : public device_backend {
public:
    // Returning false keeps the walk going, so every device with a readable description is listed,
    // duplicates included.
    std::vector<std::string> descriptions() override {
        std::vector<std::string> list;
        for_each_device([&](libusb_device*, std::string description) {
            list.push_back(std::move(description));
            return false;
        });
        return list;
    }

    // Only the first device whose description matches is tried. Returning true stops the walk
    // whether the open worked or not, so on failure the result is null.
    std::unique_ptr<device_port> open(const std::string& description) override {
        std::unique_ptr<device_port> port;
        for_each_device([&](libusb_device* device, const std::string& found) {
            if (found != description) return false;
            ftdi_context* context = ftdi_new();
            if (!context) return true;
            const std::string name = named_converter(device, found);
            if (ftdi_usb_open_dev(context, device) != 0) {
                faults_.failed(name, unopened, ftdi_get_error_string(context));
                ftdi_free(context);
                return true;
            }
            faults_.succeeded(name, unopened);
            // A short latency keeps a reply together within the 10 ms interval time-outs; without it the
            // link still works, with replies split more often.
            if (ftdi_set_latency_timer(context, 2) != 0)
                faults_.failed(name, slow, ftdi_get_error_string(context));
            else
                faults_.succeeded(name, slow);
            // The port takes over the context and frees it in close.
            port = std::make_unique<libftdi_port>(context);
            return true;
        });
        return port;
    }

private:
    // Calls `fn(device, description)` for each FTDI device until it returns true. A device whose
    // strings cannot be read (most often: no access to it) cannot be matched by its description.
    template <typename Fn> void for_each_device(Fn fn) {
        // A context of its own, used only to enumerate, and freed once the walk ends.
        ftdi_context* context = ftdi_new();
        if (!context) return;
        ftdi_device_list* list = nullptr;
        // With vendor and product 0, libftdi searches its default FTDI ids. A count of zero or an
        // error means no device is visited.
        if (ftdi_usb_find_all(context, &list, 0, 0) > 0) {
            for (ftdi_device_list* entry = list; entry; entry = entry->next) {
                // Zero-filled, so the string is terminated even when the driver fills the buffer
                // up to its size.
                char description[FT_DESCRIPTION_SIZE] = {};
                const std::string name = unnamed_converter(entry->dev);
                if (ftdi_usb_get_strings(context, entry->dev, nullptr, 0, description, sizeof description,
                                         nullptr, 0) < 0) {
                    faults_.failed(name, unreadable, ftdi_get_error_string(context));
                    continue;
                }
                faults_.succeeded(name, unreadable);
                if (fn(entry->dev, std::string(description))) break;
            }
        }
        if (list) ftdi_list_free(&list);
        ftdi_free(context);
    }

    open_faults faults_;
};

} // namespace

// Never destroyed, like the handle table: a link may close during the program's exit.
device_backend& libftdi_backend() {
    static auto* devices = new libftdi_devices;
    return *devices;
}

} // namespace tvx::ftd2xx
