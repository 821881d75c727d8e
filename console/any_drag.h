#pragma once
// AnyDrag: moves a window with the pointer while the left button is held on its background. It takes
// over the window's three mouse events and calls the handlers it found there after its own work.
// The window's events must be given back (restore) before the record goes.

#include "platform/vcl/controls.h"

struct AnyDrag {
    explicit AnyDrag(TControl* target);

    // Points the target's mouse events at this record, keeping the handlers found there.
    void install();
    // Gives the target its own handlers back.
    void restore();

    void MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

    TMouseEvent saved_mouse_up;
    TMouseEvent saved_mouse_down;
    TMouseMoveEvent saved_mouse_move;
    BYTE dragging = 0;
    std::int32_t start_x = 0, start_y = 0; // the pointer on the screen when the drag began
    std::int32_t start_top = 0, start_left = 0;
    TControl* target;
};
