/*
 * Converts colour values to plain RGB and implements the setters, point-size conversion,
 * comparison and Assign of the font, pen and brush objects. Every setter and every Assign writes
 * its fields and then calls Changed only when some value actually differs, so listeners run once
 * per real change and never for a no-op. Font size in points and height in pixels are converted
 * through PixelsPerInch with rounding.
 */
#include <cmath>

#include "platform/vcl/graphics.h"

namespace {

// The colours of the standard Windows scheme, as 0x00BBGGRR, by system colour index.
constexpr TColor system_colors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
    0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
    0x000000, 0x544E43, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF,
};

// Windows MulDiv: a * b / c rounded half away from zero.
int mul_div(int a, int b, int c) {
    // The product and quotient are taken in double, so a * b cannot overflow int, and lround
    // rounds halves away from zero: mul_div(-13, 72, 96) is -9.75, giving -10.
    return int(std::lround(double(a) * b / c));
}

} // namespace

TColor ColorToRGB(TColor color) {
    // clNone and clDefault carry no RGB value of their own, so both become black.
    if (color == clNone || color == clDefault) return clBlack;
    // A value whose top byte is all ones is a system colour reference; its low byte indexes the
    // table, and any index past the 25 entries gives black.
    if ((std::uint32_t(color) & 0xFF000000u) == 0xFF000000u) {
        unsigned index = std::uint32_t(color) & 0xFFu;
        return index < std::size(system_colors) ? system_colors[index] : clBlack;
    }
    // Any other value keeps only its low 24 bits, dropping the top byte.
    return color & 0xFFFFFF;
}

// Setters notify only on a real change, as the VCL does.
#define VCL_SETTER(Class, Setter, field, Type)                                                               \
    void Class::Setter(Type value) {                                                                         \
        if (field == value) return;                                                                          \
        field = value;                                                                                       \
        Changed();                                                                                           \
    }

VCL_SETTER(TFont, SetName, name_, const std::string&)
VCL_SETTER(TFont, SetHeight, height_, int)
VCL_SETTER(TFont, SetColor, color_, TColor)
VCL_SETTER(TFont, SetStyle, style_, TFontStyles)
VCL_SETTER(TFont, SetCharset, charset_, TFontCharset)
VCL_SETTER(TFont, SetPitch, pitch_, TFontPitch)
VCL_SETTER(TPen, SetColor, color_, TColor)
VCL_SETTER(TPen, SetWidth, width_, int)
VCL_SETTER(TPen, SetStyle, style_, TPenStyle)
VCL_SETTER(TBrush, SetColor, color_, TColor)
VCL_SETTER(TBrush, SetStyle, style_, TBrushStyle)
#undef VCL_SETTER

int TFont::Size() const {
    // A negative height gives a positive size: height -16 at 96 pixels per inch gives -(-12) = 12
    // points.
    return -mul_div(height_, 72, PixelsPerInch);
}

void TFont::SetSize(int points) {
    // 12 points at 96 pixels per inch gives height -16; going through SetHeight means Changed
    // fires only if the height really changes.
    SetHeight(-mul_div(points, PixelsPerInch, 72));
}

bool TFont::operator==(const TFont& o) const {
    return name_ == o.name_ && height_ == o.height_ && color_ == o.color_ && style_ == o.style_ &&
           charset_ == o.charset_ && pitch_ == o.pitch_;
}

void TFont::Assign(const TFont& other) {
    // An identical font returns early, so Assign from an equal font raises no Changed.
    if (*this == other) return;
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    charset_ = other.charset_;
    pitch_ = other.pitch_;
    Changed();
}

void TPen::Assign(const TPen& other) {
    // All three fields equal means nothing to copy and no Changed call.
    if (color_ == other.color_ && width_ == other.width_ && style_ == other.style_) return;
    color_ = other.color_;
    width_ = other.width_;
    style_ = other.style_;
    Changed();
}

void TBrush::Assign(const TBrush& other) {
    if (color_ == other.color_ && style_ == other.style_) return;
    color_ = other.color_;
    style_ = other.style_;
    Changed();
}
