#pragma once
// What the display layer and its guard process do with XRandR: read the primary output's mode,
// find a mode by size and rate, and apply a mode with the screen resized around it.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <optional>
#include <string>
#include <vector>

namespace tvx::display::randr {

// One CRTC with its mode and the screen size around it.
struct screen_config {
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    int width = 0, height = 0;       // the screen, pixels
    int mm_width = 0, mm_height = 0; // the screen, millimetres
};

struct mode_info {
    RRMode id;
    unsigned width, height;
    double rate; // Hz
};

// An X connection with RandR 1.2 or later; empty when there is none.
class connection {
public:
    connection();
    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    Display* display() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }
    // The server has closed the connection (it ended). No request may go out on it then: Xlib ends
    // the process on a connection it finds broken.
    bool closed_by_server() const;

private:
    Display* display_ = nullptr;
};

// The primary output's CRTC (or the first output that has one) as it is now.
std::optional<screen_config> current(Display* d);
// The modes that output offers, in the server's order (preferred first).
std::vector<mode_info> output_modes(Display* d, const screen_config& config);
std::optional<mode_info> mode_by_id(Display* d, RRMode id);
// Sets the CRTC to `mode` with the screen sized to it, keeping the screen's dots per millimetre;
// false when the server refused.
bool apply(Display* d, const screen_config& base, const mode_info& mode);
// Puts a saved configuration back (mode and screen size); false when the server refused.
bool restore(Display* d, const screen_config& saved);

// The configuration as words for the guard's command line, and back.
std::vector<std::string> encode(const screen_config& config);
std::optional<screen_config> decode(const std::vector<std::string>& words);

} // namespace tvx::display::randr
