/*
 * Emulates the D2XX API over device backends. Opening a description tries the simulated backend,
 * then libftdi, and stores the port in a global table under an integer handle. Each call looks the
 * handle up and gets a shared owner, so a concurrent FT_Close cannot free the device under it. The
 * DCB and timeouts are cached per device under their own lock, while reads and writes go straight
 * to the port with deadlines derived from the cached timeouts.
 */
#include "platform/ftd2xx/ftd2xx.h"

#include "platform/ftd2xx/device_port.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

using tvx::ftd2xx::device_port;

// One open link with the line settings and timeouts last set; it starts at 9600 baud, 8 data bits,
// no parity, one stop bit, with DTR and RTS on.
struct open_device {
    explicit open_device(std::unique_ptr<device_port> p) : port(std::move(p)) {
        std::memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = 9600;
        dcb.fBinary = 1;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
    }
    // Runs when the last shared owner, either the table or a call in progress, lets the device go.
    ~open_device() { port->close(); }

    std::unique_ptr<device_port> port;
    std::mutex state_lock; // guards dcb and timeouts
    DCB dcb;
    COMMTIMEOUTS timeouts{};
};

struct handle_table {
    std::mutex lock;
    std::map<std::uintptr_t, std::shared_ptr<open_device>> open;
    // Handles start at 1 and only grow, so no handle is 0 and a closed handle is not given to
    // another device.
    std::uintptr_t next_id = 1;
};

// Never destroyed: links held by the main unit's globals (the lens) close at exit, after the function-local
// statics made later than them have gone.
handle_table& handles() {
    static auto* table = new handle_table;
    return *table;
}

// The device behind a handle, kept alive for the caller even when another thread closes it.
std::shared_ptr<open_device> find(FT_HANDLE handle) {
    handle_table& t = handles();
    std::lock_guard guard(t.lock);
    auto it = t.open.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.open.end() ? nullptr : it->second;
}

std::vector<std::string> all_descriptions() {
    std::vector<std::string> list = tvx::ftd2xx::libftdi_backend().descriptions();
    for (std::string& d : tvx::ftd2xx::simulated_backend().descriptions())
        list.push_back(std::move(d));
    return list;
}

void copy_description(const std::string& description, char* buffer) {
    // Truncates to FT_DESCRIPTION_SIZE - 1 bytes so the terminating zero always fits in a buffer
    // of FT_DESCRIPTION_SIZE bytes.
    const std::size_t n = std::min<std::size_t>(description.size(), FT_DESCRIPTION_SIZE - 1);
    std::memcpy(buffer, description.data(), n);
    buffer[n] = 0;
}

COMMTIMEOUTS timeouts_of(open_device& device) {
    std::lock_guard guard(device.state_lock);
    // Copied under the lock, so one read uses a consistent set even if another thread changes the
    // timeouts meanwhile.
    return device.timeouts;
}

tvx::win32::comm_result read_from(open_device& device, BYTE* buffer, DWORD n) {
    // The port is called without state_lock held, so a long read does not block changes to the
    // settings.
    return tvx::win32::timed_read(
        timeouts_of(device), buffer, n,
        [&](BYTE* b, DWORD k, tvx::win32::comm_deadline d) { return device.port->read_some(b, k, d); });
}

} // namespace

FT_STATUS FT_ListDevices(PVOID arg1, PVOID arg2, DWORD flags) {
    if (flags & FT_LIST_NUMBER_ONLY) {
        if (!arg1) return FT_INVALID_PARAMETER;
        *static_cast<DWORD*>(arg1) = DWORD(all_descriptions().size());
        return FT_OK;
    }
    if (!(flags & FT_OPEN_BY_DESCRIPTION)) return FT_INVALID_PARAMETER;
    const std::vector<std::string> list = all_descriptions();
    if (flags & FT_LIST_BY_INDEX) {
        // In index mode arg1 carries the index itself, not a pointer to it.
        const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(arg1));
        if (!arg2) return FT_INVALID_PARAMETER;
        if (index >= list.size()) return FT_DEVICE_NOT_FOUND;
        copy_description(list[index], static_cast<char*>(arg2));
        return FT_OK;
    }
    if (flags & FT_LIST_ALL) {
        if (!arg1) return FT_INVALID_PARAMETER;
        char** buffers = static_cast<char**>(arg1);
        std::size_t i = 0;
        // The pointer array ends at a null entry or at the device count, whichever comes first;
        // three devices and two buffers before the null fill two and report 2.
        for (; i < list.size() && buffers[i]; ++i)
            copy_description(list[i], buffers[i]);
        if (arg2) *static_cast<DWORD*>(arg2) = DWORD(i);
        return FT_OK;
    }
    return FT_INVALID_PARAMETER;
}

FT_HANDLE FT_W32_CreateFile(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags, HANDLE) {
    if (!name || !(flags & FT_OPEN_BY_DESCRIPTION)) return INVALID_HANDLE_VALUE;
    // The simulated backend wins when both backends offer the same description.
    std::unique_ptr<device_port> port = tvx::ftd2xx::simulated_backend().open(name);
    if (!port) port = tvx::ftd2xx::libftdi_backend().open(name);
    if (!port) return INVALID_HANDLE_VALUE;
    auto device = std::make_shared<open_device>(std::move(port));
    // Pushes the default DCB to the port so the line matches what FT_W32_GetCommState reports.
    device->port->set_line(device->dcb);
    handle_table& t = handles();
    std::lock_guard guard(t.lock);
    const std::uintptr_t id = t.next_id++;
    t.open.emplace(id, std::move(device));
    return reinterpret_cast<FT_HANDLE>(id);
}

BOOL FT_W32_ReadFile(FT_HANDLE handle, LPVOID buffer, DWORD n, LPDWORD read, LPOVERLAPPED) {
    if (read) *read = 0;
    auto device = find(handle);
    // A null buffer is allowed only for a zero-length read.
    if (!device || (!buffer && n)) return FALSE;
    const auto result = read_from(*device, static_cast<BYTE*>(buffer), n);
    if (read) *read = result.count;
    return result.failed ? FALSE : TRUE;
}

BOOL FT_W32_WriteFile(FT_HANDLE handle, LPCVOID buffer, DWORD n, LPDWORD written, LPOVERLAPPED) {
    if (written) *written = 0;
    auto device = find(handle);
    if (!device || (!buffer && n)) return FALSE;
    // A zero-length write succeeds without touching the port.
    if (n == 0) return TRUE;
    const long sent = device->port->write(static_cast<const BYTE*>(buffer), n,
                                          tvx::win32::write_deadline(timeouts_of(*device), n));
    if (sent < 0) return FALSE;
    if (written) *written = DWORD(sent);
    return TRUE;
}

BOOL FT_W32_GetCommState(FT_HANDLE handle, LPFTDCB dcb) {
    auto device = find(handle);
    if (!device || !dcb) return FALSE;
    std::lock_guard guard(device->state_lock);
    *dcb = device->dcb;
    return TRUE;
}

BOOL FT_W32_SetCommState(FT_HANDLE handle, LPFTDCB dcb) {
    auto device = find(handle);
    if (!device || !dcb) return FALSE;
    // The cached DCB changes only after the port accepts it, so a rejected state leaves the old
    // one reported.
    if (!device->port->set_line(*dcb)) return FALSE;
    std::lock_guard guard(device->state_lock);
    device->dcb = *dcb;
    return TRUE;
}

BOOL FT_W32_SetCommTimeouts(FT_HANDLE handle, LPFTTIMEOUTS timeouts) {
    auto device = find(handle);
    if (!device || !timeouts) return FALSE;
    std::lock_guard guard(device->state_lock);
    device->timeouts = *timeouts;
    return TRUE;
}

BOOL FT_W32_EscapeCommFunction(FT_HANDLE handle, DWORD function) {
    auto device = find(handle);
    if (!device) return FALSE;
    switch (function) {
    case SETDTR:
    case CLRDTR:
        return device->port->set_dtr(function == SETDTR) ? TRUE : FALSE;
    case SETRTS:
    case CLRRTS:
        return device->port->set_rts(function == SETRTS) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

BOOL FT_W32_PurgeComm(FT_HANDLE handle, DWORD flags) {
    auto device = find(handle);
    return device && device->port->purge(flags) ? TRUE : FALSE;
}

BOOL FT_W32_GetCommModemStatus(FT_HANDLE handle, LPDWORD status) {
    auto device = find(handle);
    if (!device || !status) return FALSE;
    const auto bits = device->port->modem_status();
    if (!bits) return FALSE;
    *status = *bits;
    return TRUE;
}

FT_STATUS FT_Read(FT_HANDLE handle, LPVOID buffer, DWORD n, LPDWORD read) {
    if (read) *read = 0;
    auto device = find(handle);
    if (!device) return FT_INVALID_HANDLE;
    // A zero-length read serves as a presence check: FT_IO_ERROR when the port says the device is
    // gone.
    if (n == 0) return device->port->alive() ? FT_OK : FT_IO_ERROR;
    if (!buffer) return FT_INVALID_PARAMETER;
    const auto result = read_from(*device, static_cast<BYTE*>(buffer), n);
    if (read) *read = result.count;
    return result.failed ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
    auto device = find(handle);
    if (!device) return FT_INVALID_HANDLE;
    return device->port->reset() ? FT_OK : FT_IO_ERROR;
}

FT_STATUS FT_ResetPort(FT_HANDLE handle) {
    return FT_ResetDevice(handle);
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    std::shared_ptr<open_device> device;
    {
        handle_table& t = handles();
        std::lock_guard guard(t.lock);
        auto it = t.open.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.open.end()) return FT_INVALID_HANDLE;
        // Removed under the table lock so later lookups fail at once; the port is closed outside
        // the lock so a slow close does not block other handles.
        device = std::move(it->second);
        t.open.erase(it);
    }
    device->port->close();
    return FT_OK;
}
