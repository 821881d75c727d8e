/*
 * Lens simulation. on_byte gathers the bytes of a frame that starts with STX. request checks each
 * full 19-byte frame, updates zoom or focus and queues the answer through reply. The public
 * setters and getters take the device lock.
 */
#include "platform/ftd2xx/simulated_lens.h"

namespace tvx::ftd2xx {

// Each byte is folded in low bit first. Zero bytes give 0.
WORD lens_crc16(const BYTE* data, std::size_t n) {
    WORD crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? WORD((crc >> 1) ^ 0xA001) : WORD(crc >> 1);
    }
    return crc;
}

void simulated_lens::set_zoom(WORD position) {
    auto guard = hold();
    zoom_ = position;
}

void simulated_lens::set_focus(WORD position) {
    auto guard = hold();
    focus_ = position;
}

void simulated_lens::set_autofocus_target(WORD position) {
    auto guard = hold();
    autofocus_target_ = position;
}

void simulated_lens::set_enq_answer(BYTE answer) {
    auto guard = hold();
    enq_answer_ = answer;
}

WORD simulated_lens::zoom() const {
    auto guard = hold();
    return zoom_;
}

WORD simulated_lens::focus() const {
    auto guard = hold();
    return focus_;
}

int simulated_lens::frames() const {
    auto guard = hold();
    return frames_;
}

int simulated_lens::autofocuses() const {
    auto guard = hold();
    return autofocuses_;
}

void simulated_lens::on_open() {
    filled_ = 0;
}

// Outside a frame, every byte except ENQ and STX is ignored. Inside one, every byte is stored, 05
// and 02 included, so a frame is always exactly 19 bytes counted from its STX.
void simulated_lens::on_byte(BYTE b) {
    if (filled_ > 0) {
        frame_[filled_++] = b;
        if (filled_ == frame_.size()) {
            filled_ = 0;
            request();
        }
        return;
    }
    if (b == 0x05)
        reply({enq_answer_});
    else if (b == 0x02)
        frame_[filled_++] = b;
}

void simulated_lens::request() {
    // The CRC covers bytes 1-16, from the command through the ETX.
    const WORD crc = lens_crc16(&frame_[1], 16);
    if (frame_[16] != 0x03 || frame_[17] != BYTE(crc >> 8) || frame_[18] != BYTE(crc)) return;
    // frames_ counts every frame with a good CRC, even one whose command then gets no answer.
    ++frames_;
    const BYTE command = frame_[1];
    const BYTE function = frame_[3];
    const WORD value = WORD(frame_[4] << 8 | frame_[5]);
    // Command 21 sets a value: function 0 zoom, 1 focus, 3 autofocus. Other functions change
    // nothing but are still answered. Command 31 only queries, and any other command gets no
    // answer.
    if (command == 0x21) {
        if (function == 0)
            zoom_ = value;
        else if (function == 1)
            focus_ = value;
        else if (function == 3) {
            focus_ = autofocus_target_;
            ++autofocuses_;
        }
    } else if (command != 0x31) {
        return;
    }
    // Every function other than 0 reports the focus.
    const WORD position = function == 0 ? zoom_ : focus_;
    std::vector<BYTE> answer(19, 0);
    answer[0] = 0x02;
    answer[1] = 0xA0;
    answer[2] = 0x45;
    answer[3] = function;
    answer[6] = BYTE(position >> 8);
    answer[7] = BYTE(position);
    answer[16] = 0x03;
    const WORD answer_crc = lens_crc16(&answer[1], 16);
    answer[17] = BYTE(answer_crc >> 8);
    answer[18] = BYTE(answer_crc);
    reply({0x06});
    // ACK and the frame are separate replies, so drop_replies can lose either one. Passing 2 lets
    // a bad_checksum fault alter the frame's last CRC byte.
    reply(std::move(answer), 2);
}

} // namespace tvx::ftd2xx
