#pragma once
// The recorder: a thread that records clips from the capture object into the clip store.
//
// While idle it keeps an AVI writer open on "clips\~temporary.avi" with the settings' codec and the
// camera's frame format, so that a recording begins with the next frame. While a deadline is set it
// takes one frame for each 40 ms slot of the clip (clip_clock.h), waiting for the slot, doubles the
// fields, stamps the overlay band and appends the frame; slots it fell behind stay empty. The first frame
// names the clip after the local time and writes its thumbnail with the clip record; at the deadline the file
// is closed, renamed to the clip's name and new_clip_ready is raised.
//
// With Motion JPEG and a camera that gives YUY2 or YV12, the clip's frames are taken, doubled, stamped
// and compressed in the camera's own YCbCr (camera_frame.h), without a conversion to RGB; only the
// thumbnail is made from the first of them in RGB, and the frame bitmap serves the writer's
// preparation only.
//
// The console drives it through the public fields and start_record / stop_record:
// - it fills `record` (every field but `time`) before start_record, from one reading of the radar;
//   each field is written whole. The record then stays as its clip began;
// - it keeps `live_speed` current: the speed under test that the band shows on each frame;
// - it tests `deadline` for 0 to know whether a clip is being recorded;
// - it reads and clears new_clip_ready;
// - it fills and empties `camera`. The thread holds its own reference to the capture object for each
//   cycle, so a capture object released by the console during a cycle is destroyed at that cycle's
//   end, on the recorder thread.
//
// A clip is listed only once it holds frames: a recording that wrote none leaves no video, no
// thumbnail and no flag; a clip with frames is never deleted. Each clip carries its name and thumbnail
// from its first frame on, so that one left behind by a program that ended while recording it is
// completed and named at the next start (clip_recovery.h). Frames the writer refuses (a full disk)
// are counted in frames_lost and reported once per clip. A clip whose temporary file went away while
// it was recorded (the clips folder moved or removed) is reported lost; the folders are then made
// again and clips recorded as before. Paths are relative to the current directory.

#include "engine/config/config.h"
#include "engine/core/holders.h"
#include "engine/core/thread.h"
#include "engine/recording/aviwriter.h"
#include "engine/recording/camera_frame.h"
#include "engine/recording/clip_clock.h"
#include "engine/recording/clip_naming.h"
#include "engine/recording/cliprecord.h"
#include "engine/recording/frame_signature.h"
#include "engine/recording/overlay.h"
#include "engine/recording/photocam.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"
#include "platform/vfw/avifile.h"
#include "video/cvideo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvx::recording {

inline constexpr DWORD idle_sleep_ms = 5;
inline constexpr int thumbnail_size = 128;
inline constexpr int thumbnail_quality = 80;
// A frame wider or taller than this is not taken.
inline constexpr LONG max_frame_side = 1000;

// True when the bitmap can take the camera's current frame: its width and height equal the frame's and
// its pixel format is 32-bit for 32-bit frames, else 24-bit. False without camera, bitmap or format.
bool bitmap_fits_frame(CVIDEO* camera, TBitmap* bitmap);
// Sizes the bitmap to the camera's current frame (each property only when it differs). False without
// camera or format, and false with the bitmap untouched for a frame side above max_frame_side.
bool fit_bitmap_to_frame(CVIDEO* camera, TBitmap* bitmap);
// Copies the camera's current frame into the bitmap; true only when a frame was copied.
bool grab_frame(CVIDEO* camera, TBitmap* bitmap);

} // namespace tvx::recording

class framecap_t final : public thread_t {
public:
    // Starts the thread; it creates the clip folders and the photo camera, then idles.
    framecap_t();
    // Stops the thread (a clip in progress is closed and named, without the flag), then releases the
    // camera, the photo camera and the bitmaps.
    ~framecap_t();

    // Sets the deadline to now + seconds and sounds two short beeps (250 ms on the caller's thread).
    // Nothing, and no sound, while a clip is being recorded or without a running camera.
    void start_record(int seconds);
    // Ends the clip at the thread's next cycle.
    void stop_record();

    void run() override;

    // The clip's overlay texts from the record of its first frame and the place it took.
    void make_overlay_texts();
    // Field doubling of a grabbed frame, unless the clip's settings say the capture library
    // deinterlaces.
    void double_fields(TBitmap* bitmap);

    overlay_t overlay{};
    ptr_t<TBitmap> frame_bitmap; // receives each grabbed frame; sized by the thread
    ptr_t<TBitmap> thumbnail;    // the 128 x 128 picture of each thumbnail
    ptr_t<iphotocam_t> photocam; // made by the thread when it starts
    cliprecord_t record{};       // written by the console, all but `time`
    // The speed under test at this moment, km/h; -1 while the radar is not ready (the band then
    // shows none).
    std::atomic<LONG> live_speed{-1};
    // GetTickCount64 milliseconds; 0 while idle. The thread records while the tick count is not above
    // it, and clears it (only the value it tested) when the clip is over.
    std::atomic<ULONGLONG> deadline{0};
    std::atomic<std::int32_t> new_clip_ready{0}; // 1 when a clip is complete and named
    // Frames the writer refused, in every clip together, since the console last set it to 0: a disk
    // that is full, or a temporary file that could not be made.
    std::atomic<DWORD> frames_lost{0};
    // True while the clip folders cannot be made (a plain file or a dangling link under the name):
    // no clip can be recorded. The thread tries again once a second while idle with a running camera.
    std::atomic<bool> store_missing{false};
    dllptr_t<CVIDEO> camera; // filled and emptied by the console

private:
    using camera_ref = tvx::core::held_ref<CVIDEO, dllobject_t<CVIDEO>>;

    // Working state of the thread body, kept across cycles.
    struct clip_state {
        aviwriter_ptr writer;
        AVICOMPRESSOPTIONS options{};           // the settings' codec codes the writer was made for
        tvx::recording::clip_clock clock;       // stream positions of the clip, written or skipped
        DWORD frames_written = 0;               // frames the writer took
        tvx::recording::frame_signature seen;   // the camera frame grabbed last
        std::optional<ULONGLONG> looking_since; // when the clip began to wait for a new camera frame
        ULONGLONG last_look = 0;                // the last look at the camera while it waited
        bool looked_again = false;              // the grab is a second look for a late camera frame
        bool camera_repeats = false;            // the camera sent no new frame for the last slot
        unsigned clip_request = 0;              // start_record count when the clip began
        cliprecord_t record{};                  // `record` as it was at the first frame
        // The settings the clip took at its first frame, or the prepared writer while idle.
        tvx::config::recording_settings settings;
        tvx::recording::finished_clip clip; // its name and thumbnail
        DWORD frames_lost = 0;              // frames of the clip the writer refused
        HRESULT lost_result = 0;            // why it refused the first of them
        int line_height = 0;
        std::unique_ptr<TJPEGImage> jpeg;
        ULONGLONG store_retry_at = 0;         // while idle, no store is tried before this tick count
        ULONGLONG file_checked_at = 0;        // when the prepared writer's file was last looked for
        bool from_ycbcr = false;              // the writer takes `picture`, not the frame bitmap
        tvx::recording::camera_frame picture; // the camera's own frame while from_ycbcr
        TBitmap first_picture;                // `picture` in RGB at a clip's first frame, for its thumbnail
    };

    // The camera for one cycle, or none; the reference keeps the object alive until it goes.
    std::optional<camera_ref> take_camera();
    // Makes the folders, recovers a clip left in the temporary file and makes the photo camera.
    void begin();
    void cycle();
    // Not recording: ends a clip that has just run out, or keeps the writer ready for the running
    // camera (null for none); then clears the deadline that was found passed.
    void idle_cycle(CVIDEO* active_cam, ULONGLONG tested);
    void recording_cycle(CVIDEO* cam, bool active);
    // Grabs the frame for the clip's next position; false when the cycle ends without one (the grab
    // failed, or the camera is to be looked at again for a frame it has not delivered yet).
    bool grab_for_slot(CVIDEO* cam, TBitmap* bitmap);
    // Waits camera_poll_ms before the next look at the camera; false.
    bool look_again();
    // Waits for the time of the clip's next frame.
    void wait_for_slot();
    // A new writer on the temporary file for the frame bitmap, after a successful grab from
    // grab_from (none: the bitmap as it is).
    void prepare_writer(CVIDEO* grab_from);
    // Closes the writer, if any, and makes a new one on the emptied temporary file (none when it
    // cannot be made).
    void new_writer();
    void close_writer();
    // Names the clip, makes its thumbnail and writes its identity and the thumbnail.
    void first_frame();
    void frame_lost(HRESULT result);
    // Makes the clip folders, raising or clearing store_missing; true when they are there.
    bool store_ready();
    // Whether the prepared writer's file has gone from its place; looked at once a second.
    bool writer_file_gone();
    // Names a clip stranded in the temporary file and flags it, or reports it lost when its file
    // has gone; true when none is left.
    bool rescue_stranded();
    void clip_lost(const tvx::recording::finished_clip& clip, DWORD frames);
    // Closes the clip: named with its frames (and flagged when `flag`), or removed when it has none.
    // A clip with frames that cannot be named is kept stranded in the temporary file.
    void finish_clip(bool flag);
    void finish();
    bool writer_ready();
    // The camera's YCbCr format when clips of the settings' codec are compressed from it.
    std::optional<BITMAPINFOHEADER> ycbcr_source(CVIDEO* cam) const;
    // Whether the writer was prepared the way the camera's current format asks for.
    bool source_unchanged(CVIDEO* cam) const;
    void clear_deadline(ULONGLONG tested);

    clip_state state;
    // A finished clip that could not be named yet: it stays in the temporary file until it is.
    struct stranded_clip {
        tvx::recording::finished_clip clip;
        DWORD frames; // 0: not known (left by an earlier run)
    };
    std::optional<stranded_clip> stranded;
    // The temporary file holds frames that could be neither recovered nor moved aside: it stays.
    bool temporary_kept = false;
    std::atomic<unsigned> clip_requests{0}; // start_record calls that set a deadline
};
