/*
 * Encodes and decodes JPEG with libjpeg between a byte buffer and a bitmap. TJPEGImage keeps two
 * representations with validity flags, the compressed bytes and the decoded picture; DIBNeeded
 * decodes bytes into the picture, Compress and JPEGNeeded encode the picture into bytes, and
 * changes invalidate whichever side is stale. Fatal libjpeg errors longjmp back to the setjmp in
 * each routine, which throws EJPEG with the library's message, and the wrapper destructors release
 * libjpeg state and the output buffer as the exception unwinds. Decoding rejects CMYK, oversized
 * images and headers claiming more blocks than the data could hold.
 */
#include "platform/vcl/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/vcl/classes.h"

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return: it jumps back here.
struct error_manager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted into the buffer first, then the jump makes the matching setjmp return
// 1.
void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<error_manager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings and trace messages are discarded.
void no_message(j_common_ptr) {}

void init_errors(error_manager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.output_message = no_message;
    // An empty message makes fail add no library text.
    err.message[0] = 0;
}

[[noreturn]] void fail(const char* what, const error_manager& err) {
    // Gives "JPEG error: " plus what, then ": " and the library message when one was formatted.
    throw EJPEG(std::string("JPEG error: ") + what + (err.message[0] ? std::string(": ") + err.message : ""));
}

struct decompressor {
    jpeg_decompress_struct cinfo{};
    error_manager err{};
    decompressor() {
        init_errors(err);
        cinfo.err = &err.pub;
    }
    ~decompressor() { jpeg_destroy_decompress(&cinfo); }
};

struct compressor {
    jpeg_compress_struct cinfo{};
    error_manager err{};
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    compressor() {
        init_errors(err);
        cinfo.err = &err.pub;
    }
    ~compressor() {
        jpeg_destroy_compress(&cinfo);
        // Frees the buffer filled through jpeg_mem_dest, on normal and thrown exits alike.
        std::free(out);
    }
};

// The largest picture decoded, file read and working memory used: beyond them the image is taken
// for damage rather than let exhaust the machine.
constexpr long max_pixels = 64L * 1024 * 1024;
// 256 MiB of file and, below, 512 MiB of decoder memory.
constexpr std::int64_t max_file_bytes = std::int64_t(256) << 20;
constexpr long max_decoder_memory = 512L << 20;

// The 8x8 blocks of all components. Each costs at least one bit of coded data (the DC code of a
// sequential scan, or of a progressive image's first DC scan), so a header whose blocks outnumber the
// bits of the whole file is damaged or forged: it must not size a picture before decoding.
std::uint64_t coded_blocks(const jpeg_decompress_struct& cinfo) {
    // Example: a 64x64 image with 4:2:0 chroma has 64 luma blocks and 16 for each chroma
    // component, 96 blocks, so it needs at least 96 bits, 12 bytes.
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += std::uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

} // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetCompressionQuality(int quality) {
    // Values are clamped into 1..100.
    quality = std::clamp(quality, 1, 100);
    if (quality == quality_) return;
    quality_ = quality;
    // Bytes are discarded only when a picture exists to recompress them from; otherwise they stay
    // as the only representation.
    if (picture_valid_) data_valid_ = false;
}

void TJPEGImage::Assign(TGraphic* source) {
    if (source == this) return;
    // From another JPEG, both representations and their flags are copied; the picture only when it
    // is valid.
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(source)) {
        data_ = jpeg->data_;
        data_valid_ = jpeg->data_valid_;
        picture_valid_ = jpeg->picture_valid_;
        if (picture_valid_) {
            if (!picture_) picture_ = std::make_unique<TBitmap>();
            picture_->Assign(jpeg->picture_.get());
        }
        width_ = jpeg->width_;
        height_ = jpeg->height_;
        quality_ = jpeg->quality_;
        return;
    }
    // From any other graphic, the bytes are dropped and the picture copied, to be compressed on
    // demand.
    data_.clear();
    data_valid_ = false;
    picture_valid_ = false;
    width_ = height_ = 0;
    // A null or empty source leaves an empty image with both flags false.
    if (!source || source->Empty()) return;
    if (!picture_) picture_ = std::make_unique<TBitmap>();
    picture_->Assign(source);
    picture_valid_ = true;
    width_ = picture_->Width();
    height_ = picture_->Height();
}

void TJPEGImage::Compress() {
    if (!picture_valid_ || !picture_ || picture_->Empty()) throw EJPEG("JPEG error: no picture to compress");
    compressor c;
    TBitmap& pic = *picture_;
    // setjmp comes after the wrapper is built and before the first libjpeg call, so any later
    // library error ends in fail.
    if (setjmp(c.err.jump)) fail("cannot compress", c.err);
    jpeg_create_compress(&c.cinfo);
    jpeg_mem_dest(&c.cinfo, &c.out, &c.out_size);
    c.cinfo.image_width = JDIMENSION(pic.Width());
    c.cinfo.image_height = JDIMENSION(pic.Height());
    // 24-bit bitmaps are fed as BGR; any other format is read as four bytes per pixel with the
    // fourth ignored.
    bool bgr = pic.PixelFormat() == pf24bit;
    c.cinfo.input_components = bgr ? 3 : 4;
    c.cinfo.in_color_space = bgr ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality_, TRUE);
    jpeg_start_compress(&c.cinfo, TRUE);
    // Rows are passed one scanline at a time straight from the bitmap.
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        JSAMPROW row = static_cast<JSAMPROW>(pic.ScanLine(int(c.cinfo.next_scanline)));
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    // The bytes are copied out of libjpeg's buffer, which the compressor destructor then frees.
    data_.assign(c.out, c.out + c.out_size);
    data_valid_ = true;
}

void TJPEGImage::read_header() {
    decompressor d;
    // Only the header is parsed, to learn width and height; no pixels are decoded.
    if (setjmp(d.err.jump)) fail("not a valid JPEG image", d.err);
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, data_.data(), static_cast<unsigned long>(data_.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    width_ = int(d.cinfo.image_width);
    height_ = int(d.cinfo.image_height);
}

void TJPEGImage::DIBNeeded() {
    if (picture_valid_) return;
    // With no picture, valid bytes are required to decode from.
    if (!data_valid_) throw EJPEG("JPEG error: empty image");
    if (!picture_) picture_ = std::make_unique<TBitmap>();
    TBitmap& pic = *picture_;
    decompressor d;
    if (setjmp(d.err.jump)) fail("cannot decode", d.err);
    jpeg_create_decompress(&d.cinfo);
    // Caps libjpeg's working memory for this decode.
    d.cinfo.mem->max_memory_to_use = max_decoder_memory;
    jpeg_mem_src(&d.cinfo, data_.data(), static_cast<unsigned long>(data_.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK)
        throw EJPEG("JPEG error: CMYK images are not supported");
    // Example: 10000x10000 is 100M pixels, over the 64M limit, so it is rejected before the bitmap
    // is sized.
    if (long(d.cinfo.image_width) * long(d.cinfo.image_height) > max_pixels)
        throw EJPEG("JPEG error: image too large");
    // Checked before SetSize so a forged header cannot make a large bitmap be allocated.
    if (coded_blocks(d.cinfo) > std::uint64_t(data_.size()) * 8)
        throw EJPEG("JPEG error: image data too short for the image size");
    // BGR output matches the pf24bit rows written into directly below.
    d.cinfo.out_color_space = JCS_EXT_BGR;
    pic.SetPixelFormat(pf24bit);
    pic.SetSize(int(d.cinfo.image_width), int(d.cinfo.image_height));
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = static_cast<JSAMPROW>(pic.ScanLine(int(d.cinfo.output_scanline)));
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    // Whatever follows the end-of-image marker is left unread.
    jpeg_abort_decompress(&d.cinfo);
    width_ = pic.Width();
    height_ = pic.Height();
    picture_valid_ = true;
}

void TJPEGImage::JPEGNeeded() {
    if (!data_valid_) Compress();
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    // Reads from the current position to the end; a negative remainder is treated as 0.
    std::int64_t size = stream.Size() - stream.Position();
    if (size > max_file_bytes) throw EJPEG("JPEG error: file too large");
    std::vector<BYTE> bytes(std::size_t(std::max<std::int64_t>(size, 0)));
    stream.ReadBuffer(bytes.data(), int(bytes.size()));
    // The old bytes, flag and size are kept so a failed header parse restores the previous image
    // unchanged.
    std::vector<BYTE> old = std::move(data_);
    bool old_valid = data_valid_;
    int old_w = width_, old_h = height_;
    data_ = std::move(bytes);
    data_valid_ = true;
    try {
        read_header();
    } catch (...) {
        data_ = std::move(old);
        data_valid_ = old_valid;
        width_ = old_w;
        height_ = old_h;
        throw;
    }
    // Only after a good header is the old picture marked stale; DIBNeeded decodes it when asked.
    picture_valid_ = false;
}

void TJPEGImage::SaveToStream(TStream& stream) {
    // Compresses first when only a picture exists.
    JPEGNeeded();
    stream.WriteBuffer(data_.data(), int(data_.size()));
}

vcl::surface TJPEGImage::Pixels() {
    // Neither representation gives an empty surface; otherwise the picture is decoded on demand.
    if (!picture_valid_ && !data_valid_) return {};
    DIBNeeded();
    return picture_->Pixels();
}
