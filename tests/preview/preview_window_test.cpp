// The preview window offscreen: a recorded clip opened, stepped, zoomed, panned and saved, the photo
// shown, and clips that cannot be shown.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/vcl/classes.h"
#include "platform/vcl/jpeg.h"
#include "tests/fifo_trap.h"
#include "tests/preview/preview_window_fixture.h"

using namespace preview_test;

TEST_F(PreviewWindow, OpensAClipAtItsFirstFrameWithTheSliderOverEveryFrame) {
    // Five frames give a slider from 0 to 4 and a label that counts from 1.
    open_clip(5);
    EXPECT_EQ(window->ScrollBar1->Min(), 0);
    EXPECT_EQ(window->ScrollBar1->Max(), 4);
    EXPECT_EQ(window->ScrollBar1->Position(), 0);
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 1/5");
    EXPECT_EQ(window->zoom, 1.0f);
    EXPECT_TRUE(shows_frame(0));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PreviewWindow, StepButtonsMoveOneFrameThenRepeatWhileHeld) {
    open_clip(5);
    // Pressing steps once at once and starts the repeat timer at 500 ms.
    vcl::testing::mouse_down(window->Button5, 20, 30);
    EXPECT_EQ(window->ScrollBar1->Position(), 1);
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 2/5");
    EXPECT_TRUE(window->TimerInc->Enabled());
    EXPECT_EQ(window->TimerInc->Interval(), 500u);
    // The first repeat steps again and shortens the interval to 40 ms.
    window->TimerIncTimer(window->TimerInc); // the first repeat
    EXPECT_EQ(window->ScrollBar1->Position(), 2);
    EXPECT_EQ(window->TimerInc->Interval(), 40u);
    window->TimerIncTimer(window->TimerInc);
    window->TimerIncTimer(window->TimerInc);
    // Positions go 2, 3, 4 and then stay at 4, the slider's Max.
    window->TimerIncTimer(window->TimerInc); // past the last frame: nothing moves
    EXPECT_EQ(window->ScrollBar1->Position(), 4);
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 5/5");
    // Releasing stops the timer; processing messages lets the repaint happen before the picture is
    // probed.
    vcl::testing::mouse_up(window->Button5, 20, 30);
    EXPECT_FALSE(window->TimerInc->Enabled());
    vcl::testing::process_messages();
    EXPECT_TRUE(shows_frame(4));

    // Button4 steps back, and the right mouse button works as well.
    vcl::testing::mouse_down(window->Button4, 20, 30, mbRight); // any button steps
    EXPECT_EQ(window->ScrollBar1->Position(), 3);
    vcl::testing::mouse_up(window->Button4, 20, 30, mbRight);
    EXPECT_FALSE(window->TimerInc->Enabled());
    window->ScrollBar1->SetPosition(0);
    // At position 0 stepping back is ignored, since the slider's Min is 0.
    vcl::testing::mouse_down(window->Button4, 20, 30);
    EXPECT_EQ(window->ScrollBar1->Position(), 0) << "before the first frame nothing moves";
    vcl::testing::mouse_up(window->Button4, 20, 30);
    vcl::testing::process_messages();
    EXPECT_TRUE(shows_frame(0));
}

TEST_F(PreviewWindow, ZoomGoesUpInQuartersAndNeverBelowOne) {
    open_clip(2);
    struct press {
        TButton* button;
        int times;
        float zoom;
    } presses[] = {{window->Button2, 1, 1.0f}, {window->Button1, 4, 2.0f}, {window->Button2, 5, 1.0f}};
    for (const auto& p : presses) {
        for (int i = 0; i < p.times; ++i)
            vcl::testing::click(p.button, 20, 17);
        EXPECT_EQ(window->zoom, p.zoom);
    }
}

TEST_F(PreviewWindow, ZoomedPictureIsPannedByDraggingAndHeldOverTheBox) {
    open_clip(1);
    for (int i = 0; i < 4; ++i)
        vcl::testing::click(window->Button1, 20, 17);
    vcl::testing::process_messages();
    // At zoom 2 the frame's halves meet at the box's middle row.
    EXPECT_TRUE(shows_frame(0, 0, 100, 280));
    // The drag counts from the first move, at y 190, not from the press at 189: the move to 340
    // gives pan_y 340 − 190 = 150.
    vcl::testing::mouse_down(window->PaintBox1, 264, 189);
    vcl::testing::mouse_move(window->PaintBox1, 264, 190); // the drag starts here
    vcl::testing::mouse_move(window->PaintBox1, 264, 340);
    vcl::testing::mouse_up(window->PaintBox1, 264, 340);
    vcl::testing::process_messages();
    EXPECT_EQ(window->pan_y, 150);
    EXPECT_EQ(shown(264, 300), shown(264, 100)) << "the frame's upper half moved down";
    vcl::testing::mouse_down(window->PaintBox1, 264, 189);
    vcl::testing::mouse_move(window->PaintBox1, 264, 190);
    // Dragging far past the box stops the pan at 264 across and 189 down, with left and top held
    // at 0.
    vcl::testing::mouse_move(window->PaintBox1, 1000, 1000);
    vcl::testing::mouse_up(window->PaintBox1, 1000, 1000);
    EXPECT_EQ(window->pan_x, 264);
    EXPECT_EQ(window->pan_y, 189);
    EXPECT_EQ(window->left, 0);
    EXPECT_EQ(window->top, 0);
}

TEST_F(PreviewWindow, SavesTheShownFrameAsBitmapOrJpeg) {
    open_clip(3);
    window->ScrollBar1->SetPosition(2);
    struct save_case {
        const char* name;
        int filter;
        const char* written;
        bool jpeg;
    } cases[] = {
        {"frame", 2, "frame.jpg", true}, {"frame.bmp", 2, "frame.bmp", false}, {"plain", 3, "plain", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto previous = vcl::set_save_dialog_handler([&](TSaveDialog& d) {
            // The handler expects filter 2 each time, so the dialog's index is reset after each
            // save.
            EXPECT_EQ(d.FilterIndex(), 2) << "JPEG is offered first";
            d.SetFileName(dir / c.name);
            d.SetFilterIndex(c.filter);
            return true;
        });
        window->N5Click(window->N5);
        vcl::set_save_dialog_handler(previous);
        window->SaveDialog1->SetFilterIndex(2);

        std::string written = dir / c.written;
        ASSERT_TRUE(std::filesystem::exists(written));
        std::ifstream in(written, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        // A JPEG starts with the bytes FF D8 and a bitmap with "BM".
        EXPECT_EQ(magic[0] == '\xFF' && magic[1] == '\xD8', c.jpeg);
        EXPECT_EQ(magic[0] == 'B' && magic[1] == 'M', !c.jpeg);
        TBitmap bitmap;
        if (c.jpeg) {
            TJPEGImage jpeg;
            jpeg.LoadFromFile(written);
            bitmap.Assign(&jpeg);
        } else {
            bitmap.LoadFromFile(written);
        }
        ASSERT_EQ(bitmap.Width(), 64);
        ASSERT_EQ(bitmap.Height(), 48);
        // Frame 2 is checked with a tolerance of 6 per channel for the JPEG's loss and 0 for the
        // bitmap.
        EXPECT_TRUE(
            avi_test::shows_frame(static_cast<BYTE*>(bitmap.ScanLine(47)), 64, 48, 2, c.jpeg ? 6 : 0));
    }
}

TEST_F(PreviewWindow, PhotoIsOfferedWhenItCanBeReadAndShownAtItsOwnSize) {
    open_clip(3);
    std::string photo = dir / "photo.jpg";
    // Without a photo file, the photo command stays disabled.
    window->SetHiResPhoto(photo);
    EXPECT_FALSE(window->ui_HiResPhoto->Enabled()) << "no photo file";
    {
        auto big = coded_bitmap(200, 150, pf24bit, 7);
        TJPEGImage jpeg;
        jpeg.Assign(big.get());
        jpeg.SaveToFile(photo);
    }
    // The photo is made read-only to show that reading it is enough.
    chmod(photo.c_str(), 0444);
    window->SetHiResPhoto(photo);
    EXPECT_TRUE(window->ui_HiResPhoto->Enabled()) << "a read-only photo is shown too";
    EXPECT_EQ(window->photo_path, photo);

    window->ui_HiResPhotoClick(window->ui_HiResPhoto);
    vcl::testing::process_messages();
    // The photo is shown at its own 200 pixels, while the label keeps counting the clip's frames.
    EXPECT_EQ(window->frame.get()->Width(), 200);
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 1/3") << "the slider keeps the frame's numbers";
    // Tolerance 6 covers the JPEG's loss on colour 7.
    EXPECT_TRUE(shows_frame(7, 6));
    auto previous = vcl::set_save_dialog_handler([&](TSaveDialog& d) {
        d.SetFileName(dir / "photo_copy.bmp");
        return true;
    });
    window->N5Click(window->N5);
    vcl::set_save_dialog_handler(previous);
    TBitmap saved;
    saved.LoadFromFile(dir / "photo_copy.bmp");
    EXPECT_EQ(saved.Width(), 200);
    EXPECT_EQ(saved.Height(), 150);

    // Moving the slider shows the clip's 64-pixel frame again instead of the photo.
    window->ScrollBar1->SetPosition(1);
    vcl::testing::process_messages();
    EXPECT_EQ(window->frame.get()->Width(), 64) << "the next step shows the clip again";
    EXPECT_TRUE(shows_frame(1));
}

TEST_F(PreviewWindow, PhotoReplacedByAFifoIsRefusedWithoutWaitingOnIt) {
    open_clip(3);
    std::string photo = dir / "photo.jpg";
    {
        auto big = coded_bitmap(200, 150, pf24bit, 7);
        TJPEGImage jpeg;
        jpeg.Assign(big.get());
        jpeg.SaveToFile(photo);
    }
    window->SetHiResPhoto(photo);
    ASSERT_TRUE(window->ui_HiResPhoto->Enabled());
    // After the command is enabled, the photo is replaced by a FIFO, which would block a reader
    // that opened it and waited for data.
    std::filesystem::remove(photo);
    tvx::test::fifo_trap fifo(photo);
    // Opening must fail with EFOpenError without waiting on the FIFO, and the frame shown before
    // stays.
    EXPECT_THROW(window->ui_HiResPhotoClick(window->ui_HiResPhoto), EFOpenError);
    EXPECT_FALSE(fifo.waited());
    EXPECT_EQ(window->frame.get()->Width(), 64) << "the frame stays";
}

TEST_F(PreviewWindow, ClipWithoutFramesShowsTheEmptyBitmap) {
    // A clip of 0 frames gives a slider Max of 0 and the label "кадр 1/0".
    open_clip(0);
    EXPECT_EQ(window->ScrollBar1->Max(), 0);
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 1/0");
    EXPECT_EQ(shown(264, 94), clWhite) << "the bitmap as it was made";
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PreviewWindow, AClipThatCannotBeShownSaysSoAndShowsNoOldFrame) {
    open_clip(4);
    window->ScrollBar1->SetPosition(3);
    // Opening a missing file shows one error box and clears the slider and the picture, even
    // though a 4-frame clip was open at frame 4.
    window->LoadClip(dir / "missing.avi");
    vcl::testing::process_messages();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("Не удалось открыть клип"), std::string::npos);
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(window->ScrollBar1->Max(), 0);
    EXPECT_EQ(shown(264, 94), TColor(9064448)) << "the picture area is bare";

    auto no_dialog = vcl::set_save_dialog_handler([](TSaveDialog&) -> bool {
        ADD_FAILURE() << "nothing to save, no dialog";
        return false;
    });
    // With nothing to save no dialog opens, but a second message box appears.
    window->N5Click(window->N5);
    vcl::set_save_dialog_handler(no_dialog);
    EXPECT_EQ(boxes.boxes.size(), 2u);

    // A clip whose video no codec here decodes opens with a word why nothing shows.
    auto bytes = avi_test::file_bytes(open_clip(2));
    // find_code gives the offset of the "strf" code; 8 skips the code and its size, and 16 skips
    // biSize, biWidth, biHeight, biPlanes and biBitCount to reach the header's compression field.
    std::memcpy(bytes.data() + avi_test::find_code(bytes, "strf") + 8 + 16, "XVID", 4);
    avi_test::write_bytes(dir / "xvid.avi", bytes);
    boxes.boxes.clear();
    window->LoadClip(dir / "xvid.avi");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("нет декодера"), std::string::npos);
    // The undecodable clip still opens with its 2 frames counted.
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 1/2");
}

// Escape closes the window as it closes the console's other windows, whichever control has the focus;
// the clip stays open for the next showing.
TEST_F(PreviewWindow, EscapeClosesTheWindowFromAnyControl) {
    open_clip(3);
    for (TWinControl* focused :
         std::initializer_list<TWinControl*>{window->ScrollBar1, window->Button3, window}) {
        SCOPED_TRACE(focused->Name());
        // Each case shows the window again, since the previous Escape hid it.
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        focused->SetFocus();
        vcl::testing::key(focused, VK_RIGHT);
        EXPECT_TRUE(window->Visible()) << "another key leaves it open";
        vcl::testing::key(focused, VK_ESCAPE);
        EXPECT_FALSE(window->Visible());
        EXPECT_FALSE(window->widget()->isVisible());
    }
    // Closing the window leaves the reader with the clip's 3 frames.
    EXPECT_EQ(window->reader.frame_count(), 3);
}
