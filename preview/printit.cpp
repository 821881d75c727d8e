// The preview window's clip: opening it, the photo, the frame shown at the slider, stepping, saving.

#include "preview/printit.h"

#include <cstdio>
#include <memory>

#include "platform/vcl/jpeg.h"
#include "platform/win32/files.h"
#include "platform/win32/handle.h"
#include "preview/save_target.h"

TForm3* Form3 = nullptr;

namespace {

constexpr unsigned first_step_ms = 500; // before a held step button repeats
constexpr unsigned repeat_step_ms = 40; // one frame a step, 25 a second
constexpr int jpeg_quality = 90;

// A file the window can read; the viewer never writes the photo, so a read-only one counts too.
bool readable(const std::string& path) {
    // Only whether the open succeeds matters: it asks for read access with full read and write
    // sharing and closes the handle at once, so a read-only file still counts.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool has_picture(ptr_t<TBitmap>& bitmap) {
    // False for no bitmap and for an empty one, such as a failed LoadClip leaves.
    return !bitmap.empty() && !bitmap.get()->Empty();
}

void size_as_frame(TBitmap* bitmap, const AVIFILEINFOA& info) {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(int(info.dwWidth), int(info.dwHeight));
}

bool read_into(AVIFrameUnpackT& reader, int n, TBitmap* bitmap) {
    // In a bottom-up bitmap the last scan line lies lowest in memory, so the rows from it form one
    // block of BytesPerScanLine × height bytes.
    const int h = bitmap->Height();
    return reader.read_frame(n, bitmap->ScanLine(h - 1),
                             std::size_t(bitmap->BytesPerScanLine()) * std::size_t(h));
}

} // namespace

TForm3::TForm3(TComponent* Owner) : TForm(Owner) {
    build_controls();
    ScrollBox1->SetDoubleBuffered(true);
    // A hidden window steps no further frames.
    OnHide = [this](TObject*) { TimerInc->SetEnabled(false); };
}

TForm3::~TForm3() {
    photo_path.clear();
    picture.release();
    canvas.release();
    frame.release();
    reader.close();
}

void TForm3::FormKeyDown(TObject*, WORD& Key, TShiftState) {
    if (Key != VK_ESCAPE) return;
    // Cleared so the focused control does not also act on Escape; KeyPreview brings the key here
    // first.
    Key = 0;
    Close();
}

void TForm3::tell(const std::string& text, unsigned icon) {
    vcl::message_box(this, text, Caption(), icon | MB_OK);
}

void TForm3::LoadClip(const std::string& path) {
    frame.reset(new TBitmap);
    if (!reader.open(path.c_str())) {
        // The window shows no picture rather than the previous clip's under the new request.
        tell("Не удалось открыть клип " + path + ".", MB_ICONERROR);
    } else {
        // Only a warning: the bitmap is still sized and frame 0 is still tried.
        if (!reader.can_decode())
            tell("Кадры этого клипа нельзя показать: для его видео нет декодера.", MB_ICONWARNING);
        TBitmap* f = frame.get();
        size_as_frame(f, reader.info);
        read_into(reader, 0, f); // a frame that cannot be read leaves the bitmap as created
    }
    zoom = 1.0f;
    pan_x = pan_y = 0;
    // Position goes to 0 before Max changes; 250 frames give 0 to 249, and a count of 0 gives 0,
    // not -1.
    ScrollBar1->SetPosition(0);
    ScrollBar1->SetMax(std::max(reader.frame_count() - 1, 0));
    UpdateFrame();
    Repaint();
}

void TForm3::SetHiResPhoto(const std::string& path) {
    ui_HiResPhoto->SetEnabled(readable(path));
    photo_path = path;
}

void TForm3::UpdateFrame() {
    if (picture.empty()) picture.reset(new GDIBitmap);
    if (!picture.empty()) picture.get()->set_bitmap(frame.get());
    char label[64];
    // The slider counts from 0 and the label from 1: position 0 of 250 frames reads 1/250.
    std::snprintf(label, sizeof label, "кадр %d/%d", ScrollBar1->Position() + 1, reader.frame_count());
    mFrameLabel->SetCaption(label);
    ClampView();
}

bool TForm3::show_clip_frame(int k) {
    // Read in place only while the bitmap keeps the clip's format and size; once the photo has
    // replaced it they differ, and a fresh bitmap is used.
    TBitmap* shown = frame.get();
    if (shown->PixelFormat() == pf24bit && shown->Width() == int(reader.info.dwWidth) &&
        shown->Height() == int(reader.info.dwHeight))
        return read_into(reader, k, shown);
    // The photo is shown: it stays, to be saved or printed, unless the frame really arrives.
    auto next = std::make_unique<TBitmap>();
    size_as_frame(next.get(), reader.info);
    if (!read_into(reader, k, next.get())) return false;
    frame.reset(next.release());
    return true;
}

void TForm3::ScrollBar1Change(TObject*) {
    if (reader.file == nullptr) return;
    // On a failed read, the picture and label stay at the last good frame although the slider has
    // moved.
    if (!show_clip_frame(ScrollBar1->Position())) return;
    UpdateFrame();
    PaintBox1->Repaint();
}

void TForm3::step_frames(int direction) {
    TimerInc->SetTag(direction);
    // The first step is immediate: moving the slider fires ScrollBar1Change, which shows the
    // frame.
    ScrollBar1->SetPosition(ScrollBar1->Position() + direction);
    // 500 ms before the first repeat; TimerIncTimer then shortens the interval to 40 ms.
    TimerInc->SetInterval(first_step_ms);
    TimerInc->SetEnabled(true);
}

void TForm3::Button5MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    step_frames(+1);
}

void TForm3::Button4MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    step_frames(-1);
}

void TForm3::Button4MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    TimerInc->SetEnabled(false);
}

void TForm3::TimerIncTimer(TObject*) {
    // Moves one frame in the direction kept in the tag, until a mouse-up or hiding disables the
    // timer.
    ScrollBar1->SetPosition(ScrollBar1->Position() + int(TimerInc->Tag()));
    TimerInc->SetInterval(repeat_step_ms);
}

void TForm3::N5Click(TObject*) {
    if (!has_picture(frame)) {
        tell("Нет кадра для сохранения.", MB_ICONWARNING);
        return;
    }
    if (!SaveDialog1->Execute()) return;
    // Filter index 1 is BMP, 2 is JPEG and 3 is all files; together with the name it decides the
    // format and the final name.
    save_target target = save_target_for(SaveDialog1->FileName(), SaveDialog1->FilterIndex());
    if (target.jpeg) {
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->Assign(frame.get());
        jpeg->SetCompressionQuality(jpeg_quality);
        jpeg->Compress();
        jpeg->SaveToFile(target.file_name);
    } else {
        frame.get()->SaveToFile(target.file_name);
    }
}

void TForm3::ui_HiResPhotoClick(TObject*) {
    auto jpeg = std::make_unique<TJPEGImage>();
    // Decoded first so the frame takes the photo's own size and format, which later sends
    // show_clip_frame to a fresh bitmap.
    jpeg->LoadFromFile(photo_path);
    jpeg->DIBNeeded();
    frame.get()->Assign(jpeg.get());
    jpeg.reset();
    // The slider stays put, so the label still names the clip frame at its position.
    UpdateFrame();
    PaintBox1->Repaint();
}
