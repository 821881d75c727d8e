/*
 * Radar simulations. The base holds fixed speeds, an optional speed source and counters for a
 * test. Sorvan and Dravel each parse host bytes in on_byte with their own small state and answer
 * through reply. The helpers marked lock held are reached from on_byte, which runs with the device
 * lock taken.
 */
#include "platform/ftd2xx/simulated_radar.h"

#include <numeric>

namespace tvx::ftd2xx {

void simulated_radar::set_speeds(radar_speeds speeds) {
    auto guard = hold();
    speeds_ = speeds;
}

void simulated_radar::set_speed_source(std::function<radar_speeds()> source) {
    auto guard = hold();
    source_ = std::move(source);
}

void simulated_radar::miss_speed_replies(int n) {
    auto guard = hold();
    missed_speed_replies_ = n;
}

radar_speeds simulated_radar::current_speeds() const {
    // Once a source is set it overrides the fixed speeds. It is asked at each answered request,
    // with the lock held.
    return source_ ? source_() : speeds_;
}

int simulated_radar::opens() const {
    auto guard = hold();
    return opens_;
}

int simulated_radar::speed_requests() const {
    auto guard = hold();
    return speed_requests_;
}

bool simulated_radar::speed_reply_missed() {
    // Every request is counted, missed ones included. No opening resets the count or the pending
    // misses.
    ++speed_requests_;
    if (missed_speed_replies_ <= 0) return false;
    --missed_speed_replies_;
    return true;
}

// ---- Sorvan

namespace {

BYTE sum_from(BYTE start, const std::array<BYTE, 8>& block) {
    // The bytes are added to start and the sum is cut to a byte. A block of zeros seeded with 0x25
    // gives 0x25.
    return BYTE(std::accumulate(block.begin(), block.end(), unsigned(start)));
}

} // namespace

simulated_sorvan::simulated_sorvan() : block_{0x5A, 0x13, 0x07, 0xC4, 0x09, 0x80, 0x00, 0x10} {}

std::array<BYTE, 8> simulated_sorvan::parameters() const {
    auto guard = hold();
    return block_;
}

WORD simulated_sorvan::mode_flags() const {
    auto guard = hold();
    // Little-endian: with the default block, bytes 09 80 give 0x8009, and gain bytes 00 10 give
    // 0x1000.
    return WORD(block_[4] | block_[5] << 8);
}

WORD simulated_sorvan::gain() const {
    auto guard = hold();
    return WORD(block_[6] | block_[7] << 8);
}

int simulated_sorvan::loads() const {
    auto guard = hold();
    return loads_;
}

// The parse state is reset, so a command half sent on an earlier link is not carried on.
void simulated_sorvan::on_open() {
    count_open();
    state_ = state::idle;
    loaded_ = 0;
}

void simulated_sorvan::on_byte(BYTE b) {
    switch (state_) {
    case state::loading:
        // While loading, the next 8 bytes are taken verbatim, even 0x21 or 0x80. The answer's sum
        // is seeded 0x25; a block read with command 3 is seeded 0x24.
        incoming_[loaded_++] = b;
        if (loaded_ == incoming_.size()) {
            block_ = incoming_;
            ++loads_;
            state_ = state::idle;
            reply({sum_from(0x25, block_)}, 1);
        }
        return;
    case state::prefix:
        // The byte after 21 is the command. An unknown one returns to idle without an answer.
        state_ = state::idle;
        command(b);
        return;
    case state::idle:
        if (b == 0x80)
            reply({0xA7});
        else if (b == 0x21)
            state_ = state::prefix;
        return;
    }
}

void simulated_sorvan::command(BYTE b) {
    switch (b) {
    case 0x03: {
        std::vector<BYTE> answer(block_.begin(), block_.end());
        answer.push_back(sum_from(0x24, block_));
        reply(std::move(answer), 1);
        break;
    }
    case 0x04:
        loaded_ = 0;
        state_ = state::loading;
        break;
    case 0x06: {
        if (speed_reply_missed()) break;
        const radar_speeds s = current_speeds();
        // The speeds are cut to a byte, so 300 goes out as 44.
        reply({0x21, 0x00, BYTE(s.first), BYTE(s.second)});
        break;
    }
    default:
        break;
    }
}

// ---- Dravel

namespace {

// A negative value leaves the tag out; one above 494 goes out as 301, "no value".
void put_value(std::vector<BYTE>& frame, BYTE tag, int value) {
    if (value < 0) return;
    frame.push_back(tag);
    // Values 0-238 take one byte. A larger one goes out as EF, the tag, then value-239. For
    // example, 300 gives F1 EF F1 3D, and 494 gives F1 EF F1 FF.
    if (value >= 0 && value < 0xEF) {
        frame.push_back(BYTE(value));
        return;
    }
    const int escaped = value <= 0xEF + 0xFF ? value - 0xEF : 301 - 0xEF;
    frame.insert(frame.end(), {0xEF, tag, BYTE(escaped)});
}

} // namespace

BYTE simulated_dravel::mode() const {
    auto guard = hold();
    return mode_;
}

BYTE simulated_dravel::sensitivity() const {
    auto guard = hold();
    return sensitivity_;
}

BYTE simulated_dravel::direction() const {
    auto guard = hold();
    return direction_;
}

int simulated_dravel::initialisations() const {
    auto guard = hold();
    return initialisations_;
}

void simulated_dravel::on_open() {
    count_open();
    prefix_ = false;
}

void simulated_dravel::on_byte(BYTE b) {
    // Bytes are ignored unless they follow FE. In FE FE, the second FE is taken as an unknown
    // command and gets no answer.
    if (prefix_) {
        prefix_ = false;
        command(b);
    } else if (b == 0xFE) {
        prefix_ = true;
    }
}

void simulated_dravel::command(BYTE b) {
    // Setting commands, and 4C which changes nothing, fall through to the final FD + command
    // reply. A1 is answered FD alone. Unknown commands get no answer.
    switch (b) {
    case 0xA1:
        ++initialisations_;
        reply({0xFD});
        return;
    case 0x4C:
        break;
    case 0x35:
    case 0x36:
        mode_ = b;
        break;
    case 0x39:
    case 0x3A:
    case 0x3B:
        sensitivity_ = b;
        break;
    case 0x3C:
    case 0x3D:
        direction_ = b;
        break;
    case 0x3F: {
        // The acknowledgement is sent even when the speed reply is to be missed.
        reply({0xFD, 0x3F});
        if (speed_reply_missed()) return;
        const radar_speeds s = current_speeds();
        std::vector<BYTE> frame;
        // In mode 36 the patrol group comes first, closed by FE.
        if (mode_ == 0x36) {
            put_value(frame, 0xF8, s.patrol);
            frame.push_back(0xFE);
        }
        put_value(frame, 0xF1, s.first);
        put_value(frame, 0xF2, s.second);
        frame.insert(frame.end(), {0xFE, 0x50});
        reply(std::move(frame));
        return;
    }
    default:
        return;
    }
    reply({0xFD, b});
}

} // namespace tvx::ftd2xx
