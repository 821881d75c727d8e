#include "engine/recording/framecap.h"

#include "engine/core/report.h"
#include "engine/recording/aviwriter.h"
#include "engine/recording/clip_identity.h"
#include "engine/recording/clip_recovery.h"
#include "engine/recording/thumbnail_trailer.h"
#include "platform/vfw/icm.h"
#include "platform/win32/beep.h"
#include "platform/win32/kernel.h"

#include <exception>
#include <string>

namespace tvx::recording {

namespace {

constexpr DWORD beep_freq = 5000;
constexpr DWORD beep_ms = 100;
constexpr DWORD beep_gap_ms = 50;
// How long a clip waits for the camera's next frame before it begins with a repeated one.
constexpr ULONGLONG first_frame_wait_ms = 2 * frame_period_ms;
constexpr int band_font_size = 11;
// The pause after a cycle without a picture to write, so that a grab that fails fast does not spin.
constexpr DWORD no_picture_pause_ms = 1;
constexpr ULONGLONG ms_per_second = 1000;
constexpr WORD deep_pixels = 32;
// The frame stretched onto the thumbnail: scaled to 191 x 128, of which columns 21 to 148 are kept.
constexpr TRect thumbnail_stretch{-21, 0, 170, 128};
constexpr const char* reporter = "framecap_t";
constexpr DWORD motion_jpeg = MAKEFOURCC('M', 'J', 'P', 'G');
// How often a store that failed (folders that cannot be made, a clip that cannot be named) is tried
// again while idle, and how often the prepared writer's file is looked for.
constexpr ULONGLONG store_retry_ms = 1000;

TPixelFormat format_for(const BITMAPINFOHEADER& frame) {
    return frame.biBitCount == deep_pixels ? pf32bit : pf24bit;
}

// The console writes the record from its own threads; each field is read whole.
template <class T> T read_whole(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

cliprecord_t snapshot(cliprecord_t& live) {
    cliprecord_t copy{};
    copy.speed1 = read_whole(live.speed1);
    copy.speed2 = read_whole(live.speed2);
    copy.test_speed = read_whole(live.test_speed);
    copy.limit = read_whole(live.limit);
    copy.direction = read_whole(live.direction);
    copy.radar_ok = read_whole(live.radar_ok);
    copy.mode = read_whole(live.mode);
    return copy;
}

} // namespace

bool bitmap_fits_frame(CVIDEO* camera, TBitmap* bitmap) {
    if (!camera || !bitmap) return false;
    const BITMAPINFOHEADER* frame = camera->GetFrameHeader();
    if (!frame) return false;
    // The frame is copied only into a bitmap of exactly its size, so a taller one must be refitted.
    return bitmap->Width() == frame->biWidth && bitmap->Height() == frame->biHeight &&
           bitmap->PixelFormat() == format_for(*frame);
}

bool fit_bitmap_to_frame(CVIDEO* camera, TBitmap* bitmap) {
    if (!camera || !bitmap) return false;
    const BITMAPINFOHEADER* header = camera->GetFrameHeader();
    if (!header) return false;
    const BITMAPINFOHEADER frame = *header;
    if (frame.biWidth > max_frame_side || frame.biHeight > max_frame_side) return false;
    if (bitmap->Width() != frame.biWidth) bitmap->SetWidth(frame.biWidth);
    if (bitmap->Height() != frame.biHeight) bitmap->SetHeight(frame.biHeight);
    if (bitmap->PixelFormat() != format_for(frame)) bitmap->SetPixelFormat(format_for(frame));
    return true;
}

bool grab_frame(CVIDEO* camera, TBitmap* bitmap) {
    return camera && bitmap && camera->getFrame(bitmap);
}

} // namespace tvx::recording

using namespace tvx::recording;
using tvx::core::report;

framecap_t::framecap_t() : thread_t(true) {
    frame_bitmap.reset(new TBitmap);
    thumbnail.reset(new TBitmap);
    set_name("recorder");
    resume();
}

framecap_t::~framecap_t() {
    stop();
    camera.release();
    photocam.release();
    thumbnail.release();
    frame_bitmap.release();
}

std::optional<framecap_t::camera_ref> framecap_t::take_camera() {
    try {
        if (!camera.empty()) return camera.get();
    } catch (const char*) {
        // Emptied by the console between the test and the reference.
    }
    return std::nullopt;
}

void framecap_t::start_record(int seconds) {
    if (deadline.load() != 0) return;
    {
        auto cam = take_camera();
        if (!cam || !(*cam)->isactive()) return;
    }
    const ULONGLONG length = seconds > 0 ? ULONGLONG(seconds) * ms_per_second : 0;
    const ULONGLONG due = GetTickCount64() + length;
    // The thread takes the request count with the deadline it sees, so count first.
    clip_requests.fetch_add(1);
    deadline.store(due == 0 ? 1 : due);
    Beep(beep_freq, beep_ms);
    Sleep(beep_gap_ms);
    Beep(beep_freq, beep_ms);
}

void framecap_t::stop_record() {
    deadline.store(0);
}

void framecap_t::make_overlay_texts() {
    ::make_overlay_texts(overlay, state.record, state.settings.place);
}

void framecap_t::double_fields(TBitmap* bitmap) {
    ::double_fields(bitmap, state.settings.deinterlace);
}

void framecap_t::run() {
    // Also on a forced end, which unwinds from a Sleep: the clip in progress keeps its frames.
    struct finisher {
        framecap_t* self;
        ~finisher() { self->finish(); }
    } at_end{this};
    try {
        begin();
    } catch (const std::exception& error) {
        report(reporter, "start: %s", error.what());
    }
    while (stop_deadline.load() == 0) {
        try {
            cycle();
        } catch (const std::exception& error) {
            report(reporter, "%s", error.what());
            Sleep(idle_sleep_ms);
        } catch (const char* error) {
            report(reporter, "%s", error);
            Sleep(idle_sleep_ms);
        }
    }
}

void framecap_t::begin() {
    // The JPEG object first: every clip's first frame needs it, whatever else fails here.
    state.jpeg = std::make_unique<TJPEGImage>();
    thumbnail.get()->SetSize(thumbnail_size, thumbnail_size);
    make_clip_folders();
    recovery_result recovered = recover_temporary_clip();
    if (recovered.outcome == recovery_outcome::kept) temporary_kept = true;
    if (recovered.outcome == recovery_outcome::clip) {
        stranded = stranded_clip{std::move(recovered.clip), 0};
        rescue_stranded();
    }
    photocam.reset(new virtualcam_t);
}

void framecap_t::cycle() {
    const ULONGLONG now = GetTickCount64();
    auto ref = take_camera();
    CVIDEO* cam = ref ? static_cast<CVIDEO*>(*ref) : nullptr;
    const bool active = cam && cam->isactive();
    const ULONGLONG due = deadline.load();
    if (due == 0 || now > due) {
        idle_cycle(active ? cam : nullptr, due);
        return;
    }
    // A stop and a new start between two cycles: the new request gets a clip of its own.
    if (state.clock.positions() != 0 && clip_requests.load() != state.clip_request) finish_clip(true);
    recording_cycle(cam, active);
}

void framecap_t::idle_cycle(CVIDEO* active_cam, ULONGLONG tested) {
    // The beeps said a clip began: a clip whose time ran out before its first frame is reported.
    if (tested != 0 && state.clock.positions() == 0)
        report(reporter, "a clip ran out of time before its first frame could be taken: no clip");
    if (state.clock.positions() != 0) {
        // The clip is closed before any preparation, which would delete the temporary file.
        finish_clip(true);
    } else if (active_cam) {
        state.settings = cfg.current_recording();
        TBitmap* bitmap = frame_bitmap.get();
        bool resized = false;
        if (!bitmap_fits_frame(active_cam, bitmap)) {
            fit_bitmap_to_frame(active_cam, bitmap);
            resized = true;
        }
        if (writer_file_gone()) {
            report(reporter, "%s went away (its folder was moved or removed); it is made again",
                   temporary_clip);
            close_writer();
        }
        if (resized || !writer_ready() || !source_unchanged(active_cam)) prepare_writer(active_cam);
    }
    // A clip that ended before its first frame leaves no clock behind.
    if (state.clock.positions() == 0) state.clock.reset();
    state.looking_since.reset();
    clear_deadline(tested);
    Sleep(idle_sleep_ms);
}

void framecap_t::recording_cycle(CVIDEO* cam, bool active) {
    // Until its first frame a clip follows the settings; from then on it keeps what it took.
    if (state.clock.positions() == 0) state.settings = cfg.current_recording();
    TBitmap* bitmap = frame_bitmap.get();
    if (active && !grab_for_slot(cam, bitmap)) return;
    // Without a running camera the last picture is written again; without any picture there is none.
    if (state.from_ycbcr ? state.picture.empty() : bitmap->Width() == 0 || bitmap->Height() == 0) {
        Sleep(no_picture_pause_ms);
        return;
    }
    const ULONGLONG taken = GetTickCount64();
    // A frame taken once the clip is over (the thread was held up past the deadline, or the clip
    // was stopped meanwhile) is no part of it: the clip ends at the next cycle, by its deadline.
    if (const ULONGLONG due = deadline.load(); due == 0 || taken > due) return;
    if (!state.clock.started()) state.clock.start(taken, taken);
    GetLocalTime(&overlay.frame_time);
    if (state.from_ycbcr)
        state.picture.double_fields(state.settings.deinterlace);
    else
        double_fields(bitmap);
    if (state.clock.positions() == 0) first_frame();
    const int speed = int(live_speed.load(std::memory_order_relaxed));
    if (state.from_ycbcr) {
        state.picture.stamp_band(&overlay, state.line_height, speed);
    } else {
        TCanvas* canvas = bitmap->Canvas();
        canvas_lock lock(canvas);
        canvas->Pen()->SetColor(overlay_outline_color);
        draw_overlay_band(canvas, &overlay, state.line_height, true, speed);
    }
    // The frame belongs to the slot it was taken in; slots that went by meanwhile stay empty. A skip
    // fails only on a writer that has failed or never got its streams, and such a writer refuses the
    // frame below as well, which counts it as lost.
    if (const DWORD ended = state.clock.skip_to(taken)) aviwriter_t::skip_frames(state.writer.get(), ended);
    const HRESULT added =
        state.from_ycbcr
            ? aviwriter_t::add_frame(state.writer.get(), &state.picture.format(), state.picture.bits())
            : aviwriter_t::add_frame(state.writer.get(), bitmap->Handle());
    if (added == AVIERR_OK)
        ++state.frames_written;
    else
        frame_lost(added);
    state.clock.frame_written();
    wait_for_slot();
}

bool framecap_t::grab_for_slot(CVIDEO* cam, TBitmap* bitmap) {
    const bool first = state.clock.positions() == 0;
    // A camera that came up just before the start has not been fitted yet.
    if (first && !bitmap_fits_frame(cam, bitmap)) fit_bitmap_to_frame(cam, bitmap);
    if (state.from_ycbcr ? !state.picture.grab(cam) : !grab_frame(cam, bitmap)) {
        // A grab that fails fast (another frame size) must not spin the processor.
        Sleep(no_picture_pause_ms);
        return false;
    }
    const bool fresh = state.from_ycbcr
                           ? state.seen.update(state.picture.luma(), int(state.picture.format().biHeight),
                                               state.picture.luma_row_bytes(), state.picture.luma_row_bytes())
                           : state.seen.update(bitmap);
    const ULONGLONG now = GetTickCount64();
    if (first) {
        // The clip begins with the camera's next frame, so that the later slots fall between its
        // frames; a camera that repeats one picture gets two periods before the clip begins anyway.
        if (!state.looking_since) {
            state.looking_since = now;
            state.last_look = now;
            return look_again();
        }
        if (!fresh && now < *state.looking_since + first_frame_wait_ms) {
            state.last_look = now;
            return look_again();
        }
        state.clock.start(fresh ? state.last_look : now, now);
        state.looking_since.reset();
    } else if (fresh && state.looked_again) {
        state.clock.frame_came_late(now);
    } else if (!fresh && !state.camera_repeats && state.clock.may_look_again(now)) {
        // The camera's frame for this slot is late: look again while the slot lasts, unless the
        // camera has been sending one picture over and over.
        return look_again();
    }
    state.looked_again = false;
    state.camera_repeats = !fresh;
    return true;
}

bool framecap_t::look_again() {
    state.looked_again = true;
    Sleep(DWORD(camera_poll_ms));
    return false;
}

void framecap_t::wait_for_slot() {
    const ULONGLONG due = state.clock.next_grab();
    const ULONGLONG now = GetTickCount64();
    if (due > now) Sleep(DWORD(due - now));
}

bool framecap_t::writer_ready() {
    const aviwriter_t* w = state.writer.get();
    if (!w || !w->video || w->failed) return false;
    const BITMAPINFOHEADER frame =
        state.from_ycbcr ? state.picture.format() : frame_bitmap.get()->InfoHeader();
    return w->format.biWidth == frame.biWidth && w->format.biHeight == frame.biHeight &&
           w->format.biBitCount == frame.biBitCount && w->format.biCompression == frame.biCompression &&
           state.options.fccType == state.settings.codec_type &&
           state.options.fccHandler == state.settings.codec_handler;
}

std::optional<BITMAPINFOHEADER> framecap_t::ycbcr_source(CVIDEO* cam) const {
    if (state.settings.codec_type != ICTYPE_VIDEO || state.settings.codec_handler != motion_jpeg)
        return std::nullopt;
    return camera_ycbcr_format(cam, max_frame_side);
}

bool framecap_t::source_unchanged(CVIDEO* cam) const {
    const auto source = ycbcr_source(cam);
    if (!source) return !state.from_ycbcr;
    const BITMAPINFOHEADER& now = state.picture.format();
    return state.from_ycbcr && source->biWidth == now.biWidth && source->biHeight == now.biHeight &&
           source->biCompression == now.biCompression;
}

bool framecap_t::writer_file_gone() {
    const ULONGLONG now = GetTickCount64();
    if (!state.writer || now - state.file_checked_at < store_retry_ms) return false;
    state.file_checked_at = now;
    return !file_exists(temporary_clip);
}

bool framecap_t::store_ready() {
    if (!make_clip_folders()) {
        if (!store_missing.exchange(true))
            report(reporter, "the folder \"clips\" or a folder in it cannot be made (a file or a broken "
                             "link holds its name); no clip is recorded until it can be");
        return false;
    }
    if (store_missing.exchange(false))
        report(reporter, "the clip folders are made; clips are recorded again");
    return true;
}

void framecap_t::prepare_writer(CVIDEO* grab_from) {
    // The temporary file still holds frames that have no name: no writer may replace it.
    if (temporary_kept) return;
    // While idle, a store that failed is tried again once a second, not at every cycle.
    const ULONGLONG now = GetTickCount64();
    if (grab_from && now < state.store_retry_at) return;
    TBitmap* bitmap = frame_bitmap.get();
    if (grab_from && !grab_frame(grab_from, bitmap)) return;
    if (!rescue_stranded() || !store_ready()) {
        state.store_retry_at = now + store_retry_ms;
        return;
    }
    state.store_retry_at = 0;
    {
        // The band's tools before the file: the first font a process selects can take a second on a
        // loaded machine, and a clip asked for meanwhile would run out before its first frame.
        TCanvas* canvas = bitmap->Canvas();
        canvas_lock lock(canvas);
        state.line_height = select_band_tools(canvas, band_font_size);
    }
    new_writer();
    state.options = AVICOMPRESSOPTIONS{};
    state.options.fccType = state.settings.codec_type;
    state.options.fccHandler = state.settings.codec_handler;
    // Without a camera to ask, the writer is made again for the frames it was made for.
    std::optional<BITMAPINFOHEADER> ycbcr = grab_from          ? ycbcr_source(grab_from)
                                            : state.from_ycbcr ? std::optional(state.picture.format())
                                                               : std::nullopt;
    state.from_ycbcr = false;
    if (state.writer && ycbcr) {
        if (grab_from) state.picture.fit(*ycbcr, band_font_size);
        AVICOMPRESSOPTIONS chosen = state.options;
        state.from_ycbcr = aviwriter_t::set_compression(state.writer.get(), &*ycbcr, &chosen) == AVIERR_OK;
        if (!state.from_ycbcr) {
            // The codec refuses the camera's own frames: they go through RGB as any other.
            new_writer();
        }
    }
    if (state.writer && !state.from_ycbcr) {
        AVICOMPRESSOPTIONS chosen = state.options;
        if (aviwriter_t::set_compression(state.writer.get(), bitmap->Handle(), &chosen) != AVIERR_OK) {
            // A codec that is missing or refuses the frames would leave every clip empty: store
            // them uncompressed instead.
            report(reporter, "codec %08X refuses %dx%d frames; clips are stored uncompressed",
                   unsigned(state.settings.codec_handler), bitmap->Width(), bitmap->Height());
            new_writer();
            AVICOMPRESSOPTIONS uncompressed{};
            uncompressed.fccHandler = comptypeDIB;
            // Unchecked: should this fail too, add_frame refuses the frames, and they are counted
            // as lost and reported with the clip.
            if (state.writer)
                aviwriter_t::set_compression(state.writer.get(), bitmap->Handle(), &uncompressed);
        }
    }
}

void framecap_t::new_writer() {
    close_writer();
    DeleteFileA(temporary_clip);
    state.writer.reset(aviwriter_t::create(temporary_clip, LONG(frame_period_ms)));
}

void framecap_t::close_writer() {
    // Unchecked: close refuses only a missing writer, and the frames a failing writer refused were
    // counted as lost when it refused them.
    if (state.writer) aviwriter_t::close(state.writer.release());
}

void framecap_t::first_frame() {
    state.clip_request = clip_requests.load();
    state.record = snapshot(record);
    SystemTimeToFileTime(&overlay.frame_time, &state.record.time);
    record.time = state.record.time;
    state.clip = finished_clip{free_clip_name(clip_name_of(overlay.frame_time)), {}, false};
    state.frames_lost = 0;
    make_overlay_texts();
    set_overlay_colors(state.settings.label_format);

    // The thumbnail shows the clip's first frame, fields doubled and without the band: in the YCbCr
    // path the camera's own frame, which the frame bitmap does not hold.
    TBitmap* first = frame_bitmap.get();
    if (state.from_ycbcr) {
        state.picture.to_bitmap(&state.first_picture);
        first = &state.first_picture;
    }
    try {
        TBitmap* picture = thumbnail.get();
        {
            canvas_lock lock(picture->Canvas());
            picture->Canvas()->StretchDraw(thumbnail_stretch, first);
        }
        state.jpeg->Assign(picture);
        state.jpeg->SetCompressionQuality(thumbnail_quality);
        state.jpeg->Compress();
        state.clip.thumbnail_file = state.jpeg->Data();
        BYTE trailer[thumbnail_trailer_size];
        make_thumbnail_trailer(state.record, trailer);
        state.clip.thumbnail_file.insert(state.clip.thumbnail_file.end(), trailer, trailer + sizeof trailer);
    } catch (const std::exception& error) {
        report(reporter, "no thumbnail for clip %s: %s", state.clip.name.c_str(), error.what());
    }
    if (!writer_ready()) prepare_writer(nullptr);
    // The clip carries its name and thumbnail ahead of its frames, so that it can be named after a
    // crash; then the thumbnail goes into the store.
    std::vector<BYTE> identity = make_clip_identity(state.clip.name, state.clip.thumbnail_file);
    // Unchecked: a failed write fails the writer, so the clip's frames are counted as lost and reported
    // when it ends.
    if (!identity.empty())
        aviwriter_t::write_data(state.writer.get(), identity_chunk_id, identity.data(),
                                LONG(identity.size()));
    state.clip.thumbnail_written = store_thumbnail(state.clip.name, state.clip.thumbnail_file);
}

void framecap_t::frame_lost(HRESULT result) {
    if (state.frames_lost++ == 0) state.lost_result = result;
    frames_lost.fetch_add(1);
}

bool framecap_t::rescue_stranded() {
    if (!stranded) return true;
    switch (name_clip(stranded->clip)) {
    case naming_result::blocked:
        return false;
    case naming_result::named:
        report(reporter, "clip %s is named", stranded->clip.name.c_str());
        new_clip_ready.store(1);
        break;
    case naming_result::gone:
        clip_lost(stranded->clip, stranded->frames);
        break;
    }
    stranded.reset();
    return true;
}

void framecap_t::clip_lost(const finished_clip& clip, DWORD frames) {
    const std::string counted = frames != 0 ? " with " + std::to_string(frames) + " frames" : "";
    report(reporter,
           "clip %s%s is lost to the store: %s went away while it was recorded (its folder was moved or "
           "removed), and its frames with it",
           clip.name.c_str(), counted.c_str(), temporary_clip);
}

void framecap_t::finish_clip(bool flag) {
    close_writer();
    if (state.frames_lost != 0)
        report(reporter, "clip %s lost %u of its %u frames (error %08X; a full disk?)",
               state.clip.name.c_str(), unsigned(state.frames_lost),
               unsigned(state.frames_lost + state.frames_written), unsigned(state.lost_result));
    if (state.frames_written == 0) {
        // Nothing was recorded: no clip, and no thumbnail left behind for it. A stranded clip keeps
        // the temporary file.
        if (!stranded && !temporary_kept) DeleteFileA(temporary_clip);
        if (state.clip.thumbnail_written) DeleteFileA(thumbnail_path(state.clip.name).c_str());
    } else {
        switch (name_clip(state.clip)) {
        case naming_result::named:
            if (flag) new_clip_ready.store(1);
            break;
        case naming_result::gone:
            clip_lost(state.clip, state.frames_written);
            break;
        case naming_result::blocked:
            report(reporter, "clip %s with %u frames cannot be named yet; it stays in %s",
                   state.clip.name.c_str(), unsigned(state.frames_written), temporary_clip);
            stranded = stranded_clip{state.clip, state.frames_written};
            break;
        }
    }
    state.clock.reset();
    state.frames_written = 0;
    state.frames_lost = 0;
    state.clip = finished_clip{};
}

void framecap_t::finish() {
    try {
        state.jpeg.reset();
        if (state.clock.positions() != 0) {
            finish_clip(false);
        } else {
            close_writer();
            // Also the file of a writer that could not be made ready.
            if (!stranded && !temporary_kept) DeleteFileA(temporary_clip);
        }
    } catch (const std::exception& error) {
        report(reporter, "end: %s", error.what());
    }
}

void framecap_t::clear_deadline(ULONGLONG tested) {
    // Only the deadline that was found passed: one the console set since then stays.
    if (tested != 0) deadline.compare_exchange_strong(tested, 0);
}
