#pragma once
// Points, sizes and rectangles in the layout of their Windows counterparts; a rectangle's right and
// bottom edges lie outside it.

#include "platform/win32/types.h"

struct TPoint {
    int x = 0;
    int y = 0;
};

struct TSize {
    int cx = 0;
    int cy = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool operator==(const TRect&) const = default;
};
static_assert(sizeof(TRect) == sizeof(RECT));

constexpr TPoint Point(int x, int y) {
    return {x, y};
}
constexpr TRect Rect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}
constexpr TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}
