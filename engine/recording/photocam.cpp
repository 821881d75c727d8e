/*
 * Runs the photo camera that stamps a stock photo. request hands a file name and a copy of the
 * overlay to the thread through the pending flag, and run polls that flag, calls take_photo and
 * clears it. The flag is the only handoff: request writes the fields only while it is clear and
 * run reads them only while it is set. A request made before the previous photo is done is
 * therefore refused.
 */
#include "engine/recording/photocam.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "engine/core/report.h"
#include "engine/recording/clip_naming.h"
#include "platform/vcl/jpeg.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"
#include "platform/win32/ticks.h"

iphotocam_t::~iphotocam_t() = default;

bool iphotocam_t::request(const char*, const overlay_t*) {
    return false;
}

virtualcam_t::virtualcam_t() : iphotocam_t(true) {
    set_name("photo");
    resume();
}

virtualcam_t::~virtualcam_t() {
    stop();
}

bool virtualcam_t::request(const char* name, const overlay_t* block) {
    if (pending.load(std::memory_order_acquire) || !name || !block) return false;
    file_name = name;
    overlay = *block;
    // The release store publishes file_name and overlay to run's acquire load.
    pending.store(true, std::memory_order_release);
    return true;
}

void virtualcam_t::run() {
    set_priority(THREAD_PRIORITY_LOWEST);
    while (stop_deadline == 0) {
        if (pending.load(std::memory_order_acquire)) {
            try {
                take_photo();
            } catch (const std::exception& error) {
                tvx::core::report("virtualcam_t", "no photo for \"%s\": %s", file_name.c_str(), error.what());
            }
            // The flag is cleared after a failed photo too, so the next request is taken.
            pending.store(false, std::memory_order_release);
        }
        Sleep(poll_ms);
    }
}

void virtualcam_t::take_photo() {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(stock_photo);
    jpeg.DIBNeeded();
    TBitmap bitmap;
    bitmap.Assign(&jpeg);
    {
        TCanvas* canvas = bitmap.Canvas();
        canvas_lock lock(canvas);
        const int line_height = select_band_tools(canvas, band_font_points);
        draw_overlay_band(canvas, &overlay, line_height, false, no_current_speed);
    }
    jpeg.Assign(&bitmap);
    jpeg.SetCompressionQuality(jpeg_quality);
    jpeg.Compress();
    // Written aside and renamed over the target, so a photo is either whole or absent, also when
    // the thread is ended in the middle of the save; what a killed program left goes at the next start.
    const std::string partial = tvx::recording::partial_path(file_name);
    const std::string partial_path = tvx::win32::native_path(partial);
    // A failed save leaves no partial file and passes the error on to run's report.
    try {
        jpeg.SaveToFile(partial);
    } catch (...) {
        std::remove(partial_path.c_str());
        throw;
    }
    if (std::rename(partial_path.c_str(), tvx::win32::native_path(file_name).c_str()) != 0) {
        // errno is kept before remove, which may change it.
        int error = errno;
        std::remove(partial_path.c_str());
        throw std::runtime_error(std::string("cannot replace the file: ") + std::strerror(error));
    }
}
