/*
 * Wraps the XRandR calls that the display layer and its guard process use. It reads the CRTC that
 * drives the primary output, lists and looks up modes with their refresh rates, and sets a CRTC's
 * mode with the root screen resized around it. Every change goes through set_mode_and_screen. That
 * function holds a server grab and an error_trap, so X errors come back as false instead of ending
 * the process. encode and decode turn a screen_config into decimal words and back, so a
 * configuration read before a change can travel on a command line and be restored by another
 * process.
 */
#include "platform/display/randr_screen.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>

namespace tvx::display::randr {

namespace {

// Xlib's default error handler ends the process; requests here report their errors instead.
std::mutex errors_lock;
// Set by note_x_error and read by error_trap::ok. It only belongs to one trap while that trap
// holds errors_lock.
bool x_error_seen = false;

// Only records the failure and returns, so the request's caller goes on and later learns of it
// through ok().
int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

// Holds errors_lock for its whole life, so only one trap at a time installs the process-wide
// handler. The constructor's XSync lets earlier requests report their errors to the previous
// handler before the flag is cleared, so those errors are not counted against this trap.
class error_trap {
public:
    explicit error_trap(Display* d) : display_(d), lock_(errors_lock) {
        XSync(display_, False);
        x_error_seen = false;
        previous_ = XSetErrorHandler(note_x_error);
    }
    ~error_trap() { XSetErrorHandler(previous_); }
    // Waits for the server's answer to everything sent; false when any request failed.
    bool ok() {
        // XSync makes the server answer every request sent so far, so any error among them has
        // reached note_x_error before the flag is read.
        XSync(display_, False);
        return !x_error_seen;
    }

private:
    Display* display_;
    std::lock_guard<std::mutex> lock_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// Owns one screen-resources reply for a scope. res is null when the request fails, and every user
// checks it before reading.
struct resources {
    explicit resources(Display* d) : res(XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d))) {}
    ~resources() {
        if (res) XRRFreeScreenResources(res);
    }
    XRRScreenResources* res;
};

// Pixel clock divided by pixels per frame. For example, 148500000 / (2200 × 1125) = 60 Hz. Double
// scan doubles the lines and interlace halves them, which gives the field rate. A zero total gives
// 0 instead of dividing by zero.
double rate_of(const XRRModeInfo& m) {
    if (m.hTotal == 0 || m.vTotal == 0) return 0;
    double lines = m.vTotal;
    if (m.modeFlags & RR_DoubleScan) lines *= 2;
    if (m.modeFlags & RR_Interlace) lines /= 2;
    return double(m.dotClock) / (double(m.hTotal) * lines);
}

// The screen as the server has it now: the connection's own figures are those of its start.
void screen_size(Display* d, int& w, int& h, int& mm_w, int& mm_h) {
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // The root window's geometry is the screen size in pixels as it stands now.
    XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &width, &height, &border, &depth);
    w = int(width);
    h = int(height);
    mm_w = mm_h = 0;
    if (XRRScreenConfiguration* config = XRRGetScreenInfo(d, DefaultRootWindow(d))) {
        int count = 0;
        XRRScreenSize* sizes = XRRConfigSizes(config, &count);
        Rotation rotation = 0;
        const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
        // The millimetres are taken only when the current size index lies inside the size list;
        // otherwise they stay 0.
        if (sizes && current < count) {
            mm_w = sizes[current].mwidth;
            mm_h = sizes[current].mheight;
        }
        XRRFreeScreenConfigInfo(config);
    }
}

// A size in millimetres the server accepts: the one given, or 96 dots per inch when none is known.
int physical(int mm, int pixels) {
    // For example, 1920 pixels with no size known gives lround(1920 × 25.4 / 96) = 508 mm. The max
    // keeps tiny sizes at 1 mm or more, never 0.
    return mm > 0 ? mm : std::max(1, int(std::lround(pixels * 25.4 / 96)));
}

bool set_crtc(Display* d, XRRScreenResources* res, const screen_config& c, RRMode mode) {
    // A copy, because XRRSetCrtcConfig takes a non-const output array.
    std::vector<RROutput> outputs = c.outputs;
    return XRRSetCrtcConfig(d, res, c.crtc, CurrentTime, c.x, c.y, mode, c.rotation, outputs.data(),
                            int(outputs.size())) == RRSetConfigSuccess;
}

// The screen must hold the CRTC at every step: grow it before a larger mode, shrink it after a
// smaller one.
bool set_mode_and_screen(Display* d, const screen_config& c, RRMode mode, int w, int h, int mm_w, int mm_h) {
    error_trap trap(d);
    // The grab keeps other clients from seeing or changing the screen between the resize and the
    // CRTC change.
    XGrabServer(d);
    int now_w = 0, now_h = 0, now_mm_w = 0, now_mm_h = 0;
    screen_size(d, now_w, now_h, now_mm_w, now_mm_h);
    // Each dimension grows to the larger of now and target. From 1920×1080 to 1600×1200, the
    // screen first grows to 1920×1200, the CRTC is set, and then the screen shrinks to 1600×1200.
    const int grow_w = std::max(now_w, w), grow_h = std::max(now_h, h);
    if (grow_w != now_w || grow_h != now_h)
        XRRSetScreenSize(d, DefaultRootWindow(d), grow_w, grow_h, physical(mm_w, grow_w),
                         physical(mm_h, grow_h));
    bool set = false;
    {
        // Read after any resize: a CRTC change carries the configuration's time stamp.
        resources r(d);
        set = r.res && set_crtc(d, r.res, c, mode);
    }
    // The shrink happens only after the CRTC change succeeded and only when the grown size exceeds
    // the target.
    if (set && (grow_w != w || grow_h != h))
        XRRSetScreenSize(d, DefaultRootWindow(d), w, h, physical(mm_w, w), physical(mm_h, h));
    XUngrabServer(d);
    // ok() runs after the ungrab. Both an X error and a refused CRTC change give false.
    return trap.ok() && set;
}

} // namespace

connection::connection() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // CRTCs and outputs need RandR 1.2. Without it the display is closed and display_ stays null,
    // so the connection tests false.
    if (!XRRQueryExtension(d, &event_base, &error_base) || !XRRQueryVersion(d, &major, &minor) || major < 1 ||
        (major == 1 && minor < 2)) {
        XCloseDisplay(d);
        return;
    }
    display_ = d;
}

bool connection::closed_by_server() const {
    if (!display_) return false;
    // This connection asks for no events, so anything waiting to be read is the server's end of it.
    char next = 0;
    // MSG_PEEK leaves the byte for Xlib to read, and MSG_DONTWAIT makes the call return at once on
    // an idle socket.
    const ssize_t waiting = recv(ConnectionNumber(display_), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    // Zero means the server shut the socket. An error other than would-block means the socket is
    // broken. Would-block means the connection is open with nothing waiting.
    return waiting == 0 || (waiting < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

connection::~connection() {
    if (display_) XCloseDisplay(display_);
}

std::optional<screen_config> current(Display* d) {
    resources r(d);
    if (!r.res) return std::nullopt;
    const Window root = DefaultRootWindow(d);
    RROutput primary = XRRGetOutputPrimary(d, root);
    std::vector<RROutput> candidates;
    // XRRGetOutputPrimary gives 0 when no primary is set. The primary may then be visited twice,
    // which only repeats the same lookup.
    if (primary) candidates.push_back(primary);
    for (int i = 0; i < r.res->noutput; ++i)
        candidates.push_back(r.res->outputs[i]);
    for (RROutput out : candidates) {
        XRROutputInfo* info = XRRGetOutputInfo(d, r.res, out);
        if (!info) continue;
        const RRCrtc crtc = info->crtc;
        XRRFreeOutputInfo(info);
        // An output without a CRTC is switched off and cannot give a mode.
        if (!crtc) continue;
        XRRCrtcInfo* ci = XRRGetCrtcInfo(d, r.res, crtc);
        if (!ci) continue;
        screen_config c;
        c.crtc = crtc;
        c.mode = ci->mode;
        c.x = ci->x;
        c.y = ci->y;
        c.rotation = ci->rotation;
        c.outputs.assign(ci->outputs, ci->outputs + ci->noutput);
        XRRFreeCrtcInfo(ci);
        // width and height are the whole screen's size, not the CRTC's.
        screen_size(d, c.width, c.height, c.mm_width, c.mm_height);
        // A CRTC with no mode or no outputs is disabled, so the next candidate is tried.
        if (c.mode && !c.outputs.empty()) return c;
    }
    return std::nullopt;
}

std::vector<mode_info> output_modes(Display* d, const screen_config& config) {
    std::vector<mode_info> modes;
    resources r(d);
    if (!r.res || config.outputs.empty()) return modes;
    // Modes come from the CRTC's first output only. Each id is matched against the screen's mode
    // table to get its timings and rate.
    XRROutputInfo* info = XRRGetOutputInfo(d, r.res, config.outputs.front());
    if (!info) return modes;
    for (int i = 0; i < info->nmode; ++i)
        for (int j = 0; j < r.res->nmode; ++j)
            if (r.res->modes[j].id == info->modes[i]) {
                const XRRModeInfo& m = r.res->modes[j];
                modes.push_back({m.id, m.width, m.height, rate_of(m)});
            }
    XRRFreeOutputInfo(info);
    return modes;
}

std::optional<mode_info> mode_by_id(Display* d, RRMode id) {
    resources r(d);
    if (!r.res) return std::nullopt;
    // Searches the whole screen's table, so the mode need not belong to any particular output.
    for (int j = 0; j < r.res->nmode; ++j)
        if (r.res->modes[j].id == id) {
            const XRRModeInfo& m = r.res->modes[j];
            return mode_info{m.id, m.width, m.height, rate_of(m)};
        }
    return std::nullopt;
}

bool apply(Display* d, const screen_config& base, const mode_info& mode) {
    const bool sideways = base.rotation & (RR_Rotate_90 | RR_Rotate_270);
    // A CRTC rotated by 90 or 270 degrees covers a transposed area, so the width and height are
    // swapped.
    const int w = int(sideways ? mode.height : mode.width), h = int(sideways ? mode.width : mode.height);
    // Keeps the screen's density. For example, 508 mm over 1920 pixels, with a new width of 1280,
    // gives lround(508 × 1280 / 1920) = 339 mm.
    const int mm_w = base.width > 0 ? int(std::lround(double(base.mm_width) * w / base.width)) : 0;
    const int mm_h = base.height > 0 ? int(std::lround(double(base.mm_height) * h / base.height)) : 0;
    // The screen is sized to reach the CRTC's far edge, counting its x and y offset.
    return set_mode_and_screen(d, base, mode.id, base.x + w, base.y + h, mm_w, mm_h);
}

bool restore(Display* d, const screen_config& saved) {
    // Uses the saved mode id and screen size as they are. Saved millimetres of 0 fall back to 96
    // dots per inch through physical().
    return set_mode_and_screen(d, saved, saved.mode, saved.width, saved.height, saved.mm_width,
                               saved.mm_height);
}

std::vector<std::string> encode(const screen_config& c) {
    // The order is crtc, mode, x, y, rotation, width, height, mm_width, mm_height, then each
    // output. decode reads the same order.
    std::vector<std::string> words = {
        std::to_string(c.crtc),   std::to_string(c.mode),     std::to_string(c.x),
        std::to_string(c.y),      std::to_string(c.rotation), std::to_string(c.width),
        std::to_string(c.height), std::to_string(c.mm_width), std::to_string(c.mm_height)};
    for (RROutput o : c.outputs)
        words.push_back(std::to_string(o));
    return words;
}

std::optional<screen_config> decode(const std::vector<std::string>& words) {
    // Ten words at least: the nine fixed fields and at least one output.
    if (words.size() < 10) return std::nullopt;
    std::vector<unsigned long> n;
    for (const std::string& w : words) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(w.c_str(), &end, 10);
        // Every word must be wholly decimal. An empty word or trailing text rejects the whole
        // configuration.
        if (w.empty() || *end) return std::nullopt;
        n.push_back(v);
    }
    screen_config c;
    c.crtc = n[0];
    c.mode = n[1];
    c.x = int(n[2]);
    c.y = int(n[3]);
    c.rotation = Rotation(n[4]);
    c.width = int(n[5]);
    c.height = int(n[6]);
    c.mm_width = int(n[7]);
    c.mm_height = int(n[8]);
    c.outputs.assign(n.begin() + 9, n.end());
    return c;
}

} // namespace tvx::display::randr
