/*
 * Maps VCL fonts onto Qt fonts and rasterises strings into alpha masks held in a small
 * most-recently-used list. qt_font picks the local family and turns the VCL height into a pixel
 * size. On a miss, text_cache::get renders the run without antialiasing and stores it at the
 * front.
 */
#include "platform/vcl/text_render.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/vcl/qt_app.h"
#include "platform/vcl/qt_font.h"
#include "platform/vcl/text_codec.h"

namespace vcl {

namespace {

constexpr std::size_t cache_size = 32;

struct substitute {
    const char* family;
    const char* local;
};

// Windows families and the installed fonts that share their metrics (or come closest).
constexpr substitute substitutes[] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},
    {"verdana", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},
    {"system", "Liberation Sans"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"lucida console", "Liberation Mono"},
    {"fixedsys", "Liberation Mono"},
};

QString local_family(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The match is on the whole lowercased name. Any other name is read as code page 1251 and used
    // as it is.
    for (const auto& s : substitutes)
        if (lower == s.family) return QString::fromLatin1(s.local);
    return from_cp1251(name);
}

// Runs depend on the font's face and size, not on its colour.
bool same_face(const TFont& a, const TFont& b) {
    return a.Name() == b.Name() && a.Height() == b.Height() && a.Style() == b.Style() &&
           a.Pitch() == b.Pitch();
}

int round_px(qreal v) {
    return int(std::lround(v));
}

} // namespace

QFont qt_font(const TFont& font) {
    ensure_qt();
    QFont f(local_family(font.Name()));
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setKerning(false);
    f.setBold(font.Style().Contains(fsBold));
    f.setItalic(font.Style().Contains(fsItalic));
    f.setUnderline(font.Style().Contains(fsUnderline));
    f.setStrikeOut(font.Style().Contains(fsStrikeOut));
    if (font.Pitch() == fpFixed) f.setFixedPitch(true);
    // A negative height is the em size in pixels, and zero gives 13 pixels.
    int height = font.Height();
    if (height < 0) {
        f.setPixelSize(std::max(1, -height));
    } else if (height > 0) {
        // A positive height is the whole cell; find the em that fills it.
        f.setPixelSize(100);
        QFontMetricsF m(f);
        // Measured at 100 px, the cell scales with the size: if ascent plus descent is 115, height
        // 16 gives 1600 / 115 = 13.9, so 14 px.
        f.setPixelSize(std::max(1, round_px(height * 100 / (m.ascent() + m.descent()))));
    } else {
        f.setPixelSize(13);
    }
    return f;
}

const text_run& text_cache::get(const TFont& font, std::string_view text) {
    // A hit moves its entry to the front, so the back holds the least recently used one. A
    // returned reference stays valid until its entry is evicted.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->text == text && same_face(it->font, font)) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().run;
        }
    }
    // Eviction comes before insertion, so the list never grows beyond cache_size entries.
    if (entries_.size() >= cache_size) entries_.pop_back();

    // Canvas text is drawn without smoothing, as GDI does by default: every pixel is either the
    // text colour or untouched, so colour keys and outlines stay exact.
    QFont f = qt_font(font);
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoAntialias));
    QString s = from_cp1251(text);
    QFontMetricsF m(f);
    text_run run;
    int ascent = round_px(m.ascent());
    run.height = ascent + round_px(m.descent());
    run.width = round_px(m.horizontalAdvance(s));
    // An empty string keeps a null mask and zero width, but still gets the font's height.
    if (!s.isEmpty()) {
        // The ink box is relative to the baseline; moving it down by the ascent puts it in cell
        // coordinates.
        QRectF ink = m.boundingRect(s).translated(0, ascent);
        // The mask covers the cell and any ink outside it, such as italic overhang, plus one pixel
        // on each side, so its corner can be negative.
        QRect area = QRect(0, 0, run.width, run.height).united(ink.toAlignedRect()).adjusted(-1, -1, 1, 1);
        run.mask_x = area.left();
        run.mask_y = area.top();
        run.mask = QImage(area.size(), QImage::Format_Alpha8);
        run.mask.fill(0);
        QPainter p(&run.mask);
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 255));
        p.drawText(QPointF(-area.left(), ascent - area.top()), s);
    }
    entries_.emplace_front();
    entry& e = entries_.front();
    e.font.Assign(font);
    e.text = text;
    e.run = std::move(run);
    return e.run;
}

} // namespace vcl
