#pragma once
// Pictures of the recorded speeds (white digits on red) compared with the same digits drawn straight
// from a font file, past the font database that might substitute another face.

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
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

// The text in white on red, drawn with the glyphs of the font file itself; a null picture when the
// file holds no font.
inline QImage drawn_with_file(const std::string& file, int pixel_size, const QString& text) {
    const QRawFont raw(QString::fromStdString(file), pixel_size, QFont::PreferFullHinting);
    if (!raw.isValid()) return QImage();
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

// True when two text shapes are the same size (within a pixel) and differ in few pixels: the same glyphs
// drawn by different painters differ at the edges of their strokes, another face everywhere.
inline bool same_shape(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull()) return false;
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) return false;
    const int width = std::min(a.width(), b.width()), height = std::min(a.height(), b.height());
    int differ = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differ += (qGreen(a.pixel(x, y)) > 128) != (qGreen(b.pixel(x, y)) > 128);
    return differ < width * height / 6;
}

} // namespace console_test
