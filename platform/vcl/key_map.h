#pragma once
// Inside the window layer and its test helpers only: the one map between the windows' virtual-key
// codes and Qt's keys, read one way for key events and the other for menu shortcuts and sent keys.

#include "platform/vcl/controls.h"

#include <span>

namespace vcl {

// A Qt key and whether it comes from the numeric keypad; key 0 is none.
struct QtKey {
    int key = 0;
    bool keypad = false;
    friend bool operator==(const QtKey&, const QtKey&) = default;
};

struct KeyRow {
    WORD vk;
    QtKey qt;
};

// The virtual key of a Qt key; 0 for a key the windows have no code for. A keypad key without a
// keypad code of its own (an arrow with Num Lock off) is the main keyboard's key.
WORD virtual_key(QtKey k);
// The Qt key that gives a virtual key; key 0 for a code the map does not hold.
QtKey qt_key(WORD vk);

// Every pair of the map: each reads back the same both ways.
std::span<const KeyRow> key_rows();
// Further Qt keys that give a virtual key whose own key is another (Backtab and Tab, Enter and Return).
std::span<const KeyRow> key_aliases();

} // namespace vcl
