// A V4L2 driver that lies: every reply the capture source reads (capabilities, formats and sizes, inputs,
// standards, controls, buffer counts and lengths, and each dequeued buffer's index, bytesused and flags)
// comes from the input. The source must take what is usable, refuse the rest, never read or write outside
// a buffer, and hand out only whole frames of the format it reports.

#include "platform/dshow/capture_format.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/v4l2_device.h"
#include "platform/win32/report.h"

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace tvx::dshow;

// Traps, so the fuzzer records a crash when something the source must keep does not hold.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The input read a few bytes at a time; zeros once it is used up, so every loop of the source ends.
class replies {
public:
    replies(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    std::uint8_t u8() {
        if (!left_) return 0;
        --left_;
        return *p_++;
    }
    // The top byte is widened before shifting so the shift by 24 is done unsigned, not on a
    // promoted int.
    std::uint32_t u32() { return u8() | u8() << 8 | u8() << 16 | std::uint32_t(u8()) << 24; }
    // Mostly plausible sizes, now and then any 32-bit value.
    std::uint32_t size() {
        static const std::uint32_t sizes[] = {0, 1, 2, 3, 16, 320, 352, 480, 576, 640, 720, 1920, 65535};
        // A pick below 0xF0 takes sizes[pick % 13], e.g. 20 gives entry 7, 480; a pick from 0xF0
        // reads four more bytes as a raw value.
        const std::uint8_t pick = u8();
        return pick < 0xF0 ? sizes[pick % std::size(sizes)] : u32();
    }
    // Fails for one byte value in 8, and always once the input is used up, since u8 then gives 0.
    bool yes() { return (u8() & 7) != 0; } // a reply that succeeds, most of the time
    bool exhausted() const { return left_ == 0; }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

// Answers the device's V4l2Io calls from replies; each mmap is backed by heap memory tracked in
// maps_, so munmap and the destructor can check that the device unmaps exactly what it mapped.
class lying_driver : public V4l2Io {
public:
    explicit lying_driver(replies& r) : r_(r) {}
    // Any buffer still mapped when the last holder lets the driver go traps here.
    ~lying_driver() override { check(maps_.empty()); }

    std::vector<std::string> list_nodes() override { return {"/dev/video0"}; }
    // Descriptor 3 on success; close ignores whatever it is given.
    int open(const std::string&) override { return r_.yes() ? 3 : fail(ENOENT); }
    int close(int) override { return 0; }
    int wait_readable(int, int) override {
        // 0xFF reports the device gone; a value divisible by 5, e.g. 0 or 10, a timeout, so an
        // exhausted input always times out; anything else readable.
        const std::uint8_t w = r_.u8();
        if (w == 0xFF) return fail(ENODEV);
        return w % 5 == 0 ? 0 : 1;
    }
    void* mmap(std::size_t length, int, off_t) override {
        // A buffer as long as the driver said, up to what a frame of a large picture can need.
        if (length == 0 || length > (std::size_t(16) << 20)) {
            // Zero length gives EINVAL and an oversized one ENOMEM, both with MAP_FAILED as the
            // real call reports.
            errno = length ? ENOMEM : EINVAL;
            return MAP_FAILED;
        }
        auto buffer = std::make_unique<std::uint8_t[]>(length);
        // Filled with a byte from the input so buffer contents vary between runs.
        std::memset(buffer.get(), r_.u8(), length);
        void* p = buffer.get();
        // Keyed by the address handed out; the unique_ptr keeps the memory alive until munmap
        // erases it.
        maps_[p] = {std::move(buffer), length};
        return p;
    }
    int munmap(void* address, std::size_t length) override {
        auto it = maps_.find(address);
        // The source must unmap with the same address and length it mapped.
        check(it != maps_.end() && it->second.length == length);
        maps_.erase(it);
        return 0;
    }
    int ioctl(int, unsigned long request, void* arg) override {
        // Once the input is used up only QBUF, STREAMOFF and REQBUFS can still succeed, so
        // teardown (requeueing, stopping, freeing with count 0) completes while everything else
        // fails with EINVAL.
        if (r_.exhausted() && request != VIDIOC_QBUF && request != VIDIOC_STREAMOFF &&
            request != VIDIOC_REQBUFS)
            return fail(EINVAL);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(arg);
            // Bit 0 picks random capabilities over capture plus streaming, bit 1 adds random
            // device caps, bit 2 random card bytes.
            const std::uint8_t kind = r_.u8();
            c->capabilities = kind & 1 ? r_.u32() : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            if (kind & 2) c->capabilities |= V4L2_CAP_DEVICE_CAPS, c->device_caps = r_.u32();
            for (auto& b : c->card)
                b = kind & 4 ? r_.u8() : 'A'; // a card name without its terminator, now and then
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            // At most 8 entries; from index 8 the listing ends with EINVAL as a driver's would.
            if (d->index >= 8 || !r_.yes()) return fail(EINVAL);
            d->pixelformat = pixel_format();
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            if (s->index >= 8 || !r_.yes()) return fail(EINVAL);
            const std::uint8_t type = r_.u8() % 3;
            s->type = type == 0   ? V4L2_FRMSIZE_TYPE_DISCRETE
                      : type == 1 ? V4L2_FRMSIZE_TYPE_STEPWISE
                                  : V4L2_FRMSIZE_TYPE_CONTINUOUS;
            if (type == 0) {
                s->discrete = {r_.size(), r_.size()};
            } else {
                // Six independent sizes, so a minimum may exceed its maximum and a step may be 0.
                s->stepwise = {r_.size(), r_.size(), r_.size(), r_.size(), r_.size(), r_.size()};
            }
            return 0;
        }
        case VIDIOC_G_FMT:
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (!r_.yes()) return fail(r_.u8() & 1 ? EINVAL : ENOTTY);
            // G_FMT replaces every field; TRY_FMT and S_FMT replace only those whose bit is set in
            // a fresh byte, leaving the rest of the caller's request as it came.
            const std::uint8_t change = request == VIDIOC_G_FMT ? 0xFF : r_.u8();
            if (change & 0x10) f->fmt.pix.width = r_.size();
            if (change & 0x20) f->fmt.pix.height = r_.size();
            if (change & 0x40) f->fmt.pix.pixelformat = pixel_format();
            // Without bit 0x80 bytesperline comes back 0.
            f->fmt.pix.bytesperline = change & 0x80 ? r_.size() : 0;
            return 0;
        }
        case VIDIOC_ENUMINPUT: {
            auto* in = static_cast<v4l2_input*>(arg);
            if (in->index >= 4 || !r_.yes()) return fail(EINVAL);
            in->type = r_.u8() & 1 ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
            // Raw bytes, so the name may lack a terminator.
            for (auto& b : in->name)
                b = r_.u8();
            in->status = r_.u32();
            return 0;
        }
        case VIDIOC_G_STD:
            if (!r_.yes()) return fail(ENOTTY);
            *static_cast<v4l2_std_id*>(arg) = v4l2_std_id(r_.u32()) | v4l2_std_id(r_.u32()) << 32;
            return 0;
        case VIDIOC_ENUMSTD: {
            auto* s = static_cast<v4l2_standard*>(arg);
            if (s->index >= 8 || !r_.yes()) return fail(EINVAL);
            s->id = v4l2_std_id(r_.u32()) | v4l2_std_id(r_.u32()) << 32;
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            if (!r_.yes()) return fail(EINVAL);
            q->minimum = std::int32_t(r_.u32());
            q->maximum = std::int32_t(r_.u32());
            q->step = std::int32_t(r_.u32());
            q->default_value = std::int32_t(r_.u32());
            q->flags = r_.u8() & 1 ? V4L2_CTRL_FLAG_DISABLED : 0;
            return 0;
        }
        case VIDIOC_G_CTRL:
            if (!r_.yes()) return fail(EIO);
            static_cast<v4l2_control*>(arg)->value = std::int32_t(r_.u32());
            return 0;
        case VIDIOC_G_INPUT:
            if (!r_.yes()) return fail(ENOTTY);
            *static_cast<int*>(arg) = int(r_.u8()) - 2;
            return 0;
        case VIDIOC_S_CTRL:
        case VIDIOC_S_INPUT:
        case VIDIOC_S_STD:
        case VIDIOC_STREAMON:
            return r_.yes() ? 0 : fail(errno_reply());
        case VIDIOC_STREAMOFF:
            return r_.u8() == 0xFF ? fail(EIO) : 0;
        case VIDIOC_REQBUFS: {
            auto* req = static_cast<v4l2_requestbuffers*>(arg);
            // A count of 0 frees buffers and always succeeds, even after the input is used up.
            if (req->count == 0) return 0;
            if (!r_.yes()) return fail(errno_reply());
            // 0 to 8 buffers whatever was asked; buffers_ then bounds QUERYBUF's index.
            req->count = r_.u8() % 9;
            buffers_ = req->count;
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= buffers_ || !r_.yes()) return fail(EINVAL);
            const std::uint8_t pick = r_.u8();
            // Half the picks give the exact frame length the test set, most others a product of
            // two sizes (e.g. 640 * 480 = 307200), and from 0xF0 any 32-bit value; mmap refuses 0
            // and anything over 16 MiB.
            b->length = pick < 0x80 ? frame_length() : pick < 0xF0 ? r_.size() * r_.size() : r_.u32();
            b->m.offset = r_.u32();
            return 0;
        }
        case VIDIOC_QBUF:
            // Requeueing still succeeds once the input is used up.
            return r_.exhausted() || r_.yes() ? 0 : fail(errno_reply());
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (!r_.yes()) return fail(r_.u8() & 1 ? EAGAIN : errno_reply());
            const std::uint8_t index = r_.u8();
            // Picks below 0xF0 land within the granted buffers, the max with 1 keeping the modulo
            // off zero when none were granted; higher picks pass through and may name no buffer.
            b->index = index < 0xF0 ? index % std::max(buffers_, 1u) : index;
            const std::uint8_t used = r_.u8();
            // Below 0x80 an empty buffer, up to 0xBF the frame length less 0 to 7 bytes (e.g. 0x85
            // takes off 5), from 0xC0 any 32-bit value.
            b->bytesused = used < 0x80 ? 0 : used < 0xC0 ? frame_length() - (used & 7) : r_.u32();
            b->flags = r_.u8() & 1 ? V4L2_BUF_FLAG_ERROR : 0;
            b->timestamp.tv_sec = long(r_.u32());
            b->timestamp.tv_usec = long(r_.u32() % 1000000);
            return 0;
        }
        default:
            return fail(ENOTTY);
        }
    }

    // The length of one frame of the format last set, as a driver would give its buffers.
    std::uint32_t frame_length() const { return frame_length_; }
    void set_frame_length(std::uint32_t n) { frame_length_ = n; }

private:
    struct mapping {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length;
    };
    // Answers as a failing system call does: -1 with errno set.
    int fail(int error) {
        errno = error;
        return -1;
    }
    int errno_reply() {
        static const int errors[] = {EINVAL, EIO, EBUSY, ENOMEM, ENODEV, EAGAIN};
        return errors[r_.u8() % std::size(errors)];
    }
    std::uint32_t pixel_format() {
        static const std::uint32_t codes[] = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_YUV420,
                                              V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24,  V4L2_PIX_FMT_XBGR32,
                                              V4L2_PIX_FMT_BGR32, V4L2_PIX_FMT_MJPEG};
        const std::uint8_t pick = r_.u8();
        // A pick below 0xF8 takes one of the eight codes by modulo; from 0xF8 any 32-bit code.
        return pick < 0xF8 ? codes[pick % std::size(codes)] : r_.u32();
    }

    replies& r_;
    std::uint32_t buffers_ = 0;
    std::uint32_t frame_length_ = 0;
    std::map<void*, mapping> maps_;
};

// In 100 ns units: 40 ms, 25 frames a second.
constexpr REFERENCE_TIME frame_time = 400'000;

} // namespace

// The driver's lies make fault lines by the thousand; they are not what is looked at here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::win32::set_report_sink([](const tvx::win32::report_line&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    replies r(data, size);
    auto driver = std::make_shared<lying_driver>(r);
    std::shared_ptr<V4l2Device> device;
    // A refused open ends the run; the device shares the driver, so the driver outlives every
    // mapping the device holds.
    if (FAILED(V4l2Device::open(driver, "/dev/video0", &device))) return 0;

    // What the source offers from those replies: the stream capabilities and their media types.
    const std::vector<StreamCapability> caps = device->capabilities();
    // An opened device must offer at least one capability, whatever the replies said.
    check(!caps.empty());
    for (const StreamCapability& cap : caps) {
        // Results are dropped; these calls must only stay within bounds on any capability.
        capability_caps(cap, ULONG(device->available_standards()), frame_time);
        format_type({cap.subtype, cap.max_size.cx, cap.max_size.cy}, false, frame_time);
    }
    LONG value = 0, flags = 0, min = 0, max = 0, step = 0, def = 0, kinds = 0;
    device->crossbar_inputs();
    device->routed_video(&value);
    device->route_video(LONG(r.u8() % 4));
    device->standard(&value);
    device->horizontal_locked(&value);
    // A control is read and set only when its range query succeeds.
    for (LONG p = 0; p < V4l2Device::kPropertyCount; ++p)
        if (SUCCEEDED(device->control_range(p, &min, &max, &step, &def, &kinds))) {
            device->control(p, &value, &flags);
            device->set_control(p, def, VideoProcAmp_Flags_Manual);
        }

    // A format from the capabilities, then a stream of lying buffers.
    const StreamCapability& pick = caps[r.u8() % caps.size()];
    device->set_format({pick.subtype, pick.max_size.cx, pick.max_size.cy});
    const RequestedFormat format = device->format();
    // Follows the format the device actually took, clamped to the 0 to 16 MiB that mmap accepts,
    // so a negative frame_bytes becomes 0.
    driver->set_frame_length(std::uint32_t(
        std::clamp<long>(frame_bytes(format.subtype, format.width, format.height), 0, 16 << 20)));
    if (SUCCEEDED(device->start())) {
        for (int i = 0; i < 8; ++i) {
            std::vector<BYTE> frame;
            REFERENCE_TIME start = 0;
            // Each frame handed out must be exactly one frame of the reported format, whatever
            // bytesused the driver claimed.
            if (device->read_frame(frame, start, 0))
                check(frame.size() == std::size_t(frame_bytes(format.subtype, format.width, format.height)));
        }
        device->stop();
    }
    return 0;
}
