// Start-up and shutdown. Qt's raster painting needs no start; GDI+'s counted tokens are kept so that
// calls made while no start is active fail as they would.

#include <set>
#include <stdexcept>

#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/startup_state.h"

namespace tvx::gdiplus {
namespace {

// Process-wide: the live tokens, a counter so that no token is handed out twice, the counts the
// seam reports, and a one-shot fault.
struct state {
    std::set<std::uintptr_t> tokens;
    std::uintptr_t next_token = 1;
    activity seen;
    startup_fault fault = startup_fault::none;
};

state& current() {
    static state s;
    return s;
}

} // namespace

// Started while any token from GdiplusStartup has not yet been shut down.
bool started() {
    return !current().tokens.empty();
}

void graphics_made() {
    ++current().seen.live_graphics;
}

void graphics_deleted() {
    --current().seen.live_graphics;
}

activity current_activity() {
    return current().seen;
}

void set_startup_fault(startup_fault fault) {
    current().fault = fault;
}

} // namespace tvx::gdiplus

GpStatus GdiplusStartup(std::uintptr_t* token, const Gdiplus::GdiplusStartupInput* input,
                        Gdiplus::GdiplusStartupOutput*) {
    auto& s = tvx::gdiplus::current();
    tvx::gdiplus::startup_fault fault = s.fault;
    // The fault is cleared before acting on it, so it affects only this one start, even when it
    // throws.
    s.fault = tvx::gdiplus::startup_fault::none;
    if (fault == tvx::gdiplus::startup_fault::missing_library)
        throw std::runtime_error("GDI+ is not installed");
    if (fault == tvx::gdiplus::startup_fault::status) return Gdiplus::GenericError;
    if (token == nullptr || input == nullptr) return Gdiplus::InvalidParameter;
    if (input->GdiplusVersion != 1) return Gdiplus::UnsupportedGdiplusVersion;
    *token = s.next_token++;
    s.tokens.insert(*token);
    ++s.seen.startups;
    return Gdiplus::Ok;
}

void GdiplusShutdown(std::uintptr_t token) {
    auto& s = tvx::gdiplus::current();
    // An unknown or already shut-down token is ignored and not counted.
    if (s.tokens.erase(token) != 0) ++s.seen.shutdowns;
}
