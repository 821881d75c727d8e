/*
 * Runs the number edit as three children sharing one timer: the edit, where typed text is checked
 * and parsed into value_; the button box, whose presses start the timer; and the display box,
 * which draws the value while the edit is not in use. The timer has two jobs, told apart by its
 * Tag: stepping while a button is held, and the 5 s count that ends editing after the pointer has
 * left. mode_ decides how both boxes are drawn. setValue writes the edit's text, which comes back
 * through OnEditChange, and silent_ and stepping_ decide whether that fires OnChange.
 */
#include "console/controls/float_edit.h"

#include "platform/vcl/format_settings.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The repeat timer's Tag.
enum timer_mode { pressed = 0, repeating = 2, leave_timeout = 4 };

// Spin timings: the wait before a held button first repeats, the repeat period, and how long the
// edit stays after the pointer leaves while it has the focus.
constexpr unsigned first_step_delay_ms = 250;
constexpr unsigned repeat_ms = 100;
constexpr unsigned leave_timeout_ms = 5000;
constexpr int default_width = 70;
constexpr int default_height = 22;
// The light and dark fields of the spin buttons; the held button gets the dark one.
constexpr TColor button_light = 0x00EBDCD0;   // RGB 208, 220, 235
constexpr TColor button_dark = 0x00CBB9A9;    // RGB 169, 185, 203
// Backgrounds of the display's integer and fraction fields.
constexpr TColor integer_field = 0x00FEE3CE;  // RGB 206, 227, 254
constexpr TColor fraction_field = 0x00E9CFBA; // RGB 186, 207, 233
// Half the base of each arrow triangle, in pixels.
constexpr int arrow_half_width = 4;

} // namespace

TFloatEdit::TFloatEdit(TComponent* AOwner) : TWinControl(AOwner) {
    create_window();
    // Below the edit a row of the control's own window shows, in its parent's colour as in VCL.
    SetParentColor(true);
    // The timer starts disabled; only a press, or the pointer leaving while the edit has the
    // focus, enables it.
    timer_ = new TTimer(this);
    timer_->SetInterval(first_step_delay_ms);
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](TObject* s) { OnClick(s); };

    edit_ = new TEdit(this);
    edit_->SetParent(this);
    edit_->OnKeyPress = [this](TObject* s, char& k) { OnKeyPress(s, k); };
    edit_->OnChange = [this](TObject* s) { OnEditChange(s); };

    button_panel_ = new TPanel(this);
    button_panel_->SetParent(this);
    button_panel_->SetDoubleBuffered(true);
    button_box_ = new TPaintBox(button_panel_);
    button_box_->SetParent(button_panel_);
    button_box_->OnPaint = [this](TObject* s) { Paint(s); };
    button_box_->TControl::OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        OnMouseDown(s, b, sh, x, y);
    };
    button_box_->TControl::OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        OnMouseUp(s, b, sh, x, y);
    };

    display_panel_ = new TPanel(this);
    display_panel_->SetParent(this);
    display_panel_->SetDoubleBuffered(true);
    display_box_ = new TPaintBox(display_panel_);
    display_box_->SetParent(display_panel_);
    display_box_->OnPaint = [this](TObject* s) { Paint2(s); };

    mode_ = resting;
    // SetBounds lays out the edit and both panels, so it must come after all three are made;
    // setValue then fills the edit with 0 at two decimals.
    SetBounds(Left(), Top(), default_width, default_height);
    setValue(0);

    edit_->SetBorderStyle(bsNone);
    edit_->SetBevelKind(bkFlat);
    edit_->SetBevelInner(bvNone);
    edit_->SetBevelOuter(bvRaised);
    edit_->SetName("TEdit");

    font_ = std::make_unique<TFont>();
    edit_->SetFont(font_.get());
    // Leaving the control brings the resting display back and pulls an out-of-range typed value
    // into range.
    TWinControl::OnExit = [this](TObject* s) { LostFocus(s); };
}

TFloatEdit::~TFloatEdit() {
    // Stops the timer so it cannot tick while the children are being destroyed.
    timer_->SetEnabled(false);
}

void TFloatEdit::setFont(TFont* f) {
    if (!f) return;
    font_->Assign(*f);
    edit_->SetFont(font_.get());
}

void TFloatEdit::setMaxValue(float v) {
    // Rejected unless strictly above Min, and setMinValue mirrors this, so Min < Max holds for
    // every value set here; Value is not clamped until it is next set or the focus leaves.
    if (v > min_) max_ = v;
}

void TFloatEdit::setMinValue(float v) {
    if (v < max_) min_ = v;
}

void TFloatEdit::setStep(float v) {
    // A step as large as the range or larger is ignored; a negative step makes the up button count
    // down.
    if (v < max_ - min_) step_ = v;
}

float TFloatEdit::clamped(float v) const {
    return std::clamp(v, min_, max_);
}

// An out-of-range x leaves the stored value alone, but it is clamped anyway, which pulls it in
// after the range has narrowed. Example: 3.14159 is shown as "3.14", or "3,14" with a comma
// separator; the edit's change event parses that text back, so value_ keeps only two decimals.
void TFloatEdit::setValue(float x) {
    if (x >= min_ && x <= max_) value_ = x;
    value_ = clamped(value_);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(value_));
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '.', DecimalSeparator);
    // Outside a step, silent_ stops the change event raised by SetText from firing OnChange;
    // during a step it stays false, so the step is reported.
    if (!stepping_) silent_ = true;
    edit_->SetText(shown);
    if (!stepping_) silent_ = false;
}

void TFloatEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The edit takes the whole width and one pixel less than the height. With a 70 by 22 control
    // and an edit 21 high, the buttons sit at x 54, y 1, 15 by 19, and the display covers x 1 to
    // 54 at the same height.
    edit_->SetBounds(0, 0, AWidth, AHeight - 1);
    const int eh = edit_->Height();
    button_panel_->SetBounds(AWidth - eh + 5, 1, eh - 6, eh - 2);
    button_panel_->SetColor(edit_->Color());
    button_panel_->SetBevelInner(bvNone);
    button_panel_->SetBevelOuter(bvNone);
    // Each paint box is offset by -1 and two pixels larger than its panel, so its outermost pixel
    // ring falls outside the panel and is clipped.
    button_box_->SetBounds(-1, -1, button_panel_->Width() + 2, button_panel_->Height() + 2);
    display_panel_->SetBounds(1, 1, button_panel_->Left() - 1, eh - 2);
    display_box_->SetBounds(-1, -1, display_panel_->Width() + 2, display_panel_->Height() + 2);
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TFloatEdit::Dispatch(TMessage& Message) {
    // Pointer enter and leave go only to OnLeave and are not passed to the inherited handler.
    if (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE) {
        OnLeave(Message);
        return;
    }
    TWinControl::Dispatch(Message);
}

void TFloatEdit::OnKeyPress(TObject*, char& Key) {
    // A key press while the leave count runs restarts it, so the edit stays 5 s after the last
    // key.
    if (timer_->Enabled() && timer_->Tag() == leave_timeout) {
        timer_->SetEnabled(false);
        timer_->SetEnabled(true);
    }
    if (Key == '.' || Key == ',')
        Key = DecimalSeparator;
    else if (!((Key >= '0' && Key <= '9') || Key == '-' || Key == '%' || Key == '\'' || Key == VK_BACK ||
               Key == VK_RETURN))
        Key = 0;
}

void TFloatEdit::OnEditChange(TObject*) {
    const std::string& text = edit_->Text();
    // An emptied edit keeps the previous value.
    if (text.empty()) return;
    std::string rebuilt;
    bool separator = false;
    // The first '.' or ',' becomes DecimalSeparator and later ones are dropped: with a comma
    // separator, "1.2,5" becomes "1,25".
    for (char c : text) {
        if (c != '.' && c != ',')
            rebuilt += c;
        else if (!separator)
            rebuilt += DecimalSeparator, separator = true;
    }
    // A changed text comes back here through the edit's own change event, which finishes the work.
    if (rebuilt != text) {
        edit_->SetText(rebuilt);
        return;
    }
    double number = 0;
    try {
        // Text that does not parse, such as a lone "-", leaves value_ unchanged.
        number = StrToFloat(rebuilt);
    } catch (const EConvertError&) {
        return;
    }
    // Also rejects NaN, since every comparison with it is false, and magnitudes a float cannot
    // hold.
    if (!(std::fabs(number) <= FLT_MAX)) return;
    // Typed values are stored without clamping; LostFocus brings them into range.
    value_ = float(number);
    if (display_panel_->Visible()) display_box_->Repaint();
    if (OnChange && !silent_) OnChange(this);
}

void TFloatEdit::OnMouseDown(TObject*, TMouseButton, TShiftState, int, int Y) {
    // The upper half of the button box steps up, the lower half down.
    mode_ = Y < button_box_->Height() * 0.5 ? up_held : down_held;
    Paint(this);
    timer_->SetTag(pressed);
    // Every press waits the same time before its first repeat, whatever the timer last ran for.
    timer_->SetInterval(first_step_delay_ms);
    // The first tick comes 250 ms later; a release before then is handled in OnMouseUp.
    timer_->SetEnabled(true);
}

void TFloatEdit::OnClick(TObject*) {
    // The leave count ran out: editing ends as if the focus had left.
    if (timer_->Tag() == leave_timeout) {
        timer_->SetEnabled(false);
        LostFocus(this);
        return;
    }
    // stepping_ lets the change event raised by setValue fire OnChange. Example: 99.9 + 0.25 with
    // Max 100 gives 100.
    stepping_ = true;
    // A step that would pass a bound ends on it.
    if (mode_ == up_held)
        setValue(clamped(value_ + step_));
    else if (mode_ == down_held)
        setValue(clamped(value_ - step_));
    stepping_ = false;
    // After the first tick of a hold, the timer switches to the faster repeat period.
    if (timer_->Tag() == pressed) {
        timer_->SetTag(repeating);
        timer_->SetInterval(repeat_ms);
    }
}

void TFloatEdit::OnMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // A running leave count is left alone; a step timer is stopped.
    if (timer_->Tag() != leave_timeout) timer_->SetEnabled(false);
    // A Tag still at pressed means the button was released before the first tick, so the click
    // steps once here.
    if (timer_->Tag() == pressed) OnClick(timer_);
    // A control that came to rest meanwhile stays resting; otherwise the buttons return to their
    // editing look.
    if (mode_ != resting) mode_ = editing;
    Paint(this);
}

void TFloatEdit::OnLeave(TMessage& Message) {
    // Pointer in: the display hides, uncovering the edit. Pointer out: with the edit focused, the
    // display returns only when the 5 s count ticks; otherwise at once.
    if (Message.Msg == CM_MOUSEENTER) {
        mode_ = editing;
        Paint(this);
        display_panel_->Hide();
    } else if (edit_->Focused()) {
        timer_->SetInterval(leave_timeout_ms);
        timer_->SetTag(leave_timeout);
        timer_->SetEnabled(true);
    } else {
        mode_ = resting;
        Paint(this);
        display_panel_->Show();
    }
}

void TFloatEdit::LostFocus(TObject*) {
    mode_ = resting;
    Paint(this);
    display_panel_->Show();
    // A typed value outside the range is brought into it once the user is done with the control.
    const float typed = value_;
    if (clamped(typed) == typed) return;
    // setValue ignores the out-of-range argument but clamps value_: with range 0 to 100, a typed
    // 150 becomes 100 and "100.00" is shown. OnChange is fired here because setValue kept its own
    // change event silent.
    setValue(typed);
    if (OnChange) OnChange(this);
}

void TFloatEdit::Paint(TObject*) {
    TCanvas* c = button_box_->Canvas();
    const int w = button_box_->Width(), h = button_box_->Height();
    // mx is the arrows' centre column and half the line between the two buttons.
    const int mx = int(w * 0.5), half = int(h * 0.5);
    c->Brush()->SetStyle(bsSolid);
    // At rest the box takes the button face colour and shows no fields.
    c->Brush()->SetColor(mode_ == resting ? clBtnFace : edit_->Color());
    c->FillRect(Rect(0, 0, w, h));
    if (mode_ != resting) {
        // The held button's dark field goes over the other one, reaching into it.
        const TRect upper = Rect(1, 1, w - 1, half + (mode_ == up_held ? 2 : 0));
        const TRect lower = Rect(1, half - (mode_ == down_held ? 1 : 0), w - 1, 2 * half);
        const auto fill = [c](const TRect& r, TColor colour) {
            c->Brush()->SetColor(colour);
            c->FillRect(r);
        };
        const TColor upper_colour = mode_ == up_held ? button_dark : button_light;
        const TColor lower_colour = mode_ == down_held ? button_dark : button_light;
        // The held field is filled last so that its overlap stays on top.
        if (mode_ == up_held) {
            fill(lower, lower_colour);
            fill(upper, upper_colour);
        } else {
            fill(upper, upper_colour);
            fill(lower, lower_colour);
        }
    }
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(clBlack);
    c->Pen()->SetWidth(1);
    // Away from rest the arrows sit one pixel further apart.
    const int q = mode_ == resting ? 1 : 2;
    for (int r = arrow_half_width; r >= 0; --r) {
        // Drawn row by row from the widest (r = 4) to the tip: the up arrow widens downward, the
        // down arrow upward. With h = 21 at rest, half is 10, so the up arrow spans rows 4 to 8
        // and the down arrow rows 12 to 16.
        const int up_y = int(half * 0.5 + r - q), down_y = int(half * 1.5 - r + q);
        c->MoveTo(mx - r, up_y);
        c->LineTo(mx + r, up_y);
        c->MoveTo(mx - r, down_y);
        c->LineTo(mx + r, down_y);
    }
}

void TFloatEdit::Paint2(TObject*) {
    TCanvas* c = display_box_->Canvas();
    const int w = display_box_->Width(), h = display_box_->Height();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(edit_->Color());
    c->FillRect(Rect(0, 0, w, h));
    c->Font()->Assign(*edit_->Font());
    // The fraction field fits two digits plus 6 pixels; the integer field fills the rest.
    const int fraction_width = c->TextWidth("00") + 6;
    c->Brush()->SetColor(integer_field);
    c->FillRect(Rect(0, 0, w - fraction_width, h));

    // Rounded to the nearest hundredth away from zero; a negative value keeps its sign on the
    // integer part ("-0," for a value between -1 and 0).
    const bool negative = value_ < 0;
    const float v = negative ? value_ - 0.005f : value_ + 0.005f;
    // Clamped before the int conversion so that a very large float gives INT_MIN or INT_MAX.
    // Example: -0.456 gives v = -0.461, i = 0 and f = 46, shown as "-0," and "46".
    const double whole = std::clamp(std::trunc(double(v)), double(INT_MIN), double(INT_MAX));
    const int i = int(whole);
    const int f = int(std::fabs(double(v) - whole) * 100);
    const std::string integer = (negative && i == 0 ? "-0" : std::to_string(i)) + ",";
    const int top = int((h - c->TextHeight(integer)) * 0.5);
    // The integer text ends where the fraction field, drawn next, begins, and is centred
    // vertically; its separator is always a comma.
    c->TextOut(w - fraction_width - c->TextWidth(integer) - 2, top, integer);

    c->Brush()->SetColor(fraction_field);
    c->FillRect(Rect(w - fraction_width - 2, 0, w + 1, h));
    char fraction[16];
    // min keeps the field at two digits.
    std::snprintf(fraction, sizeof fraction, "%02d", std::min(f, 99));
    c->TextOut(w - fraction_width, top, fraction);
}

namespace Floatedit {

void Register() {
    RegisterComponents("Plus", {"TFloatEdit"});
}

} // namespace Floatedit
