#pragma once
// The preview window shown offscreen over clips recorded for the test, with its message boxes
// recorded.

#include <gtest/gtest.h>

#include <QTest>

#include "preview/printit.h"
#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"
#include "tests/platform/vfw/avi_bytes.h"
#include "tests/preview/recorded_clip.h"

namespace preview_test {

class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_windows();
        window = new TForm3(nullptr);
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    void TearDown() override { TObject::Free(window); }

    // Records a clip of count frames, each coded by its position, and opens it.
    std::string open_clip(int count, int width = 64, int height = 48, DWORD codec = DIB) {
        std::string path = dir / ("clip" + std::to_string(++clips) + ".avi");
        record_clip(path, codec, width, height, pf24bit, every_position(count));
        window->LoadClip(path);
        vcl::testing::process_messages();
        return path;
    }
    // What the paint box shows at (x, y).
    TColor shown(int x, int y) { return vcl::testing::pixel_at(window->PaintBox1, x, y); }
    // Whether the paint box shows frame k's coding, each channel within tolerance: its colour in the
    // upper half, white below.
    ::testing::AssertionResult shows_frame(int k, int tolerance = 0, int upper_y = 94, int lower_y = 283) {
        const avi_test::colour c = avi_test::colour_of(k);
        const TColor want = TColor(c.r | c.g << 8 | c.b << 16);
        TColor upper = shown(264, upper_y), lower = shown(264, lower_y);
        auto near = [&](TColor a, TColor b) {
            for (int shift : {0, 8, 16})
                if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
            return true;
        };
        if (near(upper, want) && near(lower, clWhite)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << std::hex << "upper " << upper << " lower " << lower << ", frame " << std::dec << k << " is "
               << std::hex << want << " over white";
    }

    avi_test::temp_folder dir;
    vcl_test::box_recorder boxes;
    TForm3* window = nullptr;
    int clips = 0;
};

} // namespace preview_test
