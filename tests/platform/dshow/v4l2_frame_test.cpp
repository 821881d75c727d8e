// A V4L2 buffer into the platform's frame: how many bytes each layout needs, at the boundary.

#include "platform/dshow/media_type.h"
#include "platform/dshow/v4l2_frame.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <vector>

namespace tvx::dshow {
namespace {

TEST(V4l2Frame, ABufferOneByteShortOfTheFrameIsRefusedAndLeavesTheFrameAlone) {
    // 64 x 48 frames; the expected sizes are worked out by hand from the strides.
    const struct {
        const char* name;
        V4l2Layout layout;
        std::size_t needed;
    } cases[] = {
        // 47 rows of 136 bytes, then one of 128.
        {"YUY2 padded", {MEDIASUBTYPE_YUY2, V4L2_PIX_FMT_YUYV, 64, 48, 136}, 47 * 136 + 128},
        // A stride below the row's size counts as unpadded.
        {"YUY2 stride too small", {MEDIASUBTYPE_YUY2, V4L2_PIX_FMT_YUYV, 64, 48, 100}, 48 * 128},
        // Luma 48 rows of 80, two chroma planes of 24 rows of 40.
        {"YU12 padded", {MEDIASUBTYPE_YV12, V4L2_PIX_FMT_YUV420, 64, 48, 80}, 48 * 80 + 2 * 24 * 40},
        {"RGB3 padded", {MEDIASUBTYPE_RGB24, V4L2_PIX_FMT_RGB24, 64, 48, 196}, 47 * 196 + 192},
        {"XR24 unpadded", {MEDIASUBTYPE_RGB32, V4L2_PIX_FMT_XBGR32, 64, 48, 0}, 48 * 256},
        {"no height", {MEDIASUBTYPE_YUY2, V4L2_PIX_FMT_YUYV, 64, 0, 128}, 0},
        {"no width", {MEDIASUBTYPE_RGB24, V4L2_PIX_FMT_BGR24, 0, 48, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v4l2_bytes_needed(c.layout), c.needed);
        const std::vector<BYTE> buffer(c.needed + 1, 0x10);
        const std::vector<BYTE> sentinel(3, 0xA5);
        std::vector<BYTE> frame = sentinel;
        if (c.needed > 0) {
            EXPECT_FALSE(copy_v4l2_frame(c.layout, buffer.data(), c.needed - 1, frame));
            EXPECT_EQ(frame, sentinel);
            EXPECT_TRUE(copy_v4l2_frame(c.layout, buffer.data(), c.needed, frame));
            EXPECT_EQ(frame.size(),
                      std::size_t(frame_bytes(c.layout.subtype, c.layout.width, c.layout.height)));
        } else {
            EXPECT_FALSE(copy_v4l2_frame(c.layout, buffer.data(), buffer.size(), frame));
            EXPECT_EQ(frame, sentinel);
        }
    }
}

} // namespace
} // namespace tvx::dshow
