#pragma once
// The high-resolution photo camera: a thread that, when asked, makes one still picture stamped with
// the overlay band and saves it as a JPEG file. virtualcam_t has no camera behind it: it stamps the
// stock photo "camera\virtualcam\virtual.jpg" (relative to the current folder).

#include <atomic>
#include <string>

#include "engine/core/thread.h"
#include "engine/recording/overlay.h"

class iphotocam_t : public thread_t {
public:
    iphotocam_t() : iphotocam_t(true) {}
    virtual ~iphotocam_t();
    void run() override {}
    virtual bool available() { return false; }
    // Takes no photo.
    virtual bool request(const char* file_name, const overlay_t* overlay);

protected:
    explicit iphotocam_t(bool suspended) : thread_t(suspended) {}
};

class virtualcam_t : public iphotocam_t {
public:
    static constexpr const char* stock_photo = "camera\\virtualcam\\virtual.jpg";
    static constexpr DWORD poll_ms = 100;
    static constexpr int band_font_points = 35; // the band's font on the photo
    static constexpr int jpeg_quality = 90;

    virtualcam_t();
    ~virtualcam_t() override;

    bool available() override { return true; }
    // Refused (false, nothing changed) while a request is pending or without a file name or block.
    // Otherwise keeps the file name and a copy of the block, so the caller may go on changing its
    // own, and returns true; the photo follows on the camera's thread within about 100 ms.
    bool request(const char* file_name, const overlay_t* overlay) override;
    // Polls for a request every 100 ms at the lowest priority until a stop is requested. A photo
    // that cannot be made (stock photo missing or unreadable, file not writable) is dropped with a
    // report line, and the camera takes the next request.
    void run() override;
    // Makes and saves the picture of the pending request; an existing file is replaced whole.
    virtual void take_photo();

private:
    std::atomic<bool> pending{false};
    std::string file_name;
    overlay_t overlay{};
};
