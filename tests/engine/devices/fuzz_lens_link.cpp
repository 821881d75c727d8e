// The lens's link reader in front of the reply check: the presence handshake and the position
// queries and settings, over the FTDI layer to a peer whose answers come from the input. Each
// time the lens sends ENQ or a whole request frame the peer answers with the input's next chunk:
// a length byte (taken modulo 22), then that many bytes; a chunk cut short leaves the lens to wait
// out its read time-out, as a line that falls silent. Whatever comes back, every exchange ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/devices/lens.h"
#include "platform/ftd2xx/simulated_lens.h"
#include "platform/ftd2xx/virtual_device.h"

namespace {

class scripted_peer final : public tvx::ftd2xx::virtual_device {
public:
    scripted_peer(const std::uint8_t* data, std::size_t size)
        : virtual_device(tvx::ftd2xx::lens_description), script(data, data + size) {}

protected:
    void on_open() override {
        at = 0;
        filled = 0;
    }
    void on_byte(BYTE b) override {
        if (filled > 0) {
            if (++filled == request_frame) {
                filled = 0;
                answer();
            }
        } else if (b == stx) {
            filled = 1;
        } else if (b == enq) {
            answer();
        }
    }

private:
    static constexpr std::size_t request_frame = 19;
    static constexpr BYTE stx = 0x02, enq = 0x05;

    void answer() {
        if (at >= script.size()) return;
        const std::size_t wanted = script[at++] % 22;
        const std::size_t n = std::min(wanted, script.size() - at);
        reply(
            std::vector<BYTE>(script.begin() + std::ptrdiff_t(at), script.begin() + std::ptrdiff_t(at + n)));
        at += n;
    }

    std::vector<BYTE> script;
    std::size_t at = 0;
    std::size_t filled = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512) return 0;
    auto peer = std::make_shared<scripted_peer>(data, size);
    tvx::ftd2xx::register_device(peer);
    {
        ILens lens;
        if (lens.present) {
            WORD current = 0, second = 0;
            lens.get_zoom(current, second);
            lens.get_focus(current, second);
            lens.set_zoom(ILens::wide_position);
        }
    }
    tvx::ftd2xx::unregister_device(peer);
    return 0;
}
