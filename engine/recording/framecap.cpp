#include "engine/recording/framecap.h"

#include "engine/config/config.h"
#include "engine/core/file.h"
#include "engine/recording/aviwriter.h"
#include "engine/recording/thumbnail_trailer.h"
#include "platform/vcl/classes.h"
#include "platform/win32/beep.h"
#include "platform/win32/kernel.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace tvx::recording {

namespace {

constexpr DWORD beep_freq = 5000;
constexpr DWORD beep_ms = 100;
constexpr DWORD beep_gap_ms = 50;
// How long a clip waits for the camera's next frame before it begins with a repeated one.
constexpr ULONGLONG first_frame_wait_ms = 2 * frame_period_ms;

TPixelFormat format_for(const BITMAPINFOHEADER& frame) {
    return frame.biBitCount == 32 ? pf32bit : pf24bit;
}

bool file_exists(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string video_path(const std::string& name) {
    return std::string(clips_folder) + "\\" + name + ".avi";
}

std::string thumbnail_path(const std::string& name) {
    return std::string(thumbnail_folder) + "\\" + name + ".jpg";
}

// The name itself while neither its video nor its thumbnail exists, else the first free one of
// name_2, name_3, ...: a clip that starts in the same second as another keeps its own files.
std::string free_clip_name(const std::string& name) {
    std::string candidate = name;
    for (int n = 2; file_exists(video_path(candidate)) || file_exists(thumbnail_path(candidate)); ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

// Stream positions of an AVI file as its main header counts them; 0 when the file is missing or is
// not one. The writer keeps that header current after every frame.
DWORD avi_positions(const char* path) {
    file_t file;
    BYTE head[52];
    if (!file.open_existing(path) || !file.read(head, sizeof head)) return 0;
    if (std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "AVI ", 4) || std::memcmp(head + 24, "avih", 4))
        return 0;
    DWORD positions;
    std::memcpy(&positions, head + 48, sizeof positions);
    return positions;
}

// The newest clip whose thumbnail is whole but whose video is missing: a clip the program was
// recording when it ended abnormally. Empty when there is none.
std::string orphaned_clip_name() {
    std::string newest;
    ULONGLONG newest_time = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(thumbnail_folder) + "\\*.jpg").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return newest;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = found.cFileName;
        name.resize(name.size() - 4);
        if (file_exists(video_path(name))) continue;
        file_t thumbnail;
        cliprecord_t clip{};
        if (!thumbnail.open_existing(thumbnail_path(name).c_str()) ||
            !read_thumbnail_trailer(thumbnail, clip))
            continue;
        const ULONGLONG time = ULONGLONG(clip.time.dwHighDateTime) << 32 | clip.time.dwLowDateTime;
        if (newest.empty() || time > newest_time) {
            newest = name;
            newest_time = time;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return newest;
}

// The console rewrites test_speed and radar_ok while a clip runs; each field is read whole.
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

void make_folders() {
    CreateDirectoryA(clips_folder, nullptr);
    CreateDirectoryA(thumbnail_folder, nullptr);
    CreateDirectoryA(photo_folder, nullptr);
}

// Writes a thumbnail file: the JPEG data and its trailer. The folders may have been removed while
// the program runs, so they are made again first.
bool store_thumbnail(const std::string& name, const std::vector<BYTE>& thumbnail_file) {
    if (thumbnail_file.empty()) return false;
    make_folders();
    try {
        TFileStream file(thumbnail_path(name), fmCreate);
        const int size = int(thumbnail_file.size());
        return file.Write(thumbnail_file.data(), size) == size;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "framecap_t: %s\n", error.what());
        return false;
    }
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

std::string clip_name_of(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

} // namespace tvx::recording

using namespace tvx::recording;

framecap_t::framecap_t() : thread_t(true) {
    frame_bitmap.reset(new TBitmap);
    thumbnail.reset(new TBitmap);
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
    const ULONGLONG length = seconds > 0 ? ULONGLONG(seconds) * 1000 : 0;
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
    ::make_overlay_texts(overlay, state.record, cfg.locations[0]);
}

void framecap_t::double_fields(TBitmap* bitmap) {
    ::double_fields(bitmap, cfg.deinterlace != 0);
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
        std::fprintf(stderr, "framecap_t: start: %s\n", error.what());
    }
    while (stop_deadline.load() == 0) {
        try {
            cycle();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "framecap_t: %s\n", error.what());
            Sleep(idle_sleep_ms);
        } catch (const char* error) {
            std::fprintf(stderr, "framecap_t: %s\n", error);
            Sleep(idle_sleep_ms);
        }
    }
}

void framecap_t::begin() {
    // The JPEG object first: every clip's first frame needs it, whatever else fails here.
    state.jpeg = std::make_unique<TJPEGImage>();
    thumbnail.get()->SetSize(thumbnail_size, thumbnail_size);
    make_folders();
    recover_temporary_clip();
    photocam.reset(new virtualcam_t);
}

void framecap_t::recover_temporary_clip() {
    if (avi_positions(temporary_clip) == 0) return;
    // The program ended during a clip: it goes under the name of its thumbnail, or under a name of
    // its own when no thumbnail was written.
    std::string name = orphaned_clip_name();
    std::vector<BYTE> thumbnail_file;
    bool thumbnail_written = !name.empty();
    if (thumbnail_written) {
        file_t thumbnail;
        if (thumbnail.open_existing(thumbnail_path(name).c_str())) {
            thumbnail_file.resize(std::size_t(thumbnail.size()));
            if (!thumbnail.read(thumbnail_file.data(), std::uint32_t(thumbnail_file.size())))
                thumbnail_file.clear();
        }
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        name = free_clip_name(clip_name_of(now));
    }
    if (name_clip(name, thumbnail_file, thumbnail_written)) {
        std::fprintf(stderr, "framecap_t: clip %s recovered from %s\n", name.c_str(), temporary_clip);
        new_clip_ready.store(1);
    } else {
        stranded = stranded_clip{name, thumbnail_file, thumbnail_written};
    }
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
    if (state.clock.positions() != 0) {
        // The clip is closed before any preparation, which would delete the temporary file.
        finish_clip(true);
    } else if (active_cam) {
        TBitmap* bitmap = frame_bitmap.get();
        bool resized = false;
        if (!bitmap_fits_frame(active_cam, bitmap)) {
            fit_bitmap_to_frame(active_cam, bitmap);
            resized = true;
        }
        if (resized || !writer_ready()) prepare_writer(active_cam);
    }
    // A clip that ended before its first frame leaves no clock behind.
    if (state.clock.positions() == 0) state.clock.reset();
    state.looking_since.reset();
    clear_deadline(tested);
    Sleep(idle_sleep_ms);
}

void framecap_t::recording_cycle(CVIDEO* cam, bool active) {
    TBitmap* bitmap = frame_bitmap.get();
    if (active && !grab_for_slot(cam, bitmap)) return;
    // Without a running camera the last picture is written again; without any picture there is none.
    if (bitmap->Width() == 0 || bitmap->Height() == 0) {
        Sleep(1);
        return;
    }
    const ULONGLONG taken = GetTickCount64();
    if (!state.clock.started()) state.clock.start(taken, taken);
    GetLocalTime(&overlay.frame_time);
    double_fields(bitmap);
    if (state.clock.positions() == 0) first_frame();
    {
        TCanvas* canvas = bitmap->Canvas();
        canvas_lock lock(canvas);
        canvas->Pen()->SetColor(overlay_outline_color);
        const int speed = std::atomic_ref<BYTE>(record.radar_ok).load(std::memory_order_relaxed)
                              ? int(std::atomic_ref<LONG>(record.test_speed).load(std::memory_order_relaxed))
                              : -1;
        draw_overlay_band(canvas, &overlay, state.line_height, true, speed);
    }
    // The frame belongs to the slot it was taken in; slots that went by meanwhile stay empty.
    if (const DWORD ended = state.clock.skip_to(taken)) aviwriter_t::skip_frames(state.writer, ended);
    if (aviwriter_t::add_frame(state.writer, bitmap->Handle()) == AVIERR_OK) ++state.frames_written;
    state.clock.frame_written();
    wait_for_slot();
}

bool framecap_t::grab_for_slot(CVIDEO* cam, TBitmap* bitmap) {
    const bool first = state.clock.positions() == 0;
    // A camera that came up just before the start has not been fitted yet.
    if (first && !bitmap_fits_frame(cam, bitmap)) fit_bitmap_to_frame(cam, bitmap);
    if (!grab_frame(cam, bitmap)) {
        // A grab that fails fast (another frame size) must not spin the processor.
        Sleep(1);
        return false;
    }
    const bool fresh = state.seen.update(bitmap);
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

bool framecap_t::writer_ready() const {
    const aviwriter_t* w = state.writer;
    if (!w || !w->video || w->failed) return false;
    const BITMAPINFOHEADER frame = frame_bitmap.get()->InfoHeader();
    return w->format.biWidth == frame.biWidth && w->format.biHeight == frame.biHeight &&
           w->format.biBitCount == frame.biBitCount && state.options.fccType == cfg.codec_type &&
           state.options.fccHandler == cfg.codec_handler;
}

void framecap_t::prepare_writer(CVIDEO* grab_from) {
    TBitmap* bitmap = frame_bitmap.get();
    if (grab_from && !grab_frame(grab_from, bitmap)) return;
    // The temporary file still holds a finished clip that has no name: no writer may replace it.
    if (!rescue_stranded()) return;
    if (state.writer) aviwriter_t::close(state.writer);
    DeleteFileA(temporary_clip);
    state.writer = aviwriter_t::create(temporary_clip, LONG(frame_period_ms));
    state.options = AVICOMPRESSOPTIONS{};
    state.options.fccType = cfg.codec_type;
    state.options.fccHandler = cfg.codec_handler;
    if (state.writer) {
        AVICOMPRESSOPTIONS chosen = state.options;
        if (aviwriter_t::set_compression(state.writer, bitmap->Handle(), &chosen) != AVIERR_OK) {
            // A codec that is missing or refuses the frames would leave every clip empty: store
            // them uncompressed instead.
            std::fprintf(stderr,
                         "framecap_t: codec %08X refuses %dx%d frames; clips are stored uncompressed\n",
                         unsigned(cfg.codec_handler), bitmap->Width(), bitmap->Height());
            aviwriter_t::close(state.writer);
            DeleteFileA(temporary_clip);
            state.writer = aviwriter_t::create(temporary_clip, LONG(frame_period_ms));
            AVICOMPRESSOPTIONS uncompressed{};
            uncompressed.fccHandler = comptypeDIB;
            if (state.writer) aviwriter_t::set_compression(state.writer, bitmap->Handle(), &uncompressed);
        }
    }
    TCanvas* canvas = bitmap->Canvas();
    canvas_lock lock(canvas);
    state.line_height = select_band_tools(canvas, 11);
}

void framecap_t::first_frame() {
    state.clip_request = clip_requests.load();
    state.record = snapshot(record);
    SystemTimeToFileTime(&overlay.frame_time, &state.record.time);
    record.time = state.record.time;
    state.name = free_clip_name(clip_name_of(overlay.frame_time));
    make_overlay_texts();
    set_overlay_colors(cfg.label_format);

    TBitmap* bitmap = frame_bitmap.get();
    try {
        TBitmap* picture = thumbnail.get();
        {
            canvas_lock lock(picture->Canvas());
            picture->Canvas()->StretchDraw(Rect(-21, 0, 170, 128), bitmap);
        }
        state.jpeg->Assign(picture);
        state.jpeg->SetCompressionQuality(thumbnail_quality);
        state.jpeg->Compress();
        state.thumbnail_file = state.jpeg->Data();
        BYTE trailer[thumbnail_trailer_size];
        make_thumbnail_trailer(state.record, trailer);
        state.thumbnail_file.insert(state.thumbnail_file.end(), trailer, trailer + sizeof trailer);
        write_thumbnail();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "framecap_t: no thumbnail for clip %s: %s\n", state.name.c_str(), error.what());
    }
    if (!writer_ready()) prepare_writer(nullptr);
}

void framecap_t::write_thumbnail() {
    state.thumbnail_written = store_thumbnail(state.name, state.thumbnail_file);
}

bool framecap_t::name_clip(std::string& name, const std::vector<BYTE>& thumbnail_file,
                           bool& thumbnail_written) {
    if (!thumbnail_written) thumbnail_written = store_thumbnail(name, thumbnail_file);
    if (MoveFileA(temporary_clip, video_path(name).c_str())) return true;
    // The name was taken while the clip ran, or cannot be used: the clip and its thumbnail move to
    // the first free name that takes them.
    for (int n = 2; n <= max_name_suffix; ++n) {
        const std::string other = name + "_" + std::to_string(n);
        if (file_exists(video_path(other)) || file_exists(thumbnail_path(other))) continue;
        if (!MoveFileA(temporary_clip, video_path(other).c_str())) continue;
        if (thumbnail_written) DeleteFileA(thumbnail_path(name).c_str());
        thumbnail_written = store_thumbnail(other, thumbnail_file);
        name = other;
        return true;
    }
    return false;
}

bool framecap_t::rescue_stranded() {
    if (!stranded) return true;
    if (!name_clip(stranded->name, stranded->thumbnail_file, stranded->thumbnail_written)) return false;
    std::fprintf(stderr, "framecap_t: clip %s is named at last\n", stranded->name.c_str());
    stranded.reset();
    new_clip_ready.store(1);
    return true;
}

void framecap_t::finish_clip(bool flag) {
    if (state.writer) aviwriter_t::close(state.writer);
    state.writer = nullptr;
    if (state.frames_written == 0) {
        // Nothing was recorded: no clip, and no thumbnail left behind for it. A stranded clip keeps
        // the temporary file.
        if (!stranded) DeleteFileA(temporary_clip);
        if (state.thumbnail_written) DeleteFileA(thumbnail_path(state.name).c_str());
    } else if (name_clip(state.name, state.thumbnail_file, state.thumbnail_written)) {
        if (flag) new_clip_ready.store(1);
    } else {
        std::fprintf(stderr, "framecap_t: clip %s cannot be named yet; it stays in %s\n", state.name.c_str(),
                     temporary_clip);
        stranded = stranded_clip{state.name, state.thumbnail_file, state.thumbnail_written};
    }
    state.clock.reset();
    state.frames_written = 0;
    state.thumbnail_file.clear();
    state.thumbnail_written = false;
    state.name.clear();
}

void framecap_t::finish() {
    try {
        state.jpeg.reset();
        if (state.clock.positions() != 0) {
            finish_clip(false);
        } else if (state.writer) {
            aviwriter_t::close(state.writer);
            state.writer = nullptr;
            DeleteFileA(temporary_clip);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "framecap_t: end: %s\n", error.what());
    }
}

void framecap_t::clear_deadline(ULONGLONG tested) {
    // Only the deadline that was found passed: one the console set since then stays.
    if (tested != 0) deadline.compare_exchange_strong(tested, 0);
}
