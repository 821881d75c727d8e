#pragma once
// When the main window unit's globals are made and when they go. They live in several files, and
// C++ orders the statics of different files in no way of its own, so each definition names its slot
// here and the toolchain builds them in this order, before every static without a slot (the C
// locale, the radar lock), and destroys them after those, in the reverse order.
//
// Start: the lens holder and the flags holder (empty), `cfg` (defaults, then "config.dat"), the
// radar holder (empty). Exit: the radar holder is released (the radar's thread stopped), `cfg`
// writes "config.dat", the flags record goes (`current_global` null), the lens holder is released.

namespace tvx::config {

// For __attribute__((init_priority(...))); 101 and up are the program's own.
inline constexpr int lens_holder_slot = 1001;
inline constexpr int flags_holder_slot = 1002;
inline constexpr int settings_slot = 1003;
inline constexpr int radar_holder_slot = 1004;

} // namespace tvx::config

#define TVX_STARTUP_SLOT(slot) __attribute__((init_priority(tvx::config::slot)))
