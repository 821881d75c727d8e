#include "console/controls/cbutton.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdint>

namespace {

using pixel_t = std::uint32_t;

// The 32-bit scan-line form of a colour: 0x00RRGGBB.
pixel_t pixel_form(TColor c) {
    const auto v = std::uint32_t(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// A 32-bit work layer addressed by (x, y) from the top-left.
class layer {
public:
    explicit layer(TBitmap* b) : b_(b) {}
    int width() const { return b_->Width(); }
    int height() const { return b_->Height(); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
    pixel_t get(int x, int y) const { return row(y)[x] & 0x00FFFFFFu; }
    void set(int x, int y, pixel_t p) { row(y)[x] = p & 0x00FFFFFFu; }

private:
    pixel_t* row(int y) const { return static_cast<pixel_t*>(b_->ScanLine(y)); }
    TBitmap* b_;
};

std::unique_ptr<TBitmap> copy_of(TBitmap* b) {
    auto c = std::make_unique<TBitmap>();
    c->Assign(b);
    return c;
}

void fill(TBitmap* b, TColor c) {
    b->Canvas()->Brush()->SetStyle(bsSolid);
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->FillRect(Rect(0, 0, b->Width(), b->Height()));
}

void keyed_on_own_corner(TBitmap* b) {
    b->SetTransparent(true);
    b->SetTransparentColor(b->Canvas()->Pixel(0, 0));
}

// Colours at which the caption's text outline is off: the seven-digit 0x1FFFFFF that the button has
// always taken for "no colour", and the platform's clNone itself.
bool no_text_outline(TColor c) {
    return c == 0x1FFFFFF || c == clNone;
}

} // namespace

TCButton::TCButton(TComponent* AOwner) : TCustomLabel(AOwner) {
    SetAutoSize(false);
    if (auto* w = dynamic_cast<TWinControl*>(AOwner)) w->SetDoubleBuffered(true);
}

TCButton::~TCButton() {
    if (img_list_) img_list_->RemoveFreeNotification(this);
}

void TCButton::set_autosize(bool v) {
    if (v == autosize_) return;
    autosize_ = v;
    if (v) AssignImage();
}

void TCButton::set_alignh(TCB_TextHAlign a) {
    align_h_ = a;
    if (!draw_text_out_) AssignImage();
}

void TCButton::set_alignw(TCB_TextWAlign a) {
    align_w_ = a;
    if (!draw_text_out_) AssignImage();
}

void TCButton::set_nglyph(TCButtonGlyph g) {
    glyphs_ = g;
    AssignImage();
}

TFont* TCButton::getfont() {
    if (!font_) font_ = std::make_unique<TFont>();
    return font_.get();
}

void TCButton::setfont(TFont* f) {
    if (f) getfont()->Assign(*f);
    AssignImage();
}

void TCButton::set_drawtxtout(bool v) {
    draw_text_out_ = v;
    AssignImage();
}

void TCButton::set_tpx(int v) {
    caption_x_ = v;
    AssignImage();
}

void TCButton::set_tpy(int v) {
    caption_y_ = v;
    AssignImage();
}

void TCButton::set_caption(const std::string& s) {
    SetCaption(s);
    AssignImage();
}

void TCButton::set_left(int v) {
    SetLeft(v);
    if (Parent()) {
        Parent()->Invalidate();
        Parent()->Repaint();
    }
}

void TCButton::set_top(int v) {
    SetTop(v);
    if (Parent()) {
        Parent()->Invalidate();
        Parent()->Repaint();
    }
}

void TCButton::set_width(int v) {
    SetWidth(v);
    if (Parent()) Parent()->Invalidate();
}

void TCButton::set_height(int v) {
    SetHeight(v);
    if (Parent()) Parent()->Invalidate();
}

TPicture* TCButton::GetPicture() {
    if (!picture_) picture_ = std::make_unique<TPicture>();
    return picture_.get();
}

void TCButton::SetPicture(TPicture* p) {
    if (!picture_) picture_ = std::make_unique<TPicture>();
    if (p) picture_->Assign(p);
    if (picture_->Width() == 0 || picture_->Height() == 0) picture_.reset();
    AssignImage();
}

void TCButton::set_down(bool v) {
    if (v == down_) return;
    down_ = v;
    state_ = v ? pressed_look : normal_look;
    Repaint();
}

void TCButton::set_clhilight(TColor c) {
    highlight_color_ = c;
    AssignImage();
}

void TCButton::set_clmask(TColor c) {
    mask_color_ = c;
    AssignImage();
}

void TCButton::set_cloutline(TColor c) {
    outline_color_ = c;
    AssignImage();
}

void TCButton::set_textoutline(TColor c) {
    outline_text_ = c;
    AssignImage();
}

void TCButton::set_isoutline(bool v) {
    outline_ = v;
    AssignImage();
}

void TCButton::set_transparent(bool v) {
    transparent_ = v;
    AssignImage();
}

void TCButton::repaint_if_container() {
    if (img_list_) Repaint();
}

void TCButton::set_icoindex(int v) {
    ico_index_ = v;
    repaint_if_container();
}

void TCButton::set_icotransp(bool v) {
    ico_transparent_ = v;
    repaint_if_container();
}

void TCButton::set_icoshiftX(int v) {
    ico_x_ = v;
    repaint_if_container();
}

void TCButton::set_icoshiftY(int v) {
    ico_y_ = v;
    repaint_if_container();
}

void TCButton::set_imageindex(int v) {
    img_index_ = v;
    AssignImage();
}

void TCButton::set_imagelist(TBitmapContainer* c) {
    if (img_list_) img_list_->RemoveFreeNotification(this);
    img_list_ = c;
    if (c) c->FreeNotification(this);
    AssignImage();
}

void TCButton::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomLabel::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == img_list_) {
        img_list_ = nullptr;
        if (!(ComponentState() & csDestroying)) AssignImage();
    }
}

TBitmap* TCButton::source() {
    if (picture_ && picture_->Width() > 0 && picture_->Height() > 0) return picture_->Bitmap();
    if (img_list_) return img_list_->BitmapByNameIndex(img_index_);
    return nullptr;
}

void TCButton::AssignImage() {
    TBitmap* src = source();
    const int glyphs = int(glyphs_) + 1;
    // A strip narrower than its glyph count (or empty) has nothing to cut.
    if (!src || src->Height() <= 0 || src->Width() / glyphs <= 0) {
        normal_.reset();
        highlighted_.reset();
        pressed_.reset();
        pressed_highlighted_.reset();
        disabled_.reset();
        return;
    }
    if (Loading()) return;

    const TColor T = src->Canvas()->Pixel(0, 0);
    const int W = src->Width() / glyphs, H = src->Height();
    const int m = outline_ ? 2 : 0;
    const int Wi = W + 2 * m, Hi = H + 2 * m;
    if (autosize_) {
        set_width(Wi);
        set_height(Hi);
    }
    auto glyph_image = [&](TBitmap* base, int g) {
        auto b = copy_of(base);
        b->SetSize(Wi, Hi);
        if (m > 0) fill(b.get(), T);
        b->Canvas()->CopyRect(Bounds(m, m, W, H), src->Canvas(), Bounds(g * W, 0, W, H));
        return b;
    };

    normal_ = glyph_image(src, 0);
    normal_->SetTransparent(transparent_);
    normal_->SetTransparentColor(T);
    if (glyphs >= 2) pressed_ = glyph_image(normal_.get(), 1);
    if (glyphs == 3) disabled_ = glyph_image(normal_.get(), 2);
    highlighted_.reset();
    pressed_highlighted_.reset();

    if (outline_ || glyphs == 1) {
        auto M = copy_of(normal_.get());
        auto O = copy_of(normal_.get());
        M->SetPixelFormat(pf32bit);
        O->SetPixelFormat(pf32bit);
        const pixel_t t = pixel_form(T);
        pixel_t o = pixel_form(outline_color_);
        if (o == t) o ^= 0x0F0F0F;
        pixel_t k = pixel_form(mask_color_);
        if (k == t) k ^= 0x0F0F0F;
        const TColor oc = ColorToRGB(outline_color_);
        auto ring_channel = [](int c) { return std::min(255, int((c + 255) * 0.7)); };
        pixel_t r = pixel_form(TColor(ring_channel(oc & 0xFF) | ring_channel((oc >> 8) & 0xFF) << 8 |
                                      ring_channel((oc >> 16) & 0xFF) << 16));
        // A ring in the strip's background colour would turn the whole background into highlight.
        if (r == t) r ^= 0x0F0F0F;

        layer mask(M.get()), out(O.get());
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (mask.get(x, y) != t) mask.set(x, y, k);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                out.set(x, y, t);
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                if (mask.get(x, y) != k) continue;
                for (auto [dx, dy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
                    if (mask.inside(x + dx, y + dy) && mask.get(x + dx, y + dy) == t)
                        out.set(x + dx, y + dy, o);
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    if (!mask.inside(x + dx, y + dy) || mask.get(x + dx, y + dy) != t) continue;
                    out.set(x + dx, y + dy, o);
                    const int x2 = x + 2 * dx, y2 = y + 2 * dy;
                    if (out.inside(x2, y2) && out.get(x2, y2) != o) out.set(x2, y2, r);
                }
            }
        }
        keyed_on_own_corner(M.get());
        keyed_on_own_corner(O.get());

        if (glyphs == 1) {
            normal_->SetTransparent(true);
            pressed_ = copy_of(normal_.get());
            pressed_->Canvas()->Draw(0, 0, M.get());
            pressed_->Canvas()->Draw(1, 1, normal_.get());
            normal_->SetTransparent(transparent_);
        }
        if (outline_) {
            normal_->Canvas()->Draw(0, 0, O.get());
            pressed_->Canvas()->Draw(0, 0, O.get());
        }
        // The highlight layer: the outline with its ring in the highlight colour.
        M = copy_of(O.get());
        layer hl(M.get());
        const pixel_t h = pixel_form(highlight_color_);
        for (int y = 0; y < hl.height(); ++y)
            for (int x = 0; x < hl.width(); ++x)
                if (hl.get(x, y) == r) hl.set(x, y, h);
        if (outline_) {
            pressed_->SetTransparent(transparent_);
            pressed_->SetTransparentColor(pressed_->Canvas()->Pixel(0, 0));
            pressed_highlighted_ = copy_of(pressed_.get());
            highlighted_ = copy_of(normal_.get());
            pressed_highlighted_->Canvas()->Draw(0, 0, M.get());
            highlighted_->Canvas()->Draw(0, 0, M.get());
        }
    }

    if (glyphs < 3) {
        disabled_ = copy_of(normal_.get());
        disabled_->SetPixelFormat(pf24bit);
        const BYTE tr = BYTE(ColorToRGB(T)), tg = BYTE(ColorToRGB(T) >> 8), tb = BYTE(ColorToRGB(T) >> 16);
        for (int y = 0; y < disabled_->Height(); ++y) {
            auto* p = static_cast<BYTE*>(disabled_->ScanLine(y));
            for (int x = 0; x < disabled_->Width(); ++x, p += 3) {
                if (p[0] == tb && p[1] == tg && p[2] == tr) continue;
                const int g = std::min(255, int(((p[0] + p[1] + p[2]) / 3) * 0.75));
                p[0] = p[1] = p[2] = BYTE(g);
            }
        }
    }

    if (!draw_text_out_ && !Caption().empty()) draw_caption(Wi, Hi);
    UpdateBGND();
    Repaint();
}

void TCButton::draw_caption(int Wi, int Hi) {
    const std::string text = tvx::win32::utf8_to_cp1251(Caption());
    TFont* font = getfont();
    TCanvas* nc = normal_->Canvas();
    nc->Font()->Assign(*font);
    const int h = nc->TextHeight(text), w = nc->TextWidth(text);
    int y = 0, x = 0;
    switch (align_h_) {
    case cb_htop:
        y = -caption_y_;
        break;
    case cb_hcenter:
        y = int((Hi - h) * 0.5 - caption_y_);
        break;
    case cb_hbottom:
        y = Hi - h - caption_y_;
        break;
    }
    switch (align_w_) {
    case cb_wleft:
        x = -caption_x_;
        break;
    case cb_wcenter:
        x = int((Wi - w) * 0.5 - caption_x_);
        break;
    case cb_wright:
        x = Wi - w - caption_x_;
        break;
    }
    const bool outlined = !no_text_outline(outline_text_);
    struct target {
        TBitmap* bitmap;
        bool pressed;
        bool disabled;
    };
    for (const target& tg :
         {target{normal_.get(), false, false}, target{highlighted_.get(), false, false},
          target{pressed_.get(), true, false}, target{pressed_highlighted_.get(), true, false},
          target{disabled_.get(), false, true}}) {
        if (!tg.bitmap) continue;
        TCanvas* c = tg.bitmap->Canvas();
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(*font);
        const int bx = tg.pressed ? x + 1 : x, by = tg.pressed ? y + 1 : y;
        if (outlined) {
            c->Font()->SetColor(outline_text_);
            c->TextOut(bx - 1, by, text);
            c->TextOut(bx + 1, by, text);
            c->TextOut(bx, by - 1, text);
            c->TextOut(bx, by + 1, text);
            c->Font()->SetColor(ColorToRGB(font->Color()) | (tg.disabled ? 0xC1C1C1 : 0x010101));
        }
        c->TextOut(bx, by, text);
    }
}

void TCButton::UpdateBGND() {
    if (Parent()) Parent()->Invalidate();
}

void TCButton::Loaded() {
    TCustomLabel::Loaded();
    AssignImage();
}

void TCButton::draw(TBitmap* b, int x, int y) {
    if (b) Canvas()->Draw(x, y, b);
}

void TCButton::Paint() {
    TBitmap* icon = ico_index_ != -1 && img_list_ ? img_list_->BitmapByNameIndex(ico_index_) : nullptr;
    if (draw_text_out_) {
        Canvas()->Font()->Assign(*getfont());
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->TextOut(caption_x_, caption_y_, tvx::win32::utf8_to_cp1251(Caption()));
    }
    if (!Enabled()) {
        draw(disabled_.get());
        return;
    }
    if (state_ == normal_look && !outside_) state_ = hover_look;
    int ix = ico_x_, iy = ico_y_;
    switch (state_) {
    case normal_look:
        draw(normal_.get());
        break;
    case pressed_look:
        if (pressed_) draw(!outside_ && pressed_highlighted_ ? pressed_highlighted_.get() : pressed_.get());
        ++ix, ++iy;
        break;
    case hover_look:
        if (normal_) draw(highlighted_ ? highlighted_.get() : normal_.get());
        break;
    default:
        if (outside_)
            draw(pressed_.get());
        else if (pressed_)
            draw(pressed_highlighted_ ? pressed_highlighted_.get() : pressed_.get());
        ++ix, ++iy;
        break;
    }
    if (!icon) return;
    // The icon's own transparency is kept: the container's bitmap is left as it was.
    const bool was_transparent = icon->Transparent();
    const TTransparentMode was_mode = icon->TransparentMode();
    const TColor was_key = icon->TransparentColor();
    if (ico_transparent_) keyed_on_own_corner(icon);
    draw(icon, ix, iy);
    icon->SetTransparent(was_transparent);
    if (was_mode == tmFixed)
        icon->SetTransparentColor(was_key);
    else
        icon->SetTransparentMode(tmAuto);
}

void TCButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        const int s = state_;
        state_ = pressed_look;
        Repaint();
        down_ = true;
        if (s != pressed_look) state_ = latched_look;
        if (s == latched_look) state_ = pressed_look;
        if (auto_popup_) state_ = pressed_look;
    }
    TCustomLabel::MouseDown(Button, Shift, X, Y);
}

void TCButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && state_ != latched_look) {
        state_ = outside_ ? normal_look : hover_look;
        Repaint();
        down_ = false;
        Repaint();
    }
    TCustomLabel::MouseUp(Button, Shift, X, Y);
}

void TCButton::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomLabel::MouseMove(Shift, X, Y);
}

void TCButton::Click() {
    if (state_ != latched_look) {
        state_ = normal_look;
        down_ = false;
        Repaint();
    }
    TCustomLabel::Click();
}

void TCButton::DblClick() {
    if (state_ != latched_look) {
        state_ = normal_look;
        down_ = false;
        Repaint();
    }
    if (OnDblClick)
        OnDblClick(this);
    else if (OnClick)
        OnClick(this);
}

void TCButton::EnterZone() {
    outside_ = false;
    if (!down_) state_ = hover_look;
    Repaint();
}

void TCButton::LeaveZone() {
    outside_ = true;
    if (!down_ || auto_popup_) state_ = normal_look;
    Repaint();
}

void TCButton::MouseEnter() {
    EnterZone();
    TCustomLabel::MouseEnter();
}

void TCButton::MouseLeave() {
    LeaveZone();
    TCustomLabel::MouseLeave();
}

void Register() {
    RegisterComponents("Plus", {"TCButton"});
}
