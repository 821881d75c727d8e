#pragma once
// TFloatEdit: a windowed control for a decimal number (a 32-bit float) between Min and Max.
//
// It is made of an edit for typing, two spin buttons at its right end and a resting display that
// covers the edit and shows the value as its integer part and two decimals on two coloured fields.
// The edit shows while the pointer is over the control. When the pointer leaves, the resting display
// comes back at once, or, while the edit has the focus, 5 seconds after the last key press; it comes
// back too when the control loses the focus, and the value is then brought into [Min, Max].
//
// A spin button steps the value by Step once per click; held, it steps again after 250 ms and then
// every 100 ms, up to Max or down to Min. OnChange fires for steps and typing, never for Value set by
// the program. "." and "," typed become the DecimalSeparator; a second separator is dropped.

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

#include <memory>

class TFloatEdit : public TWinControl {
public:
    explicit TFloatEdit(TComponent* AOwner);
    ~TFloatEdit() override;

    // The control's own font, the edit's font; setFont takes over another font's attributes.
    TFont* Font() const { return font_.get(); }
    void setFont(TFont* f);
    float Max() const { return max_; }
    // Accepted only above Min.
    void setMaxValue(float v);
    float Min() const { return min_; }
    // Accepted only below Max.
    void setMinValue(float v);
    float Step() const { return step_; }
    // Accepted only below Max - Min (a negative step too).
    void setStep(float v);
    float Value() const { return getvalue(); }
    float getvalue() const { return value_; }
    // Stored only within [Min, Max]; the stored value is then brought into the range and shown.
    void setValue(float x);
    TNotifyEvent OnChange;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Dispatch(TMessage& Message) override;

    // The look of the buttons and the display, and the parts, for the layer's tests.
    enum mode_t { editing = 0, resting = 1, up_held = 2, down_held = 3 };
    int mode() const { return mode_; }
    TEdit* edit() const { return edit_; }
    TPaintBox* button_box() const { return button_box_; }
    TPanel* display_panel() const { return display_panel_; }
    TPaintBox* display_box() const { return display_box_; }
    TTimer* repeat_timer() const { return timer_; }

protected:
    // The button box's mouse handlers.
    virtual void OnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void OnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The edit's key filter: digits, "-", "%", "'", Backspace and Enter pass; "." and "," become the
    // decimal separator; any other character is dropped.
    virtual void OnKeyPress(TObject* Sender, char& Key);

private:
    void OnEditChange(TObject* Sender);
    // The repeat timer's tick: a step, or the end of the leave time-out.
    void OnClick(TObject* Sender);
    void OnLeave(TMessage& Message);
    void LostFocus(TObject* Sender);
    // The spin buttons, also drawn at once whenever the mode changes.
    void Paint(TObject* Sender);
    // The resting display.
    void Paint2(TObject* Sender);
    float clamped(float v) const;

    TTimer* timer_;
    TEdit* edit_;
    TPanel* button_panel_;
    TPaintBox* button_box_;
    TPanel* display_panel_;
    TPaintBox* display_box_;
    std::unique_ptr<TFont> font_;
    bool stepping_ = false;
    bool silent_ = false;
    int mode_ = resting;
    float value_ = 0, max_ = 100, min_ = 0, step_ = 0.25f;
};

namespace Floatedit {
// Registers TFloatEdit on the palette page "Plus".
void Register();
} // namespace Floatedit
