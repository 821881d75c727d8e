// Bytes as a bitmap container's list (its file) and as the form data that holds one: each reads to a list or
// raises a stream or picture error, never crashes nor claims memory the bytes cannot fill, and a list that
// was read writes out and reads back the same.

#include "console/controls/bitmap_container.h"
#include "platform/vcl/filer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool same_pixels(TBitmap& a, TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const std::size_t row = std::size_t(a.Width()) * (a.PixelFormat() == pf32bit ? 4 : 3);
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0) return false;
    return true;
}

void check_round_trip(TBitmapContainer& container) {
    TMemoryStream written;
    container.SaveToStream(written);
    written.SetPosition(0);
    TBitmapContainer again(nullptr);
    again.LoadFromStream(written);
    check(again.Count() == container.Count());
    for (int i = 0; i < container.Count(); ++i) {
        check(again.Item(i)->name_index == container.Item(i)->name_index);
        check(same_pixels(*again.Bitmap(i), *container.Bitmap(i)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 18)) return 0;
    TMemoryStream bytes;
    bytes.WriteBuffer(data, int(size));

    try {
        bytes.SetPosition(0);
        TBitmapContainer container(nullptr);
        container.LoadFromStream(bytes);
        check_round_trip(container);
    } catch (const EInvalidGraphic&) {
    } catch (const EStreamError&) {
    }

    try {
        bytes.SetPosition(0);
        TPropertyReader form(bytes);
        TBitmapContainer container(nullptr);
        container.BeginLoading();
        container.DefineProperties(form);
        container.EndLoading();
        check_round_trip(container);
    } catch (const EInvalidGraphic&) {
    } catch (const EStreamError&) {
    }
    return 0;
}
