#pragma once
// Pictures of the recorded speeds (white digits on red) compared with the same digits drawn straight
// from a font file, past the font database that might substitute another face.

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <optional>
#include <string>

namespace console_test {

// The bright part of white text on red, cut to its bounding box: the green channel is the coverage.
inline QImage text_shape(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGreen(picture.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
    return picture.copy(box);
}

// The text in white on red, drawn with the glyphs of the font itself.
inline QImage drawn_with(const QRawFont& raw, const QString& text) {
    QImage picture(200, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGlyphRun run;
    run.setRawFont(raw);
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    run.setGlyphIndexes(glyphs);
    QList<QPointF> positions;
    qreal x = 10;
    for (const QPointF& advance : raw.advancesForGlyphIndexes(glyphs)) {
        positions.push_back(QPointF(x, 40));
        x += advance.x();
    }
    run.setPositions(positions);
    QPainter p(&picture);
    p.setPen(Qt::white);
    p.drawGlyphRun(QPointF(0, 0), run);
    return picture;
}

inline QRawFont font_file(const std::string& file, int pixel_size) {
    return QRawFont(QString::fromStdString(file), pixel_size, QFont::PreferFullHinting);
}

// The same from a font file; a null picture when the file holds no font.
inline QImage drawn_with_file(const std::string& file, int pixel_size, const QString& text) {
    const QRawFont raw = font_file(file, pixel_size);
    return raw.isValid() ? drawn_with(raw, text) : QImage();
}

// The share of pixels in which two text shapes differ, or nothing when their sizes differ by more than
// a pixel. The same glyphs drawn by different painters differ at the edges of their strokes only.
inline std::optional<double> shape_difference(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull()) return std::nullopt;
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) return std::nullopt;
    const int width = std::min(a.width(), b.width()), height = std::min(a.height(), b.height());
    int differ = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differ += (qGreen(a.pixel(x, y)) > 128) != (qGreen(b.pixel(x, y)) > 128);
    return double(differ) / (width * height);
}

inline bool same_shape(const QImage& a, const QImage& b) {
    const std::optional<double> d = shape_difference(a, b);
    return d && *d < 1.0 / 6;
}

// The speed a shape shows: the number up to 300 whose digits, drawn from the font file, have the
// closest shape; nothing when none has the same shape.
inline std::optional<int> read_speed(const QImage& shape, const std::string& file, int pixel_size) {
    const QRawFont raw = font_file(file, pixel_size);
    if (!raw.isValid()) return std::nullopt;
    std::optional<int> speed;
    double closest = 1.0 / 6;
    for (int n = 0; n <= 300; ++n) {
        const auto difference = shape_difference(shape, text_shape(drawn_with(raw, QString::number(n))));
        if (difference && *difference < closest) {
            closest = *difference;
            speed = n;
        }
    }
    return speed;
}

} // namespace console_test
