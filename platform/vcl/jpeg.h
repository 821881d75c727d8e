#pragma once
// TJPEGImage: a JPEG picture held both as its compressed bytes and as a decoded bitmap, each made
// from the other when needed. Bytes after the end-of-image marker are ignored when reading.

#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

class EJPEG : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // From a bitmap (its picture, compressed on demand), another JPEG image, or null (empty).
    void Assign(TGraphic* source);

    // 1..100, 90 at first; applies to the next compression.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);

    // Compresses the picture into the image's bytes; EJPEG when there is no picture.
    void Compress();
    // Makes sure the decoded picture (24-bit) exists; EJPEG for bytes that do not decode.
    void DIBNeeded();
    // Makes sure the compressed bytes exist.
    void JPEGNeeded();

    // Reads the rest of the stream as the image; EJPEG when it holds no JPEG header.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    vcl::surface Pixels() override;

    const std::vector<BYTE>& Data() const { return data_; }

private:
    void read_header();

    std::vector<BYTE> data_;
    std::unique_ptr<TBitmap> picture_;
    bool data_valid_ = false;
    bool picture_valid_ = false;
    int width_ = 0;
    int height_ = 0;
    int quality_ = 90;
};

namespace Jpeg {
using ::TJPEGImage;
}
