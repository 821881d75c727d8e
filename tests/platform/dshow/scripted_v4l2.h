#pragma once
// A scripted V4L2 device behind the capture source's seam: nodes with the formats, sizes,
// inputs, standards and controls a test gives them, buffers that fill with a known pattern,
// and faults on demand (unplugged, formats refused, no frames, buffers the driver will not take
// back, corrupt or short buffers, a failing teardown).

#include "platform/dshow/v4l2_io.h"

#include <linux/videodev2.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tvx::dshow::testing {

struct ScriptedFormat {
    uint32_t code;
    std::vector<std::pair<uint32_t, uint32_t>> sizes; // discrete sizes
    bool stepwise = false;
    v4l2_frmsize_stepwise step{};
};

struct ScriptedInput {
    std::string name;
    uint32_t type;
    uint32_t status = 0;
};

struct ScriptedControl {
    int32_t min, max, step, def, value;
};

struct ScriptedNode {
    std::string path = "/dev/video0";
    std::string card = "USB Video";
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<ScriptedFormat> formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {720, 576}}}};
    std::vector<ScriptedInput> inputs = {{"Television", V4L2_INPUT_TYPE_TUNER},
                                         {"Composite1", V4L2_INPUT_TYPE_CAMERA},
                                         {"S-Video", V4L2_INPUT_TYPE_CAMERA}};
    bool has_std = true;
    std::vector<v4l2_std_id> standards = {V4L2_STD_PAL_BG, V4L2_STD_PAL_DK, V4L2_STD_NTSC_M, V4L2_STD_SECAM_L,
                                          V4L2_STD_SECAM_LC};
    std::map<uint32_t, ScriptedControl> controls = {
        {V4L2_CID_BRIGHTNESS, {0, 255, 1, 128, 100}},
        {V4L2_CID_CONTRAST, {0, 127, 1, 64, 64}},
        {V4L2_CID_COLOR_KILLER, {0, 1, 1, 0, 0}},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, {2800, 6500, 10, 4600, 5000}},
        {V4L2_CID_AUTO_WHITE_BALANCE, {0, 1, 1, 1, 0}}};
    uint32_t padding = 0;        // extra bytes at the end of every line
    bool refuse_formats = false; // TRY_FMT and S_FMT answer another size
    bool fails_to_open = false;
    int requeue_error = 0;   // errno of every QBUF once streaming (0: none)
    int corrupt_every = 0;   // every n-th frame comes flagged V4L2_BUF_FLAG_ERROR and all 0xEE
    uint32_t bytes_used = 0; // bytesused of every frame (0: the whole image)
    int streamon_error = 0;  // errno of STREAMON (0: none)
    int streamoff_error = 0; // errno of STREAMOFF (0: none)
};

class ScriptedV4l2 : public V4l2Io {
public:
    explicit ScriptedV4l2(std::vector<ScriptedNode> nodes);

    std::vector<std::string> list_nodes() override;
    int open(const std::string& node) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int fd, off_t offset) override;
    int munmap(void* address, std::size_t length) override;
    int wait_readable(int fd, int timeout_ms) override;

    // Unplugs the node: every later call on it fails with ENODEV.
    void vanish(const std::string& node);
    void set_frames(const std::string& node, bool on);
    int open_fds() const;
    int mapped_buffers() const;
    uint32_t current_input(const std::string& node) const;
    v4l2_std_id current_std(const std::string& node) const;
    int32_t control(const std::string& node, uint32_t id) const;
    long frames(const std::string& node) const;
    // How often the source has waited for a frame on the node.
    long polls(const std::string& node) const;

private:
    struct State {
        ScriptedNode node;
        bool gone = false;
        bool frames_on = true;
        uint32_t input = 1;
        v4l2_std_id std = V4L2_STD_PAL_BG;
        v4l2_pix_format fmt{};
        std::vector<std::vector<uint8_t>> buffers;
        std::vector<bool> queued;
        bool streaming = false;
        long sequence = 0;
        long polls = 0;
    };
    State* state_of(int fd);
    const State* find(const std::string& node) const;
    int fail(int error);
    void fill(State& s, std::vector<uint8_t>& buffer);
    bool set_format(State& s, v4l2_format* f, bool apply);

    mutable std::mutex mutex_;
    std::vector<State> states_;
    std::map<int, std::size_t> fds_;
    std::map<void*, std::size_t> maps_;
    int next_fd_ = 100;
};

} // namespace tvx::dshow::testing
