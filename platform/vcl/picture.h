#pragma once
// TPicture: the picture a control shows (an image, the button glyph strip), held as a bitmap.

#include "platform/vcl/graphics.h"

#include <memory>
#include <string>

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The picture's bitmap, made empty on first use.
    TBitmap* Bitmap();
    // The picture as a graphic, null while it is empty.
    TGraphic* Graphic();
    // A copy of another picture's bitmap, or empty for null.
    void Assign(TPicture* other);
    void Assign(TGraphic* graphic);
    int Width() const;
    int Height() const;
    // BMP, or JPEG by its extension (".jpg", ".jpeg", ".jpe"); the graphics layer's errors pass on.
    void LoadFromFile(const std::string& file_name);

private:
    std::unique_ptr<TBitmap> bitmap_;
};
