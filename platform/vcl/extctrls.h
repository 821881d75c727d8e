#pragma once
// Panels, paint boxes, images, shapes and timers.

#include "platform/vcl/controls.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/stdctrls.h"

#include <memory>

class QTimer;
namespace vcl {
struct timer_clock;
} // namespace vcl

using TPanelBevel = TBevelCut;

// A container with a bevelled edge and a centred caption. Its window (Handle) can host other
// drawing, such as live video.
class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);
    TPanelBevel BevelOuter() const { return outer_; }
    void SetBevelOuter(TPanelBevel b);
    TPanelBevel BevelInner() const { return inner_; }
    void SetBevelInner(TPanelBevel b);
    int BevelWidth() const { return bevel_width_; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return border_width_; }
    void SetBorderWidth(int w);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

protected:
    void Paint() override;

private:
    TPanelBevel outer_ = bvRaised;
    TPanelBevel inner_ = bvNone;
    int bevel_width_ = 1;
    int border_width_ = 0;
    TAlignment alignment_ = taCenter;
};

// A drawing area on its parent: OnPaint draws on Canvas when the box is painted.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

// Shows a picture at its top-left corner, centred or stretched; a transparent image leaves out the
// pixels of the picture's bottom-left colour.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    TPicture* Picture() { return &picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    bool Center() const { return center_; }
    void SetCenter(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);

protected:
    void Paint() override;

private:
    TPicture picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool transparent_ = false;
};

enum TShapeType { stRectangle, stSquare };

// A rectangle framed in Pen and filled with Brush (clear brush: frame only).
class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType s);
    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }

protected:
    void Paint() override;

private:
    TShapeType shape_ = stRectangle;
    TPen pen_;
    TBrush brush_;
};

// Fires OnTimer every Interval milliseconds from the message loop while Enabled and Interval > 0
// (modal loops included, also one that OnTimer itself waits in, which is then entered again; a
// tick that falls due while one waits to run is dropped). Changing Interval or Enabled restarts
// the period.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    TNotifyEvent OnTimer;

private:
    friend struct vcl::timer_clock;
    void update();
    void fire();
    QTimer* timer_;
    bool fire_queued_ = false;
    bool enabled_ = true;
    unsigned interval_ = 1000;
    // On the test clock: when the current period started, and how often it was restarted.
    unsigned long long started_ = 0;
    unsigned restarts_ = 0;
};

namespace vcl {
// Test seam: with the test clock on, timers leave the real clock and fire only as advance_timers
// moves the test clock on, each at the end of every full Interval since its last (re)start, in the
// order they fall due. Off again, every running timer starts a new period on the real clock.
void set_test_timer_clock(bool on);
void advance_timers(unsigned ms);
} // namespace vcl

namespace vcl {
// A 3D frame: top and left edges in top_left, bottom and right in bottom_right; rect shrinks by width.
void frame3d(TCanvas* canvas, TRect& rect, TColor top_left, TColor bottom_right, int width);
} // namespace vcl

namespace ExtCtrls {
using ::TImage;
using ::TPaintBox;
using ::TPanel;
using ::TShape;
using ::TTimer;
} // namespace ExtCtrls
