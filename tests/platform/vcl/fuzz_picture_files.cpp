// Picture files read from disk (the stock photo, saved frames, bitmaps in a container's stream):
// any bytes must give a picture or an EInvalidGraphic, never a crash.

#include <cstddef>
#include <cstdint>

#include "platform/vcl/classes.h"
#include "platform/vcl/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 20)) return 0;
    TMemoryStream m;
    m.WriteBuffer(data, int(size));
    try {
        m.SetPosition(0);
        TJPEGImage jpeg;
        jpeg.LoadFromStream(m);
        TBitmap b;
        b.Assign(&jpeg);
    } catch (const EInvalidGraphic&) {
    } catch (const EStreamError&) {
    }
    try {
        m.SetPosition(0);
        TBitmap b;
        b.LoadFromStream(m);
        b.ScanLine(b.Height() - 1);
    } catch (const EInvalidGraphic&) {
    } catch (const EStreamError&) {
    }
    return 0;
}
