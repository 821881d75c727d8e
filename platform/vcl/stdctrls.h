#pragma once
// Labels, buttons, check boxes, edits, combo boxes, group boxes and scroll bars.
//
// Which setters fire events follows VCL: setting a check box's Checked fires OnClick (when the value
// changes); setting an edit's Text fires OnChange (when the text changes); setting a combo box's
// ItemIndex fires nothing; setting a scroll bar's Position fires OnChange when it moves.

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/string_list.h"

#include <string>

class QPushButton;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text drawn on its parent. With AutoSize the control takes the size of its text.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* AOwner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout l);
    bool AutoSize() const { return auto_size_; }
    virtual void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool v);

protected:
    void Paint() override;
    void TextChanged() override { adjust_size(); }
    void FontChanged() override { adjust_size(); }
    void adjust_size();

private:
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool auto_size_ = true;
    bool transparent_ = false;
    bool word_wrap_ = false;
};

class TLabel : public TCustomLabel {
public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// A push button. Click sets the parent form's ModalResult to the button's, then fires OnClick.
// A Default button is clicked by Return anywhere on its form, a Cancel button by Escape.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    void Click() override;
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int ModalResult() const { return modal_result_; }
    void SetModalResult(int r) { modal_result_ = r; }

protected:
    void TextChanged() override;
    bool OwnerPainted() const override { return false; }

private:
    bool default_ = false;
    bool cancel_ = false;
    int modal_result_ = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return checked_; }
    // Fires OnClick when the value changes.
    void SetChecked(bool v);
    TCheckBoxState State() const { return checked_ ? cbChecked : cbUnchecked; }
    void SetState(TCheckBoxState s) { SetChecked(s == cbChecked); }

protected:
    void TextChanged() override;
    bool OwnerPainted() const override { return false; }

private:
    void toggled(bool v);
    bool checked_ = false;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    int MaxLength() const { return max_length_; }
    void SetMaxLength(int n);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool v);
    void SelectAll();
    // bsSingle: the sunken frame of an edit; bsNone: no frame. A bevel (BevelKind other than bkNone,
    // with a cut other than bvNone) is drawn around the text instead, one line for each cut: flat in
    // clBtnShadow, else raised or lowered in the button colours.
    TBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TBorderStyle b);
    TBevelKind BevelKind() const { return bevel_kind_; }
    void SetBevelKind(TBevelKind k);
    TBevelCut BevelInner() const { return bevel_inner_; }
    void SetBevelInner(TBevelCut c);
    TBevelCut BevelOuter() const { return bevel_outer_; }
    void SetBevelOuter(TBevelCut c);
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    void TextChanged() override;
    void ColorChanged() override;
    bool OwnerPainted() const override { return false; }
    bool UsesFontColor() const override { return true; }

private:
    void edited(const std::string& text);
    void apply_frame();
    int max_length_ = 0;
    bool read_only_ = false;
    bool updating_ = false;
    TBorderStyle border_style_ = bsSingle;
    TBevelKind bevel_kind_ = bkNone;
    TBevelCut bevel_inner_ = bvRaised;
    TBevelCut bevel_outer_ = bvLowered;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s);
    TStrings* Items() { return &items_; }
    int ItemIndex() const;
    // Selects an item without firing OnChange; an index outside the list selects none (-1).
    // An editable box shows the item's text.
    void SetItemIndex(int i);
    int DropDownCount() const { return drop_down_count_; }
    void SetDropDownCount(int n);
    // Fires when the user picks an item or edits the text.
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    void TextChanged() override;
    bool OwnerPainted() const override { return false; }
    bool UsesFontColor() const override { return true; }

private:
    void reload();
    void user_text(const std::string& text);
    TStringList items_;
    TComboBoxStyle style_ = csDropDown;
    int drop_down_count_ = 8;
    bool updating_ = false;
};

// A frame with a caption around its child controls.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);

protected:
    void PaintWindow(TCanvas* canvas) override;
};

enum TScrollBarKind { sbHorizontal, sbVertical };

// Position stays within Min .. Max - PageSize + 1 (Max when PageSize is 0 or 1); OnChange fires when
// it moves, from the user or from code.
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* AOwner);
    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind k);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    int PageSize() const { return page_; }
    void SetMin(int v) { SetParams(position_, v, max_); }
    void SetMax(int v) { SetParams(position_, min_, v); }
    void SetPosition(int v) { SetParams(v, min_, max_); }
    void SetPageSize(int v);
    int SmallChange() const { return small_; }
    void SetSmallChange(int v);
    int LargeChange() const { return large_; }
    void SetLargeChange(int v);
    // Raises EInvalidOperation when Max is below Min or below PageSize.
    void SetParams(int APosition, int AMin, int AMax);
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    bool OwnerPainted() const override { return false; }

private:
    void sync();
    void moved(int v);
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0, max_ = 100, position_ = 0, page_ = 0, small_ = 1, large_ = 1;
    bool updating_ = false;
};

namespace StdCtrls {
using ::TButton;
using ::TCheckBox;
using ::TComboBox;
using ::TEdit;
using ::TGroupBox;
using ::TLabel;
using ::TScrollBar;
} // namespace StdCtrls
