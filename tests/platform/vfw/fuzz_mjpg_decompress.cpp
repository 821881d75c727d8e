// Motion JPEG frames from clips are outside bytes: decoding any of them must stay inside the frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vfw/codec_driver.h"
#include "platform/vfw/icm.h"
#include "platform/win32/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the frame the decoder is asked for; the rest is the sample.
    LONG width = 1 + data[0] % 96, height = 1 + data[1] % 96;
    WORD bits = (data[2] & 1) != 0 ? 32 : 24;
    std::vector<BYTE> sample(data + 3, data + size);

    BITMAPINFOHEADER in{};
    in.biSize = sizeof(in);
    in.biWidth = width;
    in.biHeight = height;
    in.biPlanes = 1;
    in.biBitCount = 24;
    in.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
    in.biSizeImage = DWORD(sample.size());
    BITMAPINFOHEADER out = in;
    out.biCompression = BI_RGB;
    out.biBitCount = bits;
    out.biSizeImage = tvx::win32::dib_image_size(out);
    std::vector<BYTE> pixels(out.biSizeImage);

    static HIC hic = ICOpen(ICTYPE_VIDEO, MAKEFOURCC('M', 'J', 'P', 'G'), ICMODE_FASTDECOMPRESS);
    ICDecompress(hic, 0, &in, sample.empty() ? nullptr : sample.data(), &out, pixels.data());
    return 0;
}
