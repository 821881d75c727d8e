/*
 * Draws straight into the pixels of an attached surface. Every filled area passes through fill,
 * which clips it to the surface, an optional clip rectangle and fill_limit_. Changes to the font
 * and brush only set flags, and apply_pending_state copies them into the context's colours and
 * background mode before Handle or text drawing. Text comes from a cache of coverage masks that
 * draw_text blends into the pixels, and Lock counts its holders.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/device_context.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/pixels.h"
#include "platform/vcl/text_render.h"

namespace {

COLORREF rgb_of(TColor color) {
    return COLORREF(ColorToRGB(color));
}

// The result may be empty or inverted, in which case the loops that use it run zero times.
TRect intersect(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

} // namespace

TCanvas::TCanvas() : dc_(std::make_unique<HDC__>(this)), text_(std::make_unique<vcl::text_cache>()) {
    // These flags are consumed by apply_pending_state.
    font_.OnChange = [this] { font_changed_ = true; };
    brush_.OnChange = [this] { brush_changed_ = true; };
}

TCanvas::~TCanvas() = default;

void TCanvas::Lock() {
    lock_.lock();
    // The count changes only while the lock is held.
    ++lock_count_;
}

void TCanvas::Unlock() {
    // The count is decremented before unlocking, so it is still changed under the lock.
    --lock_count_;
    lock_.unlock();
}

bool TCanvas::TryLock() {
    if (!lock_.try_lock()) return false;
    ++lock_count_;
    return true;
}

int TCanvas::LockCount() const {
    return lock_count_;
}

// The context takes the font's colour and the brush's background when they changed, as VCL selects
// them into its handle before the next drawing.
void TCanvas::apply_pending_state() {
    if (font_changed_) dc_->text_color = rgb_of(font_.Color());
    if (brush_changed_) {
        dc_->bk_mode = brush_.Style() == bsClear ? TRANSPARENT : OPAQUE;
        dc_->bk_color = rgb_of(brush_.Color());
    }
    // Clearing the flags means the context keeps the applied values until the font or brush
    // changes again.
    font_changed_ = brush_changed_ = false;
}

HDC TCanvas::Handle() {
    apply_pending_state();
    return dc_.get();
}

void TCanvas::fill(const TRect& r, TColor color, const TRect* clip) {
    const vcl::surface& s = surface_;
    if (s.empty()) return;
    TRect area = intersect(r, {0, 0, s.width, s.height});
    if (clip) area = intersect(area, *clip);
    if (fill_limit_) area = intersect(area, *fill_limit_);
    COLORREF rgb = rgb_of(color);
    if (s.bytes_per_pixel == 4) {
        // B, G, R as one word; the fourth byte stays as it is.
        const std::uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        for (int y = area.Top; y < area.Bottom; ++y) {
            BYTE* row = s.row(y) + std::ptrdiff_t(area.Left) * 4;
            for (int x = 0; x < area.Right - area.Left; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, row + 4 * x, 4);
                pixel = (pixel & 0xFF000000u) | bgr;
                std::memcpy(row + 4 * x, &pixel, 4);
            }
        }
        return;
    }
    for (int y = area.Top; y < area.Bottom; ++y) {
        BYTE* p = s.row(y) + std::ptrdiff_t(area.Left) * s.bytes_per_pixel;
        for (int x = area.Left; x < area.Right; ++x, p += s.bytes_per_pixel)
            vcl::put_pixel(p, rgb);
    }
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    // Reversed corners are put in order first.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (pen_.Style() == psClear) {
        // GDI fills one pixel less each way when there is no frame.
        if (brush_.Style() != bsClear) fill({left, top, right - 1, bottom - 1}, brush_.Color());
        return;
    }
    // The frame lies inside the rectangle, with a pen width under 1 taken as 1. For a 0..10 square
    // with w = 2, the inside fill covers 2..8, the top and bottom bands rows 0..2 and 8..10, and
    // the sides columns 0..2 and 8..10 over rows 2..8.
    int w = std::max(1, pen_.Width());
    if (brush_.Style() != bsClear) fill({left + w, top + w, right - w, bottom - w}, brush_.Color());
    TColor c = pen_.Color();
    // min and max keep each band inside the rectangle when it is thinner than two pen widths.
    fill({left, top, right, std::min(bottom, top + w)}, c);
    fill({left, std::max(top, bottom - w), right, bottom}, c);
    fill({left, top + w, std::min(right, left + w), bottom - w}, c);
    fill({std::max(left, right - w), top + w, right, bottom - w}, c);
}

void TCanvas::FillRect(const TRect& r) {
    if (brush_.Style() != bsClear) fill(r, brush_.Color());
}

void TCanvas::FrameRect(const TRect& r) {
    // The frame uses the brush colour, whatever the brush style.
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    TColor c = brush_.Color();
    fill({r.Left, r.Top, r.Right, r.Top + 1}, c);
    fill({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
    fill({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, c);
    fill({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, c);
}

void TCanvas::MoveTo(int x, int y) {
    pen_pos_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    if (pen_.Style() != psClear) {
        // This is Bresenham's line: each step stamps a w x w square offset by half. The end point
        // itself is never stamped.
        int w = std::max(1, pen_.Width()), half = w / 2;
        int x0 = pen_pos_.x, y0 = pen_pos_.y;
        int dx = std::abs(x - x0), dy = -std::abs(y - y0);
        int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
        while (x0 != x || y0 != y) {
            fill({x0 - half, y0 - half, x0 - half + w, y0 - half + w}, pen_.Color());
            int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    // The pen position moves even with psClear.
    pen_pos_ = {x, y};
}

TColor TCanvas::Pixel(int x, int y) const {
    const vcl::surface& s = surface_;
    if (s.empty() || x < 0 || y < 0 || x >= s.width || y >= s.height) return clNone;
    const BYTE* p = s.row(y) + std::ptrdiff_t(x) * s.bytes_per_pixel;
    return TColor(p[2] | p[1] << 8 | p[0] << 16);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    fill({x, y, x + 1, y + 1}, color);
}

void TCanvas::draw_text(int x, int y, std::string_view text, COLORREF color, bool opaque, COLORREF background,
                        const TRect* clip) {
    const vcl::text_run& run = text_->get(font_, text);
    // The opaque background covers the text run's full box, not only the mask.
    if (opaque) fill({x, y, x + run.width, y + run.height}, TColor(background), clip);
    const vcl::surface& s = surface_;
    if (s.empty() || run.mask.isNull()) return;
    int left = x + run.mask_x, top = y + run.mask_y;
    TRect area =
        intersect({left, top, left + run.mask.width(), top + run.mask.height()}, {0, 0, s.width, s.height});
    if (clip) area = intersect(area, *clip);
    // The channels are taken in B, G, R order to match the pixel bytes.
    const int c[3] = {int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF)};
    for (int yy = area.Top; yy < area.Bottom; ++yy) {
        const uchar* m = run.mask.constScanLine(yy - top) + (area.Left - left);
        BYTE* p = s.row(yy) + std::ptrdiff_t(area.Left) * s.bytes_per_pixel;
        for (int xx = area.Left; xx < area.Right; ++xx, ++m, p += s.bytes_per_pixel) {
            int a = *m;
            if (!a) continue;
            for (int k = 0; k < 3; ++k)
                p[k] = BYTE(p[k] + ((c[k] - p[k]) * a + (c[k] >= p[k] ? 127 : -127)) / 255);
        }
    }
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    apply_pending_state();
    draw_text(x, y, text, dc_->text_color, dc_->bk_mode == OPAQUE, dc_->bk_color, nullptr);
    // The pen position ends after the text.
    pen_pos_ = {x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, std::string_view text) {
    apply_pending_state();
    // In opaque mode the whole rectangle is filled, and the text is then drawn without its own
    // box, clipped to r.
    if (dc_->bk_mode == OPAQUE) fill(r, TColor(dc_->bk_color));
    draw_text(x, y, text, dc_->text_color, false, 0, &r);
}

TSize TCanvas::TextExtent(std::string_view text) {
    const vcl::text_run& run = text_->get(font_, text);
    return {run.width, run.height};
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    // Draw is StretchDraw at the graphic's own size.
    if (graphic) StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (!graphic) return;
    vcl::surface src = graphic->Pixels();
    // -1 is passed when the graphic is not a transparent bitmap.
    TColor key = -1;
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic); bitmap && bitmap->Transparent())
        key = ColorToRGB(bitmap->TransparentColor());
    vcl::stretch_copy(surface_, r, src, {0, 0, src.width, src.height}, key);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect) {
    if (source) vcl::stretch_copy(surface_, dest, source->surface_, source_rect);
}
