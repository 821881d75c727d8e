// Frames out of the sample grabber: the frame header and pixel copies into 24- and 32-bit
// bitmaps.

#include "platform/dshow/media_type.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/ticks.h"
#include "video/cvideo.h"
#include "video/log.h"
#include "video/pixel_convert.h"

#include <cstring>

bool CVIDEO::capture_device_lost() {
    // The grabber keeps the last sample of a device that is gone; only the device can tell.
    HRESULT hr = S_OK;
    IAMAnalogVideoDecoder* decoder = nullptr;
    pCapture->QueryInterface(IID_IAMAnalogVideoDecoder, reinterpret_cast<void**>(&decoder));
    if (decoder) {
        LONG locked = 0;
        hr = decoder->get_HorizontalLocked(&locked);
        decoder->Release();
    } else {
        IAMVideoProcAmp* amp = nullptr;
        pCapture->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&amp));
        if (amp) {
            LONG value = 0, flags = 0;
            hr = amp->Get(VideoProcAmp_Brightness, &value, &flags);
            amp->Release();
        }
    }
    if (hr != E_DEVICE_NOT_CONNECTED) return false;
    if (!deviceLostLogged) {
        lastResult = hr;
        kolbrin::log_message("capture device is lost", get_error());
        deviceLostLogged = true;
    }
    return true;
}

bool CVIDEO::getFrame(TBitmap* bitmap) {
    kolbrin::ccautolock_t guard(lock);
    if (!opened || !bitmap) return false;
    if (!pGrabber) connect_grabber();
    if (!pVih) return false;
    const int w = bitmap->Width(), h = bitmap->Height();
    if (w <= 0 || h <= 0 || h != pVih->bmiHeader.biHeight || w != pVih->bmiHeader.biWidth) return false;
    if (pCapture && capture_device_lost()) return false;
    read_grabber_type("getframe format: ");
    // The format just read must still be the bitmap's size: a new shape of the same byte
    // count would otherwise be copied as the old one.
    if (!pVih || pVih->bmiHeader.biWidth != w || pVih->bmiHeader.biHeight != h) return false;
    const GUID subtype = grabberType.subtype;
    const TPixelFormat format = bitmap->PixelFormat();
    const long sample_bytes = tvx::dshow::frame_bytes(subtype, w, h);
    auto bottom_row = [&] { return static_cast<std::uint8_t*>(bitmap->ScanLine(h - 1)); };
    long size = 0;
    // YUY2 and YV12 samples are converted where the grabber keeps them: a copy first would
    // cost a pass over the sample and a second buffer in the caches.
    if (subtype == MEDIASUBTYPE_YUY2 && format == pf24bit) {
        size = read_sample(sample_bytes, [&](const std::uint8_t* sample) {
            kolbrin::yuy2_to_rgb24(bottom_row(), sample, w, h);
        });
    } else if (subtype == MEDIASUBTYPE_YV12 && format == pf24bit) {
        size = read_sample(sample_bytes, [&](const std::uint8_t* sample) {
            kolbrin::yv12_to_rgb24(bottom_row(), sample, w, h);
        });
    } else if (subtype == MEDIASUBTYPE_RGB24 && format == pf24bit && bitmap->BytesPerScanLine() == w * 3) {
        size = copy_sample(bottom_row(), sample_bytes);
    } else if (subtype == MEDIASUBTYPE_RGB32 && format == pf32bit) {
        size = copy_sample(bottom_row(), sample_bytes);
    }
    return size != 0;
}

BITMAPINFOHEADER* CVIDEO::GetFrameHeader() {
    // A copy per calling thread: the recorder reads its copy while the window thread may ask too.
    static thread_local BITMAPINFOHEADER header;
    lock.enter();
    BITMAPINFOHEADER* result = nullptr;
    if (pVih) {
        header = pVih->bmiHeader;
        result = &header;
    }
    lock.leave();
    return result;
}

long CVIDEO::capture_image(unsigned char* buffer, long* size) {
    if (!size) return 0;
    // A recorder takes the camera's own frames through here: the same lock as a frame copy, and no
    // sample of a device that is gone, whose grabber keeps its last one.
    kolbrin::ccautolock_t guard(lock);
    if (!buffer || (opened && pCapture && capture_device_lost())) {
        *size = 0;
        return 0;
    }
    *size = copy_sample(buffer, *size);
    return *size;
}

long CVIDEO::copy_sample(unsigned char* buffer, long wanted) {
    return read_sample(wanted,
                       [&](const std::uint8_t* sample) { std::memcpy(buffer, sample, std::size_t(wanted)); });
}

long CVIDEO::read_sample(long wanted, const std::function<void(const std::uint8_t*)>& read) {
    if (!opened || wanted <= 0) return 0;
    long done = 0;
    {
        // Cleared on every way out, also when the calling thread is ended by force in a Sleep here:
        // a teardown waits only for a copy that is really under way.
        struct busy_scope {
            std::atomic<bool>& flag;
            explicit busy_scope(std::atomic<bool>& f) : flag(f) { flag = true; }
            ~busy_scope() { flag = false; }
        } copying(busy);
        if (!pGrabber) connect_grabber();
        for (int attempt = 0; pGrabber && attempt < 5; ++attempt) {
            if (pGrabber->ReadCurrentBuffer(LONG(wanted), read) == S_OK) {
                done = wanted;
                break;
            }
            Sleep(10);
        }
    }
    // A stream that delivers nothing is told once, until a sample comes again.
    if (done == 0 && !noSampleLogged.exchange(true))
        kolbrin::log_message("no sample of the frame size from the sample grabber");
    if (done != 0) noSampleLogged = false;
    return done;
}
