#pragma once
// Simulated lens controller behind "USB Camera Lens Control": ENQ (05) is answered ACK (06); a
// 19-byte request frame (STX, command, 'E', function, value, ..., ETX, CRC-16/ARC high byte first) is
// answered ACK and a 19-byte reply frame tagged A0 with the function's position in bytes 6-7.
// Frames with a wrong CRC or no ETX get no answer.

#include "platform/ftd2xx/virtual_device.h"

#include <array>

namespace tvx::ftd2xx {

inline constexpr const char* lens_description = "USB Camera Lens Control";

class simulated_lens : public virtual_device {
public:
    simulated_lens() : virtual_device(lens_description) {}

    void set_zoom(WORD position);
    void set_focus(WORD position);
    // Where autofocus leaves the focus.
    void set_autofocus_target(WORD position);
    // Answer ENQ with this byte instead of ACK.
    void set_enq_answer(BYTE answer);
    WORD zoom() const;
    WORD focus() const;
    int frames() const;      // request frames with a good CRC
    int autofocuses() const; // autofocus commands

protected:
    void on_open() override;
    void on_byte(BYTE b) override;

private:
    void request();

    std::array<BYTE, 19> frame_{};
    std::size_t filled_ = 0;
    WORD zoom_ = 4096;
    WORD focus_ = 500;
    WORD autofocus_target_ = 800;
    BYTE enq_answer_ = 0x06;
    int frames_ = 0;
    int autofocuses_ = 0;
};

// CRC-16/ARC (reflected 0xA001, start 0) of the bytes, as the lens computes it.
WORD lens_crc16(const BYTE* data, std::size_t n);

} // namespace tvx::ftd2xx
