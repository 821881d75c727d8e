#include "console/controls/cbutton.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdint>

namespace {

using pixel_t = std::uint32_t;
constexpr pixel_t rgb_bits = 0x00FFFFFF;

// The 32-bit scan-line form of a colour: 0x00RRGGBB.
pixel_t pixel_form(TColor c) {
    const auto v = std::uint32_t(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// A 32-bit work layer addressed by (x, y) from the top-left; the unused top byte reads as 0.
class layer {
public:
    explicit layer(TBitmap* b) : b_(b) {}
    int width() const { return b_->Width(); }
    int height() const { return b_->Height(); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
    pixel_t get(int x, int y) const { return row(y)[x] & rgb_bits; }
    void set(int x, int y, pixel_t p) { row(y)[x] = p & rgb_bits; }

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

// Where the glyphs lie in the strip, and how large the button's images are: a glyph with room for
// the outline on every side.
struct glyph_cut {
    static constexpr int outline_margin = 2;

    glyph_cut(TBitmap* source_strip, int glyphs, bool outlined)
        : strip(source_strip), background(source_strip->Canvas()->Pixel(0, 0)),
          width(source_strip->Width() / glyphs), height(source_strip->Height()),
          margin(outlined ? outline_margin : 0) {}

    int image_width() const { return width + 2 * margin; }
    int image_height() const { return height + 2 * margin; }

    // A copy of base (its format and transparency) at the image size: the margin in the background
    // colour and glyph number `glyph` of the strip inside it.
    std::unique_ptr<TBitmap> image(TBitmap* base, int glyph) const {
        auto b = copy_of(base);
        b->SetSize(image_width(), image_height());
        if (margin > 0) fill(b.get(), background);
        b->Canvas()->CopyRect(Bounds(margin, margin, width, height), strip->Canvas(),
                              Bounds(glyph * width, 0, width, height));
        return b;
    }

    TBitmap* strip;
    TColor background; // the strip's top-left pixel, which is also its transparent colour
    int width;         // of one glyph
    int height;
    int margin;
};

// A colour equal to the strip's background would vanish into the transparent colour; XOR with this
// moves it just off.
constexpr pixel_t off_background = 0x0F0F0F;

// The ring outside the outline, where the highlight shows, is the outline colour lifted towards
// white: each channel (c + 255) * 0.7, at most 255.
constexpr double ring_lift = 0.7;

TColor ring_colour(TColor outline) {
    const TColor rgb = ColorToRGB(outline);
    auto lifted = [](int channel) { return std::min(255, int((channel + 255) * ring_lift)); };
    return TColor(lifted(rgb & 0xFF) | lifted((rgb >> 8) & 0xFF) << 8 | lifted((rgb >> 16) & 0xFF) << 16);
}

// The colours of an outline's layers in scan-line form, none equal to the background.
struct outline_colours {
    outline_colours(TColor strip_background, TColor outline_colour, TColor mask_colour)
        : background(pixel_form(strip_background)), outline(pixel_form(outline_colour)),
          mask(pixel_form(mask_colour)), ring(pixel_form(ring_colour(outline_colour))) {
        // A ring in the background colour would turn the whole background into highlight.
        for (pixel_t* p : {&outline, &mask, &ring})
            if (*p == background) *p ^= off_background;
    }

    pixel_t background;
    pixel_t outline; // the line around the glyph
    pixel_t mask;    // the glyph's silhouette
    pixel_t ring;    // the paler ring outside the line
};

// Every pixel of the glyph (anything but the background) in the mask colour.
void paint_silhouette(layer& mask, const outline_colours& c) {
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.get(x, y) != c.background) mask.set(x, y, c.mask);
}

// Around the silhouette: the outline colour on each background pixel that touches it, diagonally
// too, and the ring one pixel further out beyond each straight neighbour, where no outline lies.
// Everything else is background.
void trace_outline(const layer& mask, layer& out, const outline_colours& c) {
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.set(x, y, c.background);
    auto background_at = [&](int x, int y) { return mask.inside(x, y) && mask.get(x, y) == c.background; };
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.get(x, y) != c.mask) continue;
            for (auto [dx, dy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
                if (background_at(x + dx, y + dy)) out.set(x + dx, y + dy, c.outline);
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (!background_at(x + dx, y + dy)) continue;
                out.set(x + dx, y + dy, c.outline);
                const int ring_x = x + 2 * dx, ring_y = y + 2 * dy;
                if (out.inside(ring_x, ring_y) && out.get(ring_x, ring_y) != c.outline)
                    out.set(ring_x, ring_y, c.ring);
            }
        }
    }
}

// The two 32-bit layers made from a glyph image: its silhouette and the outline traced around it,
// each transparent in its own corner colour.
struct outline_layers {
    outline_layers(TBitmap* image, const outline_colours& c) : mask(copy_of(image)), outline(copy_of(image)) {
        mask->SetPixelFormat(pf32bit);
        outline->SetPixelFormat(pf32bit);
        layer mask_layer(mask.get()), outline_layer(outline.get());
        paint_silhouette(mask_layer, c);
        trace_outline(mask_layer, outline_layer, c);
        keyed_on_own_corner(mask.get());
        keyed_on_own_corner(outline.get());
    }

    std::unique_ptr<TBitmap> mask;
    std::unique_ptr<TBitmap> outline;
};

// The pressed image of a one-glyph strip: the glyph's silhouette with the glyph drawn over it one
// pixel down and to the right.
std::unique_ptr<TBitmap> sunken_copy(TBitmap* normal, TBitmap* silhouette, bool transparent) {
    normal->SetTransparent(true);
    auto pressed = copy_of(normal);
    pressed->Canvas()->Draw(0, 0, silhouette);
    pressed->Canvas()->Draw(1, 1, normal);
    normal->SetTransparent(transparent);
    return pressed;
}

// The outline layer with its ring in the highlight colour.
std::unique_ptr<TBitmap> highlight_layer(TBitmap* outline, pixel_t ring, TColor highlight) {
    auto b = copy_of(outline);
    layer hl(b.get());
    const pixel_t h = pixel_form(highlight);
    for (int y = 0; y < hl.height(); ++y)
        for (int x = 0; x < hl.width(); ++x)
            if (hl.get(x, y) == ring) hl.set(x, y, h);
    return b;
}

// A disabled look: every pixel but the background grey at three quarters of its mean brightness.
constexpr double disabled_dimming = 0.75;

std::unique_ptr<TBitmap> greyed_copy(TBitmap* normal, TColor background) {
    constexpr int bytes_per_pixel = 3; // pf24bit rows hold blue, green, red
    auto b = copy_of(normal);
    b->SetPixelFormat(pf24bit);
    const TColor rgb = ColorToRGB(background);
    const BYTE red = BYTE(rgb), green = BYTE(rgb >> 8), blue = BYTE(rgb >> 16);
    for (int y = 0; y < b->Height(); ++y) {
        auto* p = static_cast<BYTE*>(b->ScanLine(y));
        for (int x = 0; x < b->Width(); ++x, p += bytes_per_pixel) {
            if (p[0] == blue && p[1] == green && p[2] == red) continue;
            const int grey = std::min(255, int(((p[0] + p[1] + p[2]) / 3) * disabled_dimming));
            p[0] = p[1] = p[2] = BYTE(grey);
        }
    }
    return b;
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
    TBitmap* strip = source();
    const int glyphs = int(glyphs_) + 1;
    // A strip narrower than its glyph count (or empty) has nothing to cut.
    if (!strip || strip->Height() <= 0 || strip->Width() / glyphs <= 0) {
        normal_.reset();
        highlighted_.reset();
        pressed_.reset();
        pressed_highlighted_.reset();
        disabled_.reset();
        return;
    }
    if (Loading()) return;

    const glyph_cut cut(strip, glyphs, outline_);
    if (autosize_) {
        set_width(cut.image_width());
        set_height(cut.image_height());
    }
    normal_ = cut.image(strip, 0);
    normal_->SetTransparent(transparent_);
    normal_->SetTransparentColor(cut.background);
    if (glyphs >= 2) pressed_ = cut.image(normal_.get(), 1);
    if (glyphs == 3) disabled_ = cut.image(normal_.get(), 2);
    highlighted_.reset();
    pressed_highlighted_.reset();

    if (outline_ || glyphs == 1) {
        const outline_colours colours(cut.background, outline_color_, mask_color_);
        const outline_layers layers(normal_.get(), colours);
        if (glyphs == 1) pressed_ = sunken_copy(normal_.get(), layers.mask.get(), transparent_);
        if (outline_) {
            normal_->Canvas()->Draw(0, 0, layers.outline.get());
            pressed_->Canvas()->Draw(0, 0, layers.outline.get());
            pressed_->SetTransparent(transparent_);
            pressed_->SetTransparentColor(pressed_->Canvas()->Pixel(0, 0));
            const auto highlight = highlight_layer(layers.outline.get(), colours.ring, highlight_color_);
            pressed_highlighted_ = copy_of(pressed_.get());
            highlighted_ = copy_of(normal_.get());
            pressed_highlighted_->Canvas()->Draw(0, 0, highlight.get());
            highlighted_->Canvas()->Draw(0, 0, highlight.get());
        }
    }

    if (glyphs < 3) disabled_ = greyed_copy(normal_.get(), cut.background);

    if (!draw_text_out_ && !Caption().empty()) draw_caption(cut.image_width(), cut.image_height());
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
    OnMouseEnter = [this](TObject*) { EnterZone(); };
    OnMouseLeave = [this](TObject*) { LeaveZone(); };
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

void Register() {
    RegisterComponents("Plus", {"TCButton"});
}
