#include "platform/vfw/jpeg_frames.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/vfw/jpeg_tables.h"
#include "platform/vfw/ycbcr_planes.h"
#include "platform/win32/dib.h"

namespace tvx::vfw {
namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return: keep its message and
// jump back to the call.
struct error_trap {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_back(j_common_ptr info) {
    auto* trap = reinterpret_cast<error_trap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->back, 1);
}
void stay_quiet(j_common_ptr) {}

void install(error_trap& trap) {
    jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = jump_back;
    trap.mgr.output_message = stay_quiet;
    trap.message[0] = 0;
}

// A failure of the coder's own, before libjpeg is called.
void refuse(error_trap& trap, const char* reason) {
    std::snprintf(trap.message, sizeof trap.message, "%s", reason);
}

// Writes into the caller's buffer and fails when it is full, so a frame can never overrun it.
struct bounded_dest {
    jpeg_destination_mgr mgr;
    static void start(j_compress_ptr) {}
    static boolean full(j_compress_ptr info) {
        ERREXIT(info, JERR_BUFFER_SIZE);
        return FALSE;
    }
    static void done(j_compress_ptr) {}
};

constexpr int batch_rows = 16;

} // namespace

std::size_t jpeg_max_size(LONG width, LONG height) {
    auto pad = [](LONG v) { return (std::size_t(v) + 15) / 16 * 16; };
    return pad(width) * pad(height) * 3 + 4096;
}

std::size_t jpeg_worst_size(LONG width, LONG height) {
    // An 8 x 8 block: the DC difference in up to 16 code bits and 11 more, 63 AC coefficients in up to
    // 16 and 10; stuffing may double each byte. Three whole components (4:4:4) on MCUs of up to
    // 16 x 16 pixels, and 128 KiB for the tables and marker segments.
    constexpr std::size_t block_bits = 16 + 11 + 63 * (16 + 10);
    constexpr std::size_t block_bytes = 2 * ((block_bits + 7) / 8);
    auto blocks = [](LONG v) { return (std::size_t(std::max<LONG>(v, 0)) + 15) / 16 * 2; };
    return blocks(width) * blocks(height) * 3 * block_bytes + 128 * 1024;
}

struct jpeg_encoder::state {
    jpeg_compress_struct info{};
    error_trap trap{};
    bounded_dest dest{};
    LONG width = 0, height = 0;
    WORD bits = 0;
    DWORD layout = BI_RGB;
    int quality = 0;
    ycbcr_planes planes;
    int frames_per_fit = 0;
    int frames_since_fit = -1; // -1: the tables are libjpeg's standard ones
    JHUFF_TBL standard[4]{};   // libjpeg's tables: DC luma, DC chroma, AC luma, AC chroma

    // Whether this frame fits the tables (libjpeg's two passes, tables optimal for the frame).
    bool start_frame() {
        if (frames_since_fit < 0)
            for (int i = 0; i < 2; ++i) {
                if (info.dc_huff_tbl_ptrs[i] != nullptr) standard[i] = *info.dc_huff_tbl_ptrs[i];
                if (info.ac_huff_tbl_ptrs[i] != nullptr) standard[2 + i] = *info.ac_huff_tbl_ptrs[i];
            }
        const bool fit =
            frames_per_fit > 0 && (frames_since_fit < 0 || frames_since_fit >= frames_per_fit - 1);
        info.optimize_coding = fit ? TRUE : FALSE;
        return fit;
    }
    // After a frame: the tables it was fitted with, widened to every symbol, serve the next ones.
    void end_frame(bool fitted) {
        if (!fitted) {
            ++frames_since_fit;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (info.dc_huff_tbl_ptrs[i] != nullptr)
                widen_huffman_table(*info.dc_huff_tbl_ptrs[i], standard[i], huffman_class::dc);
            if (info.ac_huff_tbl_ptrs[i] != nullptr)
                widen_huffman_table(*info.ac_huff_tbl_ptrs[i], standard[2 + i], huffman_class::ac);
        }
        frames_since_fit = 0;
    }
};

jpeg_encoder::jpeg_encoder(int frames_per_fit) : s(std::make_unique<state>()) {
    s->frames_per_fit = frames_per_fit;
    install(s->trap);
    s->info.err = &s->trap.mgr;
    jpeg_create_compress(&s->info);
    s->dest.mgr.init_destination = bounded_dest::start;
    s->dest.mgr.empty_output_buffer = bounded_dest::full;
    s->dest.mgr.term_destination = bounded_dest::done;
    s->info.dest = &s->dest.mgr;
}

jpeg_encoder::~jpeg_encoder() {
    jpeg_destroy_compress(&s->info);
}

const char* jpeg_encoder::failure() const {
    return s->trap.message;
}

std::size_t jpeg_encoder::encode(const BYTE* bits, LONG width, LONG height, WORD bit_count, int quality,
                                 BYTE* out, std::size_t capacity) {
    jpeg_compress_struct& info = s->info;
    s->trap.message[0] = 0;
    if (setjmp(s->trap.back) != 0) {
        jpeg_abort_compress(&info);
        s->width = 0; // parameters must be set again after a failure
        return 0;
    }
    if (width != s->width || height != s->height || bit_count != s->bits || s->layout != BI_RGB ||
        quality != s->quality) {
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = bit_count / 8;
        info.in_color_space = bit_count == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        s->frames_since_fit = -1;
        s->width = width;
        s->height = height;
        s->bits = bit_count;
        s->layout = BI_RGB;
        s->quality = quality;
    }
    s->dest.mgr.next_output_byte = out;
    s->dest.mgr.free_in_buffer = capacity;
    const bool fit = s->start_frame();
    jpeg_start_compress(&info, TRUE);
    const DWORD stride = win32::dib_stride(width, bit_count);
    JSAMPROW rows[batch_rows];
    while (info.next_scanline < info.image_height) {
        int n = 0;
        for (JDIMENSION y = info.next_scanline; n < batch_rows && y < info.image_height; ++n, ++y)
            rows[n] = const_cast<BYTE*>(bits) + std::size_t(height - 1 - LONG(y)) * stride; // bottom-up rows
        jpeg_write_scanlines(&info, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&info);
    s->end_frame(fit);
    return capacity - s->dest.mgr.free_in_buffer;
}

std::size_t jpeg_encoder::encode_ycbcr(const BYTE* frame, const BITMAPINFOHEADER& format, int quality,
                                       BYTE* out, std::size_t capacity) {
    jpeg_compress_struct& info = s->info;
    s->trap.message[0] = 0;
    if (setjmp(s->trap.back) != 0) {
        jpeg_abort_compress(&info);
        s->width = 0;
        return 0;
    }
    const LONG width = format.biWidth, height = format.biHeight;
    if (width != s->width || height != s->height || format.biCompression != s->layout ||
        quality != s->quality) {
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = 3;
        info.in_color_space = JCS_YCbCr;
        jpeg_set_defaults(&info); // 2 x 2 luma to 1 x 1 chroma, as for RGB frames
        jpeg_set_quality(&info, quality, TRUE);
        info.raw_data_in = TRUE;
        s->frames_since_fit = -1;
        s->planes.reset(format.biCompression, width, height);
        s->width = width;
        s->height = height;
        s->bits = format.biBitCount;
        s->layout = format.biCompression;
        s->quality = quality;
    }
    s->dest.mgr.next_output_byte = out;
    s->dest.mgr.free_in_buffer = capacity;
    const bool fit = s->start_frame();
    jpeg_start_compress(&info, TRUE);
    constexpr int rows = ycbcr_planes::band_rows;
    JSAMPROW luma[rows], cb[rows / 2], cr[rows / 2];
    JSAMPARRAY planes[3] = {luma, cb, cr};
    for (int i = 0; i < rows; ++i)
        luma[i] = s->planes.luma_row(i);
    for (int i = 0; i < rows / 2; ++i) {
        cb[i] = s->planes.cb_row(i);
        cr[i] = s->planes.cr_row(i);
    }
    while (info.next_scanline < info.image_height) {
        s->planes.convert_band(frame, int(info.next_scanline));
        jpeg_write_raw_data(&info, planes, rows);
    }
    jpeg_finish_compress(&info);
    s->end_frame(fit);
    return capacity - s->dest.mgr.free_in_buffer;
}

struct jpeg_decoder::state {
    jpeg_decompress_struct info{};
    error_trap trap{};
};

jpeg_decoder::jpeg_decoder() : s(std::make_unique<state>()) {
    install(s->trap);
    s->info.err = &s->trap.mgr;
    jpeg_create_decompress(&s->info);
}

jpeg_decoder::~jpeg_decoder() {
    jpeg_destroy_decompress(&s->info);
}

const char* jpeg_decoder::failure() const {
    return s->trap.message;
}

bool jpeg_decoder::decode(const BYTE* data, std::size_t size, BYTE* out, LONG width, LONG height,
                          WORD bit_count) {
    jpeg_decompress_struct& info = s->info;
    s->trap.message[0] = 0;
    if (data == nullptr || size == 0) {
        refuse(s->trap, "no data");
        return false;
    }
    if (setjmp(s->trap.back) != 0) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        refuse(s->trap, "no picture in the data");
        jpeg_abort_decompress(&info);
        return false;
    }
    if (info.image_width != JDIMENSION(width) || info.image_height != JDIMENSION(height)) {
        std::snprintf(s->trap.message, sizeof s->trap.message, "the picture is %ux%u, not %ldx%ld",
                      unsigned(info.image_width), unsigned(info.image_height), long(width), long(height));
        jpeg_abort_decompress(&info);
        return false;
    }
    info.out_color_space = bit_count == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    // Chroma upsampled together with the colour conversion: about a fifth faster per frame, and as
    // close to the original picture (35.4 dB against 35.3 for the smoother upsampling on camera-like
    // frames).
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const DWORD stride = win32::dib_stride(width, bit_count);
    JSAMPROW rows[batch_rows];
    while (info.output_scanline < info.output_height) {
        int n = 0;
        for (JDIMENSION y = info.output_scanline; n < batch_rows && y < info.output_height; ++n, ++y)
            rows[n] = out + std::size_t(height - 1 - LONG(y)) * stride;
        jpeg_read_scanlines(&info, rows, JDIMENSION(n));
    }
    // The picture is whole: what follows its data is not read, so that nothing fails once rows are
    // written and a frame that fails leaves out as it was.
    jpeg_abort_decompress(&info);
    return true;
}

} // namespace tvx::vfw
