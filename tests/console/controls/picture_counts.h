#pragma once
// Counting in the pictures the gallery tests take of their forms.

#include <QColor>
#include <QImage>
#include <QRect>

namespace tvx::test {

// Pixels of the picture inside the rectangle that have exactly this colour.
inline int pixels_of_colour(const QImage& shot, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += shot.pixelColor(x, y) == colour;
    return n;
}

} // namespace tvx::test
