// The radar's link reader in front of the reply decoders: each radar type's initialisation, its speed
// requests and its replies, over a link whose reads hand out the next bytes of the input (fewer once
// it runs out, as a line that falls silent). The first byte chooses the radar type, the mode and
// whether the radar is initialised first. A read never asks for more than its buffer holds, and the
// speeds shown stay within what a reply can carry.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/critsection.h"
#include "engine/devices/radar.h"

namespace {

class scripted_link final : public XController {
public:
    scripted_link(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool write_raw(const BYTE*, DWORD n, DWORD* count) override {
        if (count) *count = n;
        return true;
    }
    bool write(const BYTE* buffer, DWORD n, DWORD* count) override { return write_raw(buffer, n, count); }
    bool read(BYTE* buffer, DWORD n, DWORD* count) override {
        const DWORD k = DWORD(std::min<std::size_t>(n, size - at));
        std::memcpy(buffer, data + at, k);
        at += k;
        if (count) *count = k;
        return k == n;
    }
    bool open(const char*) override { return true; }
    bool reopen() override { return true; }
    void close() override {}
    bool purge() override { return true; }
    bool set_line(int, BYTE, BYTE) override { return true; }
    bool escape(DWORD) override { return true; }
    bool handle_valid() const override { return true; }
    bool is_open() const override { return true; }
    HANDLE native_handle() const override { return nullptr; }
    BYTE kind() const override { return 0; }
    const char* type_name() const override { return "ScriptedLink"; }

    bool drained() const { return at == size; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// One radar for the process; its own polling thread is ended, so that only the target drives it.
IRadar& radar() {
    static IRadar* made = [] {
        auto* r = new IRadar;
        r->stop();
        return r;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    IRadar& r = radar();
    cclock_t lock;
    auto* link = new scripted_link(data + 1, size - 1);
    r.transport.reset(link);
    r.set_type(data[0] & 1 ? tvx::config::radar_model::dravel : tvx::config::radar_model::sorvan);
    r.set_mobility(data[0] >> 1 & 1);
    if (data[0] & 4) r.init_radar();
    for (int i = 0; i < 64 && !link->drained(); ++i) {
        r.request_speed();
        r.read_reply();
    }
    const tvx::devices::radar_reading shown = r.reading.load();
    for (const int speed : {shown.speed1, shown.speed2, shown.patrol})
        if (speed < 0 || speed > 999) std::abort();
    return 0;
}
