#pragma once
// A private X server (Xvfb) for tests that need a real display: on a free display number, without TCP,
// at 1024x768, never reset between clients, with the RandR modes 800x600 at 75 Hz and at 60 Hz added to its
// output as a graphics card would list them. It ends with the object. DISPLAY is set to it while it runs.

#include <sys/types.h>

#include <optional>
#include <string>

namespace tvx::test {

struct crtc_state {
    unsigned width = 0, height = 0; // the CRTC's mode
    double rate = 0;                // Hz
    int screen_width = 0, screen_height = 0;
};

class private_x_server {
public:
    private_x_server();
    ~private_x_server();
    private_x_server(const private_x_server&) = delete;
    private_x_server& operator=(const private_x_server&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    // The primary output's CRTC and the screen as the server has them now.
    crtc_state state() const;
    // Starts a window manager on the server (Openbox with its defaults, as scripts/run does); true once
    // it manages the screen. It ends before the server.
    bool start_window_manager();
    // Gives a free key of the keyboard the keysym (by its X name, with its upper case beside it), so that
    // programs started afterwards know it and xdotool sends it without remapping a key on the fly.
    bool add_key(const char* keysym);
    // Ends the server at once (SIGKILL), as a crash would: its clients lose their connections.
    void kill_now();

private:
    std::string name_;
    pid_t pid_ = -1;
    pid_t window_manager_ = -1;
    bool ok_ = false;
    std::optional<std::string> previous_;
};

} // namespace tvx::test
