#pragma once
// One open V4L2 device node as the capture source and its crossbar see it: what it offers
// (formats and sizes, inputs, standards, controls), mapped to the platform's terms, and the
// calls that change it. Every call goes through the V4L2 seam; a node that answers ENODEV is
// marked gone and every later call fails with E_DEVICE_NOT_CONNECTED.
//
// Faults met while streaming are reported where they happen (platform/win32/report.h, as "v4l2",
// one line naming the node, the call and the error: "/dev/video0: VIDIOC_QBUF of buffer 2:
// Input/output error; ..."): the device going away, a buffer the driver will not take back (the
// stream is then broken: read_frame gives no more frames until the stream is stopped and started
// again), and, once per stream each, a failed dequeue, a buffer flagged as corrupt and a buffer too
// short for the frame (neither of which is delivered).

#include "platform/dshow/capture_format.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/v4l2_frame.h"
#include "platform/dshow/v4l2_io.h"

#include <linux/videodev2.h>

#include <atomic>
#include <mutex>

namespace tvx::dshow {

class V4l2Device : public CrossbarDevice {
public:
    // Opens the node and reads what it offers; the open's failure when it cannot.
    static HRESULT open(std::shared_ptr<V4l2Io> io, const std::string& node,
                        std::shared_ptr<V4l2Device>* device);
    ~V4l2Device() override;

    const std::string& card() const { return card_; }
    bool gone() const { return gone_; }
    // A buffer could not be handed back to the driver since the stream started.
    bool broken() const { return broken_; }

    std::vector<StreamCapability> capabilities() const { return caps_; }
    RequestedFormat format() const;
    HRESULT set_format(const RequestedFormat& f);

    std::vector<CrossbarInput> crossbar_inputs() const override { return inputs_; }
    HRESULT route_video(LONG input) override;
    HRESULT routed_video(LONG* input) const override;

    bool has_standards() const { return has_std_; }
    LONG available_standards() const { return available_std_; }
    HRESULT standard(LONG* s) const;
    HRESULT set_standard(LONG s);
    HRESULT horizontal_locked(LONG* locked) const;

    bool has_controls() const;
    HRESULT control_range(LONG property, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) const;
    HRESULT control(LONG property, LONG* value, LONG* flags) const;
    HRESULT set_control(LONG property, LONG value, LONG flags);

    HRESULT start();
    void stop();
    // Waits up to timeout_ms for a frame and converts it into frame (the platform's layout);
    // false when none came, when the buffer was not a whole good frame, and at once when the
    // device is gone or the stream broken.
    bool read_frame(std::vector<BYTE>& frame, REFERENCE_TIME& start, int timeout_ms);

    // The picture properties, in VideoProcAmpProperty order (brightness .. backlight compensation).
    static constexpr int kPropertyCount = 9;

private:
    struct Control {
        bool offered = false;
        v4l2_queryctrl query{};
        unsigned auto_id = 0; // the control that switches the automatic mode, 0 for none
        bool inverted = false;
    };
    struct Buffer {
        void* data = nullptr;
        std::size_t length = 0;
    };

    // Faults reported at most once per stream.
    enum class StreamFault { dequeue, corrupt, short_buffer, count };

    V4l2Device(std::shared_ptr<V4l2Io> io, int fd, std::string node);
    HRESULT xioctl(unsigned long request, void* arg) const;
    void fault(const std::string& what, int error) const;
    void fault_once(StreamFault kind, const std::string& what);
    void requeue(v4l2_buffer& buffer);
    void release_buffers(); // with mutex_ held
    // What the device offers, read once at open, each step with mutex_ held: the formats and their
    // sizes (failing when none is usable), the inputs, the standards and the picture controls.
    HRESULT probe();
    HRESULT probe_formats();
    void probe_sizes(const GUID& subtype, uint32_t pixel_format);
    void probe_inputs();
    void probe_standards();
    void probe_controls();
    HRESULT current_input(int* index) const; // with mutex_ held
    void unmap();

    std::shared_ptr<V4l2Io> io_;
    int fd_;
    std::string node_;
    mutable std::mutex mutex_;
    mutable std::atomic<bool> gone_{false};
    std::string card_;
    std::vector<StreamCapability> caps_;
    std::vector<std::pair<GUID, uint32_t>> pixel_formats_; // subtype -> the device's code
    std::vector<CrossbarInput> inputs_;
    bool has_std_ = false;
    LONG available_std_ = 0;
    Control controls_[kPropertyCount];
    RequestedFormat format_{GUID_NULL, 0, 0};
    uint32_t fourcc_ = 0;
    uint32_t bytes_per_line_ = 0;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    std::atomic<bool> broken_{false};
    bool reported_[std::size_t(StreamFault::count)] = {};
};

// The HRESULT of a failed V4L2 call's errno.
HRESULT hresult_from_errno(int error);

} // namespace tvx::dshow
