/*
 * Lets the pointer drag the target control. install swaps the target's three mouse handlers for
 * lambdas that call this record's methods, keeping the old ones, and restore puts them back.
 * MouseDown with the left button stores the pointer's screen position and the control's Top and
 * Left, MouseMove shifts the control by how far the pointer has moved since, and MouseUp ends the
 * drag. Each method then calls the saved handler, if there was one. The lambdas capture this, so
 * restore has to run before the record is destroyed.
 */
#include "console/any_drag.h"

AnyDrag::AnyDrag(TControl* t) : target(t) {}

void AnyDrag::install() {
    saved_mouse_up = target->OnMouseUp;
    saved_mouse_down = target->OnMouseDown;
    saved_mouse_move = target->OnMouseMove;
    dragging = 0;
    target->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MouseDown(s, b, sh, x, y);
    };
    target->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        MouseUp(s, b, sh, x, y);
    };
    target->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { MouseMove(s, sh, x, y); };
}

void AnyDrag::restore() {
    target->OnMouseUp = saved_mouse_up;
    target->OnMouseDown = saved_mouse_down;
    target->OnMouseMove = saved_mouse_move;
}

void AnyDrag::MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!dragging && Button == mbLeft) {
        // Screen coordinates are used rather than X and Y, which are relative to the control and
        // shift as it moves. For example, a drag begun with the pointer at x 100 and Left 50 sets
        // Left to 80 once the pointer reaches x 130.
        const TPoint p = Mouse->CursorPos();
        start_x = p.x;
        start_y = p.y;
        start_top = target->Top();
        start_left = target->Left();
        dragging = 1;
    }
    if (saved_mouse_down) saved_mouse_down(Sender, Button, Shift, X, Y);
}

void AnyDrag::MouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    if (dragging) {
        target->SetLeft(Mouse->CursorPos().x + start_left - start_x);
        target->SetTop(Mouse->CursorPos().y + start_top - start_y);
    }
    if (saved_mouse_move) saved_mouse_move(Sender, Shift, X, Y);
}

void AnyDrag::MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Releasing any button ends the drag, not only the left one.
    dragging = 0;
    if (saved_mouse_up) saved_mouse_up(Sender, Button, Shift, X, Y);
}
