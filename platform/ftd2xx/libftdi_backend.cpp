// Real FTDI converters through libftdi1, found by the description string of their USB descriptor.

#include "platform/ftd2xx/device_port.h"
#include "platform/ftd2xx/ftd2xx.h"

#include <ftdi.h>

#include <mutex>
#include <thread>

namespace tvx::ftd2xx {

namespace {

class libftdi_port : public device_port {
public:
    explicit libftdi_port(ftdi_context* context) : context_(context) {}
    ~libftdi_port() override { close(); }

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

    long write(const BYTE* buffer, DWORD n, win32::comm_deadline) override {
        std::lock_guard guard(lock_);
        if (!context_) return -1;
        const int sent = ftdi_write_data(context_, buffer, int(n));
        return sent < 0 ? -1 : sent;
    }

    bool set_line(const DCB& dcb) override {
        static const ftdi_parity_type parities[] = {NONE, ODD, EVEN, MARK, SPACE};
        static const ftdi_stopbits_type stops[] = {STOP_BIT_1, STOP_BIT_15, STOP_BIT_2};
        if (dcb.Parity > 4 || dcb.StopBits > 2 || (dcb.ByteSize != 7 && dcb.ByteSize != 8)) return false;
        std::lock_guard guard(lock_);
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

    bool alive() override { return modem_status().has_value(); }

    bool reset() override {
        std::lock_guard guard(lock_);
        return context_ && ftdi_usb_reset(context_) == 0;
    }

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

// Calls `fn(context, device, description)` for each FTDI device until it returns true.
template <typename Fn> void for_each_device(Fn fn) {
    ftdi_context* context = ftdi_new();
    if (!context) return;
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(context, &list, 0, 0) > 0) {
        for (ftdi_device_list* entry = list; entry; entry = entry->next) {
            char description[FT_DESCRIPTION_SIZE] = {};
            if (ftdi_usb_get_strings(context, entry->dev, nullptr, 0, description, sizeof description,
                                     nullptr, 0) < 0)
                continue;
            if (fn(entry->dev, std::string(description))) break;
        }
    }
    if (list) ftdi_list_free(&list);
    ftdi_free(context);
}

class libftdi_devices : public device_backend {
public:
    std::vector<std::string> descriptions() override {
        std::vector<std::string> list;
        for_each_device([&](libusb_device*, std::string description) {
            list.push_back(std::move(description));
            return false;
        });
        return list;
    }

    std::unique_ptr<device_port> open(const std::string& description) override {
        std::unique_ptr<device_port> port;
        for_each_device([&](libusb_device* device, const std::string& found) {
            if (found != description) return false;
            ftdi_context* context = ftdi_new();
            if (!context) return true;
            if (ftdi_usb_open_dev(context, device) != 0) {
                ftdi_free(context);
                return true;
            }
            // A short latency keeps a reply together within the 10 ms interval time-outs.
            ftdi_set_latency_timer(context, 2);
            port = std::make_unique<libftdi_port>(context);
            return true;
        });
        return port;
    }
};

} // namespace

// Never destroyed, like the handle table: a link may close during the program's exit.
device_backend& libftdi_backend() {
    static auto* devices = new libftdi_devices;
    return *devices;
}

} // namespace tvx::ftd2xx
