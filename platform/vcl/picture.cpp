/*
 * Holds a picture as one bitmap made on demand. Graphic reports it only when it is not empty,
 * Assign copies into it, and LoadFromFile picks a JPEG reader or a bitmap load by the extension.
 */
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
    // The text from the last dot, lower-cased: "photo.JPG" gives ".jpg"; with no dot, npos clamps
    // to the size and the extension is empty.
    std::string ext = file_name.substr(std::min(file_name.size(), file_name.find_last_of('.')));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(file_name);
        Bitmap()->Assign(&jpeg);
    } else {
        // Loads into a new bitmap that replaces the old one only once the load returns.
        auto b = std::make_unique<TBitmap>();
        b->LoadFromFile(file_name);
        bitmap_ = std::move(b);
    }
}
