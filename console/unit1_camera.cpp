// The live camera of the main window and the lens buttons.

#include "console/unit1.h"

#include "console/unit1_globals.h"
#include "engine/config/config.h"

namespace {

// The capture library's index of the PAL B video standard.
constexpr std::int32_t pal_b = 3;
constexpr int frame_width = 640;
constexpr const char* video_caption = "VIDEOCAM #1";
constexpr const char* connecting_caption = "Подключение видеокамеры. Подождите...";

// The lens, when there is one; every lens button does nothing without it.
template <class Command> void with_lens(Command command) {
    if (lens_ptr.empty()) return;
    command(*lens_ptr.get());
}

} // namespace

void TForm1::cbVideoEnableClick(TObject*) {
    if (cbVideoEnable->Checked())
        connect_camera();
    else
        disconnect_camera();
}

void TForm1::connect_camera() {
    VIDEOWND->SetCaption(connecting_caption);
    VIDEOWND->Repaint();
    // An existing capture object is kept as it is; only the captions change and focus returns.
    if (recorder.camera.empty()) {
        recorder.camera.reset(CVIDEO::create());
        auto camera = recorder.camera.get();
        camera->AttachWindow(VIDEOWND->Handle());
        camera->SwitchPreviewMode(true);
        // The deinterlace setting is taken only here, when the object is made.
        camera->SetDeinterlaceMode(cfg.deinterlace != 0);
        if (camera->open(nullptr)) {
            camera->play();
            // The video standard is set after play() through the device's parameter block; a null
            // block leaves it as it was.
            if (ParamVideo* params = camera->get_capsDevice()) {
                params->formatvideo = pal_b;
                camera->set_capsDevice(params);
            }
            camera->set_videosize(frame_width);
            camera->update_window();
        } else {
            // Unticking runs the disconnection, which releases the capture object.
            cbVideoEnable->SetChecked(false);
        }
    }
    // Set back even when opening failed.
    VIDEOWND->SetCaption(video_caption);
    VIDEOWND->Repaint();
    recBut->SetFocus();
}

void TForm1::disconnect_camera() {
    recorder.camera.release();
    recBut->SetFocus();
}

void TForm1::ReconnectCamera() {
    // Does nothing while the camera is off. Otherwise unticking and ticking run disconnect_camera
    // and then connect_camera, which makes a new capture object with the current deinterlace
    // setting.
    if (!cbVideoEnable->Checked()) return;
    cbVideoEnable->SetChecked(false);
    cbVideoEnable->SetChecked(true);
}

void TForm1::N1Click(TObject*) {
    // Opens the camera's own dialog, only while a capture object exists.
    if (recorder.camera.empty()) return;
    recorder.camera.get()->ExecDialog();
}

void TForm1::butZoomInMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    with_lens([](ILens& lens) { lens.zoom_in(); });
}

void TForm1::butZoomOutMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    with_lens([](ILens& lens) { lens.zoom_out(); });
}

void TForm1::butZoomInMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    with_lens([](ILens& lens) { lens.zoom_stop(); });
}

void TForm1::Button3Click(TObject*) {
    with_lens([](ILens& lens) { lens.autofocus(); });
}

void TForm1::Button4Click(TObject*) {
    with_lens([](ILens& lens) { lens.focus_plus(); });
}

void TForm1::Button5Click(TObject*) {
    with_lens([](ILens& lens) { lens.focus_minus(); });
}
