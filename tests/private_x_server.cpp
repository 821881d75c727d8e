/*
 * Starts Xvfb as a child on a display number that Xvfb picks and reports through a pipe, adds two
 * 800x600 RandR modes to its first output and points DISPLAY at it. The destructor stops the
 * window manager, restores DISPLAY and then stops the server. state, add_key and
 * start_window_manager each open their own connection by name_ and close it before returning, so
 * no connection is held between calls. kill_now sets pid_ to -1, so the destructor sends no
 * further signal to a server that is already gone.
 */
#include "tests/private_x_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tvx::test {

namespace {

// VESA timings; the modes stay after this connection closes.
void add_modes(Display* d);

} // namespace

private_x_server::private_x_server() {
    // Xvfb takes the first free display number itself and writes it to the pipe once it listens, so tests
    // running side by side can never pick the same number.
    int ready[2];
    // Without a pipe the object stays not ok with pid_ -1, and DISPLAY is left as it was.
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies without its destructor must not leave its server running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", nullptr);
        // Reached only when execlp failed; _exit ends the forked copy without running the test
        // process's exit handlers.
        _exit(127);
    }
    // The parent drops its write end, so if Xvfb dies without writing, poll reports a hang-up and
    // read returns 0 instead of waiting for the deadline.
    close(ready[1]);
    std::string number;
    // Reads one character at a time until a newline, within 20 seconds in all: "1\n" gives number
    // "1" and name_ ":1".
    pollfd wait_for{ready[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A timeout returns 0 and an error returns -1; either one ends the wait with whatever
        // digits have arrived.
        if (poll(&wait_for, 1, int(left.count())) <= 0) break;
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) {
        name_ = ":" + number;
        if (Display* d = XOpenDisplay(name_.c_str())) {
            add_modes(d);
            XCloseDisplay(d);
            ok_ = true;
        }
    }
    // The old value is kept so the destructor can restore it, or unset DISPLAY if there was none.
    if (const char* old = std::getenv("DISPLAY")) previous_ = old;
    setenv("DISPLAY", name_.c_str(), 1);
}
// The window manager goes first, while its server still runs. Each child is reaped with waitpid
// after SIGTERM so that none is left as a zombie.
private_x_server::~private_x_server() {
    if (window_manager_ > 0) {
        kill(window_manager_, SIGTERM);
        waitpid(window_manager_, nullptr, 0);
    }
    if (previous_)
        setenv("DISPLAY", previous_->c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
void private_x_server::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Fails if the server never came up or a window manager was already started.
bool private_x_server::start_window_manager() {
    if (!ok_ || window_manager_ > 0) return false;
    window_manager_ = fork();
    if (window_manager_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Points the child at this server even if DISPLAY changed after construction.
        setenv("DISPLAY", name_.c_str(), 1);
        execlp("openbox", "openbox", nullptr);
        _exit(127);
    }
    if (window_manager_ < 0) return false;
    // A window manager that has taken the screen names its check window on the root window.
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!managed && std::chrono::steady_clock::now() < end) {
        // WNOHANG only checks whether Openbox has already exited. Setting -1 afterwards keeps the
        // destructor from signalling a process that has been reaped.
        if (waitpid(window_manager_, nullptr, WNOHANG) == window_manager_) {
            window_manager_ = -1; // it gave up (another one runs, or it cannot start)
            break;
        }
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        // One item means the property holds a window id. The check is repeated every 50 ms for up
        // to 20 seconds.
        managed = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                     &format, &items, &after, &value) == Success &&
                  items == 1;
        if (value) XFree(value);
        if (!managed) usleep(50000);
    }
    XCloseDisplay(d);
    return managed;
}

// XConvertCase gives the lower and upper case of the keysym; for a keysym without case both are
// the same.
bool private_x_server::add_key(const char* keysym) {
    const KeySym lower = XStringToKeysym(keysym);
    if (lower == NoSymbol) return false;
    KeySym low = 0, upper = 0;
    XConvertCase(lower, &low, &upper);
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    int first = 0, last = 0, per_code = 0;
    XDisplayKeycodes(d, &first, &last);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &per_code);
    int free_code = 0;
    // Searches from the highest keycode down for the first one that has no keysym in any column.
    for (int code = last; code >= first && !free_code; --code) {
        bool empty = true;
        for (int i = 0; i < per_code; ++i)
            empty = empty && map[(code - first) * per_code + i] == NoSymbol;
        if (empty) free_code = code;
    }
    XFree(map);
    if (free_code) {
        KeySym both[] = {low, upper};
        // One keycode with two columns: unshifted lower case and shifted upper case. XSync makes
        // the server apply it before the connection closes.
        XChangeKeyboardMapping(d, free_code, 2, both, 1);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return free_code != 0;
}

crtc_state private_x_server::state() const {
    crtc_state s;
    Display* d = XOpenDisplay(name_.c_str());
    // When the server cannot be reached, all fields stay zero.
    if (!d) return s;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[0]);
    for (int i = 0; i < res->nmode; ++i)
        if (res->modes[i].id == crtc->mode) {
            const XRRModeInfo& m = res->modes[i];
            s.width = m.width;
            s.height = m.height;
            // Refresh rate is the pixel clock divided by pixels per frame: 49500000 / (1056 × 625)
            // = 75 Hz. A zero total gives 0 rather than a division by zero.
            s.rate = m.hTotal && m.vTotal ? double(m.dotClock) / (double(m.hTotal) * m.vTotal) : 0;
        }
    XRRFreeCrtcInfo(crtc);
    XRRFreeScreenResources(res);
    int event_base = 0, error_base = 0;
    XRRQueryExtension(d, &event_base, &error_base);
    // The root window's size as the server reports it now, not as the connection began.
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &w, &h, &border, &depth);
    s.screen_width = int(w);
    s.screen_height = int(h);
    XCloseDisplay(d);
    return s;
}

namespace {

void add_modes(Display* d) {
    // Set before any mode is created, so every resource this client makes survives the
    // XCloseDisplay in the constructor.
    XSetCloseDownMode(d, RetainPermanent);
    XRRScreenResources* res = XRRGetScreenResources(d, DefaultRootWindow(d));
    struct timing {
        const char* name;
        unsigned long clock;
        unsigned hss, hse, ht, vss, vse, vt;
    };
    // Per mode: pixel clock in Hz, then horizontal sync start, sync end and total in pixels, then
    // the same three in lines.
    const timing timings[] = {
        {"800x600@75", 49500000, 816, 896, 1056, 601, 604, 625},
        {"800x600@60", 40000000, 840, 968, 1056, 601, 605, 628},
    };
    for (const timing& t : timings) {
        XRRModeInfo m;
        std::memset(&m, 0, sizeof m);
        m.width = 800;
        m.height = 600;
        m.dotClock = t.clock;
        m.hSyncStart = t.hss;
        m.hSyncEnd = t.hse;
        m.hTotal = t.ht;
        m.vSyncStart = t.vss;
        m.vSyncEnd = t.vse;
        m.vTotal = t.vt;
        // A local copy, because XRRModeInfo::name is a non-const pointer; it only has to live
        // until XRRCreateMode has sent it.
        std::string name = t.name;
        m.name = name.data();
        m.nameLength = unsigned(name.size());
        const RRMode id = XRRCreateMode(d, DefaultRootWindow(d), &m);
        XRRAddOutputMode(d, res->outputs[0], id);
    }
    // Flushes the requests to the server before the resources are freed and the connection closes.
    XSync(d, False);
    XRRFreeScreenResources(res);
}

} // namespace

} // namespace tvx::test
