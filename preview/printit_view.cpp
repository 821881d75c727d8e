// The preview window's view: where the picture lies in the paint box, zoom, panning and painting.

#include "preview/printit.h"

#include "preview/view_geometry.h"

namespace {

constexpr float zoom_step = 0.25f;
constexpr float least_zoom = 1.0f;

// The drag under way: shared by every preview window (there is one).
bool dragging = false;
int last_x = 0, last_y = 0;

} // namespace

void TForm3::ClampView() {
    view_rect r = clamp_view(PaintBox1->ClientWidth(), PaintBox1->ClientHeight(), zoom, pan_x, pan_y);
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
}

void TForm3::PaintBox1Paint(TObject*) {
    if (frame.empty() || picture.empty()) return;
    if (canvas.empty()) canvas.reset(new GDICanvas);
    if (canvas.empty()) return;
    auto c = canvas.get();
    c->attach(PaintBox1->Canvas());
    if (!c->graphics.empty()) {
        Gdiplus::Bitmap* copy = picture.get()->native();
        GdipDrawImageRectI(c->graphics.get()->native(), copy != nullptr ? copy->native() : nullptr, left, top,
                           right - left, bottom - top);
    }
    // The paint box's surface ends with this paint: no graphics may outlive it.
    c->attach(nullptr);
}

void TForm3::zoom_by(float step) {
    zoom += step;
    if (!(zoom >= least_zoom)) zoom = least_zoom;
    ClampView();
    PaintBox1->Repaint();
}

void TForm3::Button1Click(TObject*) {
    zoom_by(zoom_step);
}

void TForm3::Button2Click(TObject*) {
    zoom_by(-zoom_step);
}

void TForm3::ScrollBox1MouseWheelUp(TObject*, TShiftState, const TPoint&, bool&) {
    zoom_by(zoom_step);
}

void TForm3::ScrollBox1MouseWheelDown(TObject*, TShiftState, const TPoint&, bool&) {
    zoom_by(-zoom_step);
}

void TForm3::PaintBox1MouseMove(TObject*, TShiftState Shift, int X, int Y) {
    if ((Shift & ssLeft) == 0) {
        dragging = false;
        return;
    }
    if (!dragging) {
        dragging = true;
        last_x = X;
        last_y = Y;
    }
    pan_x += X - last_x;
    pan_y += Y - last_y;
    last_x = X;
    last_y = Y;
    ClampView();
    PaintBox1->Repaint();
}

void TForm3::ScrollBox1Resize(TObject*) {
    ClampView();
}
