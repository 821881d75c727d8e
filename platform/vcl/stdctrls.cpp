/*
 * Implements the standard controls on top of Qt widgets. The label draws its text itself:
 * text_lines splits the caption into lines, adjust_size sizes the label from those lines, and
 * Paint draws them. The group box also paints itself. Every other control wraps a Qt widget and
 * routes that widget's signals through vcl::guarded into a private handler, which updates the VCL
 * state and fires the event. Setters push their values back to the widget. An updating_ flag marks
 * changes the code makes itself, so the resulting signal or TextChanged does not echo them back.
 */
#include "platform/vcl/stdctrls.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/win32/codepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

namespace {

// Label and group box captions go through this conversion before they are measured and drawn on a
// canvas.
std::string cp1251(const std::string& utf8) {
    return tvx::win32::utf8_to_cp1251(utf8);
}

// The caption's lines, broken at spaces to fit width when wrapping.
std::vector<std::string> text_lines(TCanvas& c, const std::string& text, bool wrap, int width) {
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
    };
    std::string word;
    // A line breaks only when wrapping and the line already holds a word, so a single word wider
    // than width sits alone on an overlong line. For example, with width 50 and words of widths
    // 20, 20 and 20: "ab cd" is placed if it measures 50 or less, and "ab cd ef" then goes past
    // 50, so "ef" starts the next line.
    auto place_word = [&] {
        if (word.empty()) return;
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (wrap && !line.empty() && c.TextWidth(candidate) > width) {
            flush();
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    // A '\r' is dropped. A space separates words only when wrapping; otherwise it stays inside
    // word, so an unwrapped line is placed as one piece. A '\n' always ends a line, so "a\n\nb"
    // gives "a", "" and "b".
    for (char ch : text) {
        if (ch == '\n') {
            place_word();
            flush();
        } else if (ch == '\r') {
        } else if (ch == ' ' && wrap) {
            place_word();
        } else {
            word += ch;
        }
    }
    // The last line is always flushed, so an empty caption still yields one empty line, which
    // gives an auto-sized label the height of one line.
    place_word();
    flush();
    return lines;
}

} // namespace

// ---- TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Paint takes the parent's colour as background while ParentColor is set.
    SetParentColor(true);
    SetBounds(0, 0, 65, 17);
}

// Resizing is needed here because a right-justified auto-sized label keeps its right edge, not its
// left.
void TCustomLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    adjust_size();
    Invalidate();
}

// Layout only moves the text within the current height, so no resize is needed.
void TCustomLabel::SetLayout(TTextLayout l) {
    layout_ = l;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool v) {
    auto_size_ = v;
    adjust_size();
}

void TCustomLabel::SetTransparent(bool v) {
    transparent_ = v;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool v) {
    word_wrap_ = v;
    adjust_size();
    Invalidate();
}

// This is skipped while Loading() is true, and always when AutoSize is off. Text is measured on a
// temporary canvas that carries the label's font. The height is the "Wg" height times the line
// count: for example, two lines of 13 pixels give 26.
void TCustomLabel::adjust_size() {
    if (!auto_size_ || Loading()) return;
    TCanvas c;
    c.Font()->Assign(*Font());
    const auto lines = text_lines(c, cp1251(Caption()), word_wrap_, Width());
    int w = 0;
    for (const auto& l : lines)
        w = std::max(w, c.TextWidth(l));
    const int h = c.TextHeight("Wg") * int(lines.size());
    // With word wrap the width stays and only the height follows the text; without it, the width
    // becomes that of the widest line.
    const int new_w = word_wrap_ ? Width() : w;
    // A right-justified label keeps its right edge.
    const int left = alignment_ == taRightJustify ? Left() + Width() - new_w : Left();
    SetBounds(left, Top(), new_w, h);
}

void TCustomLabel::Paint() {
    TCanvas* c = Canvas();
    const TColor back = ParentColor() && Parent() ? Parent()->Color() : Color();
    if (!transparent_) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(back);
        c->FillRect(ClientRect());
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(*Font());
    const auto lines = text_lines(*c, cp1251(Caption()), word_wrap_, Width());
    const int lh = c->TextHeight("Wg");
    const int total = lh * int(lines.size());
    // Centering uses integer division: a Height of 30 with one 13-pixel line puts y at 8. Text
    // taller than the label starts above 0 for tlCenter and tlBottom.
    int y = layout_ == tlTop ? 0 : layout_ == tlCenter ? (Height() - total) / 2 : Height() - total;
    for (const auto& l : lines) {
        const int tw = c->TextWidth(l);
        const int x = alignment_ == taLeftJustify ? 0
                      : alignment_ == taCenter    ? (Width() - tw) / 2
                                                  : Width() - tw;
        // Disabled text is drawn embossed: once in highlight one pixel down and right, then in
        // shadow at its place. The font colour is then reset so the next line starts from the
        // label's colour.
        if (Enabled()) {
            c->TextOut(x, y, l);
        } else {
            c->Font()->SetColor(clBtnHighlight);
            c->TextOut(x + 1, y + 1, l);
            c->Font()->SetColor(clBtnShadow);
            c->TextOut(x, y, l);
            c->Font()->SetColor(Font()->Color());
        }
        y += lh;
    }
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QPushButton>(this);
    w->native = true;
    // Qt's auto-default would make a focused button the dialog default. With it off, only
    // SetDefault decides.
    w->setAutoDefault(false);
    // The Qt click goes through the virtual Click, so the ModalResult step and any override run
    // for user clicks too.
    QObject::connect(w, &QPushButton::clicked, [this] { vcl::guarded([this] { Click(); }); });
    set_widget(w);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    // ModalResult is set before OnClick fires, so the handler runs with it already set. A result
    // of 0 leaves the form's result untouched.
    if (TCustomForm* f = GetParentForm(this); f && modal_result_ != 0) f->SetModalResult(modal_result_);
    TWinControl::Click();
}

void TButton::SetDefault(bool v) {
    default_ = v;
    static_cast<QPushButton*>(widget())->setDefault(v);
}

void TButton::TextChanged() {
    static_cast<QPushButton*>(widget())->setText(vcl::qt_text(Caption()));
    widget()->setToolTip(ShowHint() ? vcl::qt_text(Hint()) : QString());
}

namespace vcl {

namespace {

// Clicks the first visible, enabled button of the form that has the role.
bool press_button_with(TCustomForm* form, bool (TButton::*role)() const) {
    // The search is depth-first in child order. A hidden or disabled windowed control is skipped
    // together with everything inside it, and non-windowed controls are skipped too. The first
    // match wins.
    std::function<TButton*(TWinControl*)> find = [&](TWinControl* w) -> TButton* {
        for (int i = 0; i < w->ControlCount(); ++i) {
            auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
            if (!c || !c->Visible() || !c->Enabled()) continue;
            if (auto* b = dynamic_cast<TButton*>(c); b && (b->*role)()) return b;
            if (TButton* b = find(c)) return b;
        }
        return nullptr;
    };
    if (TButton* b = find(form)) {
        b->Click();
        return true;
    }
    return false;
}

} // namespace

// A focused button takes Return itself, whether or not it is the Default. The result is false when
// no button was clicked.
bool press_default_button(TCustomForm* form, TWinControl* focused) {
    if (auto* b = dynamic_cast<TButton*>(focused)) {
        b->Click();
        return true;
    }
    return press_button_with(form, &TButton::Default);
}

bool press_cancel_button(TCustomForm* form) {
    return press_button_with(form, &TButton::Cancel);
}

} // namespace vcl

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QCheckBox>(this);
    w->native = true;
    // toggled fires both for user clicks and for setChecked from code, so both paths update
    // checked_ and fire OnClick through the same handler.
    QObject::connect(w, &QCheckBox::toggled, [this](bool v) { vcl::guarded([&] { toggled(v); }); });
    set_widget(w);
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool v) {
    // Setting the current value returns at once, so no OnClick fires. Qt also emits toggled only
    // on an actual change.
    if (v == checked_) return;
    static_cast<QCheckBox*>(widget())->setChecked(v);
}

void TCheckBox::toggled(bool v) {
    checked_ = v;
    Click();
}

void TCheckBox::TextChanged() {
    static_cast<QCheckBox*>(widget())->setText(vcl::qt_text(Caption()));
    widget()->setToolTip(ShowHint() ? vcl::qt_text(Hint()) : QString());
}

// ---- TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QLineEdit>(this);
    w->native = true;
    // textChanged is emitted for typing and for setText alike. So setting Text from code reaches
    // edited and fires OnChange, as the header describes.
    QObject::connect(w, &QLineEdit::textChanged,
                     [this](const QString& t) { vcl::guarded([&] { edited(vcl::from_qt(t)); }); });
    set_widget(w);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

void TEdit::SetMaxLength(int n) {
    max_length_ = n;
    // A MaxLength of 0 or below means no limit here, mapped to 32767, Qt's own default length.
    static_cast<QLineEdit*>(widget())->setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SetReadOnly(bool v) {
    read_only_ = v;
    static_cast<QLineEdit*>(widget())->setReadOnly(v);
}

void TEdit::SelectAll() {
    static_cast<QLineEdit*>(widget())->selectAll();
}

void TEdit::SetBorderStyle(TBorderStyle b) {
    border_style_ = b;
    apply_frame();
}

void TEdit::SetBevelKind(TBevelKind k) {
    bevel_kind_ = k;
    apply_frame();
}

void TEdit::SetBevelInner(TBevelCut c) {
    bevel_inner_ = c;
    apply_frame();
}

void TEdit::SetBevelOuter(TBevelCut c) {
    bevel_outer_ = c;
    apply_frame();
}

void TEdit::apply_frame() {
    auto* w = static_cast<QLineEdit*>(widget());
    // Each cut other than bvNone adds one pixel of border width, so the default inner and outer
    // cuts give 2.
    const int edges = (bevel_inner_ != bvNone) + (bevel_outer_ != bvNone);
    // With no bevel, the style sheet is cleared so that an earlier bevel border disappears, and
    // the native frame appears only for bsSingle.
    if (bevel_kind_ == bkNone || edges == 0) {
        w->setStyleSheet(QString());
        w->setFrame(border_style_ == bsSingle);
        return;
    }
    // The outer cut gives the look; a raised edge is light at the top and left.
    const TBevelCut cut = bevel_outer_ != bvNone ? bevel_outer_ : bevel_inner_;
    TColor top_left = clBtnShadow, bottom_right = clBtnShadow;
    // bkFlat, or a bvSpace cut, keeps all sides clBtnShadow. Otherwise, an outer bvLowered puts
    // shadow at the top and left and highlight at the bottom and right; bvRaised swaps them.
    if (bevel_kind_ != bkFlat && cut != bvSpace) {
        top_left = cut == bvRaised ? clBtnHighlight : clBtnShadow;
        bottom_right = cut == bvRaised ? clBtnShadow : clBtnHighlight;
    }
    const QString tl = vcl::qt_color(top_left).name(), br = vcl::qt_color(bottom_right).name();
    w->setStyleSheet(QString("QLineEdit { border-style: solid; border-width: %1px; border-top-color: %2; "
                             "border-left-color: %2; border-bottom-color: %3; border-right-color: %3; "
                             "padding: 0px; }")
                         .arg(edges)
                         .arg(tl, br));
}

void TEdit::Change() {
    if (OnChange) OnChange(this);
}

void TEdit::TextChanged() {
    // While edited copies the widget's text into Caption, the write back into the widget is
    // skipped. Comparing first avoids rewriting a widget that already shows the text.
    if (updating_) return;
    auto* w = static_cast<QLineEdit*>(widget());
    const QString t = vcl::qt_text(Caption());
    if (w->text() != t) w->setText(t);
}

void TEdit::ColorChanged() {
    QPalette p = widget()->palette();
    // Base is the palette role a line edit fills its text area with.
    p.setColor(QPalette::Base, vcl::qt_color(Color()));
    widget()->setPalette(p);
}

// Caption is updated before OnChange fires, so the handler reads the new text.
void TEdit::edited(const std::string& text) {
    updating_ = true;
    SetCaption(text);
    updating_ = false;
    Change();
}

// ---- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QComboBox>(this);
    w->native = true;
    w->setEditable(true);
    // Typed text is never added to the list, so items_ stays the only source of items.
    w->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(w, &QComboBox::activated, [this](int) {
        vcl::guarded([this] {
            user_text(vcl::from_qt(static_cast<QComboBox*>(widget())->currentText()));
            Change();
        });
    });
    // textEdited comes only from typing, not from setText, so text set by code fires no OnChange.
    QObject::connect(w->lineEdit(), &QLineEdit::textEdited, [this](const QString& t) {
        vcl::guarded([&] {
            user_text(vcl::from_qt(t));
            Change();
        });
    });
    // Any change to Items rebuilds the widget's list. The destructor clears this hook before
    // items_ is destroyed, so that teardown no longer calls reload.
    items_.OnChange = [this] { reload(); };
    set_widget(w);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() {
    items_.OnChange = nullptr;
}

void TComboBox::SetStyle(TComboBoxStyle s) {
    style_ = s;
    auto* w = static_cast<QComboBox*>(widget());
    // The selected index is kept across the switch. Switching to editable gives the box a line
    // edit, which needs the textEdited connection so that typing is reported.
    const int index = w->currentIndex();
    updating_ = true;
    w->setEditable(s != csDropDownList);
    if (w->lineEdit())
        QObject::connect(w->lineEdit(), &QLineEdit::textEdited, [this](const QString& t) {
            vcl::guarded([&] {
                user_text(vcl::from_qt(t));
                Change();
            });
        });
    w->setCurrentIndex(index);
    updating_ = false;
}

int TComboBox::ItemIndex() const {
    auto* w = static_cast<QComboBox*>(widget());
    const int i = w->currentIndex();
    if (i < 0) return -1;
    // A typed text that differs from the item leaves no item selected.
    if (style_ != csDropDownList && w->currentText() != w->itemText(i)) return -1;
    return i;
}

void TComboBox::SetItemIndex(int i) {
    auto* w = static_cast<QComboBox*>(widget());
    updating_ = true;
    if (i < 0 || i >= items_.Count()) {
        w->setCurrentIndex(-1);
        if (w->lineEdit()) w->lineEdit()->clear();
    } else {
        w->setCurrentIndex(i);
        if (w->lineEdit()) w->lineEdit()->setText(w->itemText(i));
    }
    // Caption follows the shown text through user_text, and Change is not called, so SetItemIndex
    // fires no OnChange.
    user_text(vcl::from_qt(w->currentText()));
    updating_ = false;
}

void TComboBox::SetDropDownCount(int n) {
    drop_down_count_ = n;
    // Qt needs at least one visible row, so 0 or a negative count becomes 1.
    static_cast<QComboBox*>(widget())->setMaxVisibleItems(std::max(1, n));
}

void TComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TComboBox::TextChanged() {
    if (updating_) return;
    auto* w = static_cast<QComboBox*>(widget());
    updating_ = true;
    const QString t = vcl::qt_text(Caption());
    // findText gives -1 for text not in the list, so a drop-down list then selects nothing. An
    // editable box shows the text as given.
    const int i = w->findText(t);
    if (style_ == csDropDownList)
        w->setCurrentIndex(i);
    else if (w->lineEdit())
        w->lineEdit()->setText(t);
    updating_ = false;
}

void TComboBox::reload() {
    auto* w = static_cast<QComboBox*>(widget());
    updating_ = true;
    w->clear();
    for (int i = 0; i < items_.Count(); ++i)
        w->addItem(vcl::qt_text(items_.Strings(i)));
    // After the rebuild nothing is selected, and the editable text is set again from Caption.
    w->setCurrentIndex(-1);
    if (w->lineEdit()) w->lineEdit()->setText(vcl::qt_text(Caption()));
    updating_ = false;
}

void TComboBox::user_text(const std::string& text) {
    // The previous flag is restored rather than cleared, because SetItemIndex calls this with
    // updating_ already set.
    const bool was = updating_;
    updating_ = true;
    SetCaption(text);
    updating_ = was;
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    set_widget(new vcl::Surface(this));
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::PaintWindow(TCanvas* canvas) {
    TWinControl::PaintWindow(canvas);
    canvas->Font()->Assign(*Font());
    const std::string text = cp1251(Caption());
    const int th = canvas->TextHeight("Wg");
    // The frame's top runs at half the text height, through the middle of the caption.
    const int top = th / 2;
    // An etched frame: shadow, then highlight one pixel in.
    canvas->Brush()->SetStyle(bsSolid);
    // The highlight frame sits one pixel down and right of the shadow frame, which gives the
    // etched double line.
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->FrameRect(Rect(1, top + 1, Width(), Height()));
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(Rect(0, top, Width() - 1, Height() - 1));
    if (text.empty()) return;
    // The caption is drawn on a solid brush in the box's colour, which covers the frame line
    // behind it.
    canvas->Brush()->SetColor(Color());
    canvas->TextOut(8, 0, text);
}

// ---- TScrollBar

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    auto* w = new vcl::Hosted<QScrollBar>(this, Qt::Horizontal);
    w->native = true;
    QObject::connect(w, &QScrollBar::valueChanged, [this](int v) { vcl::guarded([&] { moved(v); }); });
    set_widget(w);
    SetTabStop(true);
    // Pushes the default range 0..100 and the step sizes into the widget before it is sized.
    sync();
    SetBounds(0, 0, 121, 17);
}

void TScrollBar::SetKind(TScrollBarKind k) {
    kind_ = k;
    static_cast<QScrollBar*>(widget())->setOrientation(k == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TScrollBar::SetPageSize(int v) {
    // A negative page size becomes 0. Going through SetParams rechecks the range and clamps the
    // position, so this throws if Max is now below the page size.
    page_ = std::max(0, v);
    SetParams(position_, min_, max_);
}

void TScrollBar::SetSmallChange(int v) {
    small_ = v;
    sync();
}

void TScrollBar::SetLargeChange(int v) {
    large_ = v;
    sync();
}

void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
    if (AMax < AMin || AMax < page_) throw EInvalidOperation("Scroll bar property out of range");
    min_ = AMin;
    max_ = AMax;
    // The highest position is Max - PageSize + 1. For example, Min 0, Max 100 and PageSize 10 give
    // 91, so a position of 95 becomes 91. A PageSize of 0 or 1 leaves 100.
    const int top = std::max(min_, max_ - std::max(page_ - 1, 0));
    const int p = std::clamp(APosition, min_, top);
    const bool moved_now = p != position_;
    position_ = p;
    sync();
    // The widget already shows the new value when OnChange fires, and OnChange fires only if the
    // position actually moved.
    if (moved_now) Change();
}

void TScrollBar::Change() {
    if (OnChange) OnChange(this);
}

void TScrollBar::sync() {
    auto* w = static_cast<QScrollBar*>(widget());
    updating_ = true;
    w->setRange(min_, std::max(min_, max_ - std::max(page_ - 1, 0)));
    // The page step is at least the large change and never below 1.
    w->setPageStep(std::max(1, std::max(page_, large_)));
    w->setSingleStep(std::max(1, small_));
    // setValue emits valueChanged; updating_ makes moved ignore it, so SetParams alone decides
    // whether OnChange fires.
    w->setValue(position_);
    updating_ = false;
}

void TScrollBar::moved(int v) {
    // Reached only for user moves. The widget's range, set in sync, already keeps v within Min up
    // to the top position.
    if (updating_ || v == position_) return;
    position_ = v;
    Change();
}
