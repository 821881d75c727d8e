#pragma once
// The GDI+ classes over the flat calls (gdiplus.h). Each object keeps its native handle and the
// status of its last call (GetLastStatus); the objects that own a native handle are allocated with
// GdipAlloc and freed with GdipFree, so a failed allocation gives a null pointer, not an exception.

#include <new>

#include "platform/gdiplus/gdiplus.h"

namespace Gdiplus {

// Allocation of the classes that hold native objects.
class GdiplusBase {
public:
    static void* operator new(std::size_t size) noexcept { return GdipAlloc(size); }
    static void operator delete(void* block) noexcept { GdipFree(block); }
};

// One 32-bit ARGB value.
class Color {
public:
    Color() = default;
    explicit Color(ARGB argb) : argb(argb) {}
    ARGB GetValue() const { return argb; }
    void SetValue(ARGB value) { argb = value; }

private:
    ARGB argb = 0xFF000000;
};

struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

class Graphics : public GdiplusBase {
public:
    explicit Graphics(HDC dc) { last = GdipCreateFromHDC(dc, &graphics); }
    ~Graphics() { GdipDeleteGraphics(graphics); }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status SetSmoothingMode(SmoothingMode mode) { return last = GdipSetSmoothingMode(graphics, mode); }
    Status SetPageUnit(Unit unit) { return last = GdipSetPageUnit(graphics, unit); }
    Status GetLastStatus() const { return last; }
    GpGraphics* native() const { return graphics; }

private:
    GpGraphics* graphics = nullptr;
    Status last = Ok;
};

class Image : public GdiplusBase {
public:
    virtual ~Image() { GdipDisposeImage(image); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Status GetLastStatus() const { return last; }
    GpImage* native() const { return image; }

protected:
    Image() = default;
    GpImage* image = nullptr;
    Status last = Ok;
};

class Bitmap : public Image {
public:
    Bitmap(HBITMAP bitmap, HPALETTE palette) { last = GdipCreateBitmapFromHBITMAP(bitmap, palette, &image); }
};

class Pen : public GdiplusBase {
public:
    explicit Pen(const Color& color, REAL width = 1.0f) {
        last = GdipCreatePen1(color.GetValue(), width, UnitWorld, &pen);
    }
    ~Pen() { GdipDeletePen(pen); }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
    Status GetLastStatus() const { return last; }

private:
    GpPen* pen = nullptr;
    Status last = Ok;
};

// Fonts and brushes are held but never made by this system; releasing one deletes its native object.
class Font : public GdiplusBase {
public:
    ~Font() { GdipDeleteFont(font); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    Font() = default;
    GpFont* font = nullptr;
};

class Brush : public GdiplusBase {
public:
    virtual ~Brush() { GdipDeleteBrush(brush); }
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

protected:
    Brush() = default;
    GpBrush* brush = nullptr;
};

class GraphicsPath : public GdiplusBase {
public:
    explicit GraphicsPath(FillMode mode = FillModeAlternate) { last = GdipCreatePath(mode, &path); }
    ~GraphicsPath() { GdipDeletePath(path); }
    GraphicsPath(const GraphicsPath&) = delete;
    GraphicsPath& operator=(const GraphicsPath&) = delete;
    Status GetLastStatus() const { return last; }

private:
    GpPath* path = nullptr;
    Status last = Ok;
};

} // namespace Gdiplus
