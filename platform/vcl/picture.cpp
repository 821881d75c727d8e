#include "platform/vcl/picture.h"

#include "platform/vcl/jpeg.h"

#include <algorithm>
#include <cctype>

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
    if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
    return bitmap_.get();
}

TGraphic* TPicture::Graphic() {
    return bitmap_ && !bitmap_->Empty() ? bitmap_.get() : nullptr;
}

void TPicture::Assign(TPicture* other) {
    Assign(other ? other->Graphic() : nullptr);
}

void TPicture::Assign(TGraphic* graphic) {
    Bitmap()->Assign(graphic);
}

int TPicture::Width() const {
    return bitmap_ ? bitmap_->Width() : 0;
}

int TPicture::Height() const {
    return bitmap_ ? bitmap_->Height() : 0;
}

void TPicture::LoadFromFile(const std::string& file_name) {
    std::string ext = file_name.substr(std::min(file_name.size(), file_name.find_last_of('.')));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(file_name);
        Bitmap()->Assign(&jpeg);
    } else {
        auto b = std::make_unique<TBitmap>();
        b->LoadFromFile(file_name);
        bitmap_ = std::move(b);
    }
}

namespace vcl {

void draw_transparent(TCanvas* canvas, int x, int y, TGraphic* graphic, TColor key) {
    if (!canvas || !graphic) return;
    const surface dst = canvas->Surface();
    const surface src = graphic->Pixels();
    if (dst.empty() || src.empty()) return;
    const TColor k = ColorToRGB(key);
    const BYTE kr = BYTE(k), kg = BYTE(k >> 8), kb = BYTE(k >> 16);
    for (int sy = 0; sy < src.height; ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= dst.height) continue;
        const BYTE* s = src.row(sy);
        BYTE* d = dst.row(dy);
        for (int sx = 0; sx < src.width; ++sx) {
            const int dx = x + sx;
            const BYTE* p = s + sx * src.bytes_per_pixel;
            if (dx < 0 || dx >= dst.width || (p[0] == kb && p[1] == kg && p[2] == kr)) continue;
            BYTE* q = d + dx * dst.bytes_per_pixel;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}

} // namespace vcl
