#pragma once
// TRxCalcEdit: an edit for a number. It takes digits (a minus sign when MinValue is negative, a
// decimal separator when DecimalPlaces > 0); when the user leaves it, the value is kept within
// MinValue .. MaxValue (unless both are 0) and shown with DecimalPlaces decimals; text that is not a
// number (pasted) and an emptied field stay as they are. With ZeroEmpty a zero shows as an empty field.
// The calculator button is not offered (ButtonWidth is kept, not drawn).

#include "platform/vcl/stdctrls.h"

#include <optional>

class TRxCalcEdit : public TEdit {
public:
    explicit TRxCalcEdit(TComponent* AOwner);

    // The typed number; 0 for an empty field or text that is not a number.
    double Value() const;
    // Makes the edit show the value it holds, as leaving it does, so that what is used is what the
    // user sees. An empty field or text that is not a number raises EConvertError and stays as typed.
    void CommitValue();
    // Shows the value (clamped) in the edit; fires OnChange when the text changes.
    void SetValue(double v);
    int AsInteger() const;
    void SetAsInteger(int v) { SetValue(v); }
    double MaxValue() const { return max_; }
    void SetMaxValue(double v) { max_ = v; }
    double MinValue() const { return min_; }
    void SetMinValue(double v) { min_ = v; }
    int DecimalPlaces() const { return decimals_; }
    void SetDecimalPlaces(int d);
    bool ZeroEmpty() const { return zero_empty_; }
    void SetZeroEmpty(bool v);
    int ButtonWidth() const { return button_width_; }
    void SetButtonWidth(int w) { button_width_ = w; }

protected:
    void KeyPress(char& Key) override;
    void DoExit() override;

private:
    // The typed number; nothing for an empty field or text that is not a number.
    std::optional<double> typed() const;
    double clamp(double v) const;
    std::string format(double v) const;
    double max_ = 0, min_ = 0;
    int decimals_ = 2;
    bool zero_empty_ = true;
    int button_width_ = 21;
};
