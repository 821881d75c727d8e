#pragma once
// Simulated radars behind the converter "USB Radar 'Sorvan'": each answers its model's exchanges
// byte for byte and reports the speeds a test sets (or a speed source gives).

#include "platform/ftd2xx/virtual_device.h"

#include <array>
#include <functional>

namespace tvx::ftd2xx {

inline constexpr const char* radar_description = "USB Radar 'Sorvan'";

struct radar_speeds {
    int first = 0;  // Sorvan first speed; Dravel tag F1
    int second = 0; // Sorvan second speed; Dravel tag F2
    int patrol = 0; // Dravel tag F8; the Sorvan has none
};

class simulated_radar : public virtual_device {
public:
    simulated_radar() : virtual_device(radar_description) {}

    void set_speeds(radar_speeds speeds);
    // Replaces the fixed speeds with a source asked at every speed request.
    void set_speed_source(std::function<radar_speeds()> source);
    // The speed replies to the next n speed requests are not sent, whatever happens to the link
    // between them (closings, reopenings, initialisations, whose replies are sent).
    void miss_speed_replies(int n);

    // What the host has done since the device was made: the times it opened the device, and the
    // speed requests it sent.
    int opens() const;
    int speed_requests() const;

protected:
    radar_speeds current_speeds() const; // lock held
    // Counts an opening. Lock held.
    void count_open() { ++opens_; }
    // Counts a speed request; true when its reply is to be missed. Lock held.
    bool speed_reply_missed();

private:
    radar_speeds speeds_;
    std::function<radar_speeds()> source_;
    int missed_speed_replies_ = 0;
    int opens_ = 0;
    int speed_requests_ = 0;
};

// Sorvan: 0x80 -> 0xA7; 21 03 -> its 9-byte parameter block with checksum; 21 04 + 8 bytes -> the
// checksum of the new block; 21 06 -> 21 00 first second.
class simulated_sorvan : public simulated_radar {
public:
    simulated_sorvan();

    // The block as the radar holds it (bytes 0-7); the host loads bytes 4-7 with command 4.
    std::array<BYTE, 8> parameters() const;
    WORD mode_flags() const;
    WORD gain() const;
    int loads() const; // blocks loaded with command 4

protected:
    void on_open() override;
    void on_byte(BYTE b) override;

private:
    enum class state { idle, prefix, loading };
    void command(BYTE b);

    std::array<BYTE, 8> block_;
    std::array<BYTE, 8> incoming_{};
    std::size_t loaded_ = 0;
    int loads_ = 0;
    state state_ = state::idle;
};

// Dravel: each FE command is answered FD and the command byte (FE A1 with FD alone); after FD 3F
// the speed reply follows: [F8 patrol FE] F1 first F2 second FE 50, values from 239 escaped as
// EF tag value-239, a negative value's tag left out, the patrol group only in moving mode.
class simulated_dravel : public simulated_radar {
public:
    // The last settings the host sent: 0 until it sent one.
    BYTE mode() const;
    BYTE sensitivity() const;
    BYTE direction() const;
    int initialisations() const; // FE A1 commands seen

protected:
    void on_open() override;
    void on_byte(BYTE b) override;

private:
    void command(BYTE b);

    bool prefix_ = false;
    BYTE mode_ = 0;
    BYTE sensitivity_ = 0;
    BYTE direction_ = 0;
    int initialisations_ = 0;
};

} // namespace tvx::ftd2xx
