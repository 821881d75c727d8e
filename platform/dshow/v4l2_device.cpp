/*
 * Wraps one open V4L2 capture node for the DirectShow-facing capture source and crossbar. open()
 * creates the device and runs the probe_* steps once, caching formats, sizes, inputs, standards
 * and picture controls in the platform's terms; later calls read that cache or issue ioctls
 * through xioctl, each under mutex_. start() maps and queues driver buffers, read_frame()
 * dequeues, converts and requeues them, and stop() or the destructor unmaps and frees them. Two
 * atomic flags are shared across threads: gone_ makes every later call fail, and broken_ makes
 * read_frame stop delivering until the next start.
 */
#include "platform/dshow/v4l2_device.h"

#include "platform/win32/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>

namespace tvx::dshow {

namespace {

// Pairs a V4L2 pixel code with a DirectShow subtype; two codes may share one subtype (YUV420 and
// YVU420 both become YV12).
struct PixelMapping {
    uint32_t v4l2;
    GUID subtype;
};

// Lookups take the first matching entry in this order, and probe_formats keeps only the device's
// first listed code for each subtype.
const PixelMapping kPixels[] = {
    {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2},   {V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12},
    {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_YV12}, {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24},
    {V4L2_PIX_FMT_RGB24, MEDIASUBTYPE_RGB24}, {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32},
    {V4L2_PIX_FMT_BGR32, MEDIASUBTYPE_RGB32},
};

// Pairs an AnalogVideo flag with the V4L2 standard bits it stands for; one flag may cover several
// bits, as PAL_B does with B1.
struct StandardMapping {
    LONG analog;
    v4l2_std_id v4l2;
};

const StandardMapping kStandards[] = {
    {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M},
    {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
    {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443},
    {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
    {AnalogVideo_PAL_D, V4L2_STD_PAL_D | V4L2_STD_PAL_D1},
    {AnalogVideo_PAL_G, V4L2_STD_PAL_G},
    {AnalogVideo_PAL_H, V4L2_STD_PAL_H},
    {AnalogVideo_PAL_I, V4L2_STD_PAL_I},
    {AnalogVideo_PAL_M, V4L2_STD_PAL_M},
    {AnalogVideo_PAL_N, V4L2_STD_PAL_N},
    {AnalogVideo_PAL_60, V4L2_STD_PAL_60},
    {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B},
    {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D},
    {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G},
    {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H},
    {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K},
    {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1},
    {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L},
    {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC},
    {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
};

// Describes one picture property: the V4L2 control behind it, the control that switches it to
// automatic (0 for none), and whether its scale runs backwards.
struct ControlMapping {
    unsigned id;
    unsigned auto_id;
    bool inverted;
};

// In VideoProcAmpProperty order.
const ControlMapping kControls[V4l2Device::kPropertyCount] = {
    {V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS, false},
    {V4L2_CID_CONTRAST, 0, false},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, false},
    {V4L2_CID_SATURATION, 0, false},
    {V4L2_CID_SHARPNESS, 0, false},
    {V4L2_CID_GAMMA, 0, false},
    {V4L2_CID_COLOR_KILLER, 0, true},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, false},
    {V4L2_CID_BACKLIGHT_COMPENSATION, 0, false},
};

// Number of mmap buffers start() asks for; the driver may grant a different count.
constexpr unsigned kBufferCount = 4;

// A driver's sizes beyond this many pixels a side are taken for a fault: a frame of them could not be
// held, and its byte counts would overflow the media types built from it.
constexpr uint32_t kMaxSide = 16384;

// Each side must lie in 1..kMaxSide; a zero side is rejected as well as an oversized one.
bool usable_size(uint32_t width, uint32_t height) {
    return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide;
}

// Sample times are in 100 ns units.
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
// Converts a timeval's microseconds into sample time: 1 µs is 10 units of 100 ns.
constexpr REFERENCE_TIME kUnitsPerMicrosecond = 10;

// The calls whose failures are named in fault lines.
const char* request_name(unsigned long request) {
    // Any request not listed here is named only as "ioctl".
    switch (request) {
    case VIDIOC_DQBUF:
        return "VIDIOC_DQBUF";
    case VIDIOC_QBUF:
        return "VIDIOC_QBUF";
    case VIDIOC_STREAMON:
        return "VIDIOC_STREAMON";
    case VIDIOC_STREAMOFF:
        return "VIDIOC_STREAMOFF";
    case VIDIOC_REQBUFS:
        return "VIDIOC_REQBUFS";
    case VIDIOC_QUERYBUF:
        return "VIDIOC_QUERYBUF";
    default:
        return "ioctl";
    }
}

// Returns the first subtype mapped to the code, or nothing for a code the platform cannot take.
std::optional<GUID> subtype_of(uint32_t code) {
    for (const PixelMapping& p : kPixels)
        if (p.v4l2 == code) return p.subtype;
    return std::nullopt;
}

// Returns the first table entry whose bits overlap id. For example, an id holding both PAL_G and
// PAL_B bits yields AnalogVideo_PAL_B because it comes first in the table. AnalogVideo_None is
// returned when nothing overlaps.
LONG analog_of(v4l2_std_id id) {
    for (const StandardMapping& s : kStandards)
        if (s.v4l2 & id) return s.analog;
    return AnalogVideo_None;
}

// ORs together every AnalogVideo flag whose V4L2 bits overlap id, treating the flags as a bit set;
// 0 when none match.
LONG analog_set_of(v4l2_std_id id) {
    LONG all = 0;
    for (const StandardMapping& s : kStandards)
        if (s.v4l2 & id) all |= s.analog;
    return all;
}

// Tuner inputs are recognised by type. Other inputs are classed by a case-insensitive search of
// their name for "s-video" or "svideo", and anything else counts as composite.
LONG connector_of(const v4l2_input& in) {
    if (in.type == V4L2_INPUT_TYPE_TUNER) return PhysConn_Video_Tuner;
    std::string name(reinterpret_cast<const char*>(in.name));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("s-video") != std::string::npos || name.find("svideo") != std::string::npos)
        return PhysConn_Video_SVideo;
    return PhysConn_Video_Composite;
}

// An inverted control's value seen from the other end of its range; a value the driver gives outside
// its own range counts as the nearer end.
LONG mirrored(const v4l2_queryctrl& q, int64_t value) {
    // The arithmetic is done in 64 bits so that maximum + minimum cannot overflow. For example,
    // with range 0..255, 10 becomes 245 and 300 (clamped to 255) becomes 0. Applying the function
    // twice returns an in-range value unchanged.
    value = std::clamp<int64_t>(value, q.minimum, q.maximum);
    return static_cast<LONG>(int64_t(q.maximum) + q.minimum - value);
}

} // namespace

// ENODEV, ENXIO and EIO all mean a disconnected device, and ENOTTY (an ioctl the driver lacks)
// becomes E_NOTIMPL, which callers test to fall back. An errno not listed gives E_FAIL.
HRESULT hresult_from_errno(int error) {
    switch (error) {
    case ENODEV:
    case ENXIO:
    case EIO:
        return E_DEVICE_NOT_CONNECTED;
    case ENOENT:
        return E_DEVICE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    case EBUSY:
        return VFW_E_NO_CAPTURE_HARDWARE;
    case EINVAL:
    case ERANGE:
        return E_INVALIDARG;
    case ENOTTY:
        return E_NOTIMPL;
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// The device takes ownership of fd and closes it in the destructor.
V4l2Device::V4l2Device(std::shared_ptr<V4l2Io> io, int fd, std::string node)
    : io_(std::move(io)), fd_(fd), node_(std::move(node)) {}

V4l2Device::~V4l2Device() {
    // Streaming is stopped first, so the buffers are unmapped and handed back before the
    // descriptor goes.
    stop();
    // The descriptor is released even when close reports an error, so there is nothing to retry.
    io_->close(fd_);
}

HRESULT V4l2Device::open(std::shared_ptr<V4l2Io> io, const std::string& node,
                         std::shared_ptr<V4l2Device>* device) {
    int fd = io->open(node);
    if (fd < 0) return hresult_from_errno(errno);
    // The constructor is private, hence the plain new. On any early return below, d is dropped and
    // its destructor closes fd.
    std::shared_ptr<V4l2Device> d(new V4l2Device(std::move(io), fd, node));
    HRESULT hr = d->probe();
    if (FAILED(hr)) return hr;
    // probe() succeeds only with caps_ non-empty, so front() is valid here. A zero fourcc_ means
    // caps_ came from probe_sizes, whose subtype is in pixel_formats_.
    if (!d->fourcc_) {
        // The device's current format is not one of ours: start on the first capability.
        const StreamCapability& c = d->caps_.front();
        // If the driver will not take this format, the device is still opened and the wanted
        // format is recorded as current, with the device's code for that subtype.
        if (FAILED(d->set_format({c.subtype, c.max_size.cx, c.max_size.cy}))) {
            d->format_ = {c.subtype, c.max_size.cx, c.max_size.cy};
            for (auto& p : d->pixel_formats_)
                if (p.first == c.subtype && !d->fourcc_) d->fourcc_ = p.second;
        }
    }
    *device = std::move(d);
    return S_OK;
}

HRESULT V4l2Device::xioctl(unsigned long request, void* arg) const {
    // Once the node has been seen gone, no ioctl is issued at all.
    if (gone_) return E_DEVICE_NOT_CONNECTED;
    if (io_->ioctl(fd_, request, arg) == 0) return S_OK;
    const int error = errno;
    // exchange lets only the first call to see the removal report it, even across threads.
    if ((error == ENODEV || error == ENXIO) && !gone_.exchange(true))
        fault(std::string(request_name(request)) + " (the device is gone)", error);
    // errno is restored because fault()'s formatting and reporting may overwrite it before the
    // caller reads it.
    errno = error; // for callers that name the failure themselves
    return hresult_from_errno(error);
}

void V4l2Device::fault(const std::string& what, int error) const {
    std::string line = node_ + ": " + what;
    // An error of 0 leaves the line without the strerror suffix.
    if (error) line += std::string(": ") + std::strerror(error);
    tvx::win32::report("v4l2", "%s", line.c_str());
}

void V4l2Device::fault_once(StreamFault kind, const std::string& what) {
    // The flags are reset by start(), so each kind is reported at most once per stream.
    bool& reported = reported_[std::size_t(kind)];
    if (reported) return;
    reported = true;
    fault(what + " (further ones in this stream are not reported)", 0);
}

HRESULT V4l2Device::probe() {
    std::lock_guard lock(mutex_);
    v4l2_capability cap{};
    HRESULT hr = xioctl(VIDIOC_QUERYCAP, &cap);
    if (FAILED(hr)) return hr;
    // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node rather than the
    // whole device, so it is used instead.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return VFW_E_NO_CAPTURE_HARDWARE;
    // The card name is bounded by the array size, since it need not end in a NUL.
    card_.assign(reinterpret_cast<const char*>(cap.card),
                 strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
    hr = probe_formats();
    if (FAILED(hr)) return hr;
    // Failures in these three steps only leave the feature absent. A removal during them is still
    // caught by the gone_ check that follows.
    probe_inputs();
    probe_standards();
    probe_controls();
    if (gone_) return E_DEVICE_NOT_CONNECTED;
    return S_OK;
}

HRESULT V4l2Device::probe_formats() {
    // Enumeration runs by index until the driver refuses, normally at the end of the list. The
    // increment restores type in case the driver overwrote it.
    for (v4l2_fmtdesc d{0, V4L2_BUF_TYPE_VIDEO_CAPTURE, 0, {}, 0, 0, {}};
         SUCCEEDED(xioctl(VIDIOC_ENUM_FMT, &d)); ++d.index, d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE) {
        auto subtype = subtype_of(d.pixelformat);
        if (!subtype) continue;
        bool known = false;
        for (auto& p : pixel_formats_)
            known = known || p.first == *subtype;
        // A second code mapping to the same subtype is skipped, together with its sizes.
        if (known) continue;
        pixel_formats_.emplace_back(*subtype, d.pixelformat);
        probe_sizes(*subtype, d.pixelformat);
    }
    if (gone_) return E_DEVICE_NOT_CONNECTED;

    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The current format is adopted only if both its size and its code are usable.
    if (SUCCEEDED(xioctl(VIDIOC_G_FMT, &f)) && usable_size(f.fmt.pix.width, f.fmt.pix.height)) {
        auto subtype = subtype_of(f.fmt.pix.pixelformat);
        if (subtype) {
            format_ = {*subtype, static_cast<long>(f.fmt.pix.width), static_cast<long>(f.fmt.pix.height)};
            fourcc_ = f.fmt.pix.pixelformat;
            bytes_per_line_ = f.fmt.pix.bytesperline;
        }
        // A device that lists no sizes still offers its current one.
        if (subtype && caps_.empty())
            caps_.push_back({*subtype,
                             {LONG(f.fmt.pix.width), LONG(f.fmt.pix.height)},
                             {LONG(f.fmt.pix.width), LONG(f.fmt.pix.height)},
                             1,
                             1});
    }
    if (caps_.empty()) return VFW_E_NO_CAPTURE_HARDWARE;
    return S_OK;
}

void V4l2Device::probe_sizes(const GUID& subtype, uint32_t pixel_format) {
    v4l2_frmsizeenum s{};
    s.pixel_format = pixel_format;
    // Discrete sizes come one per index. A stepwise or continuous range is a single entry, so the
    // loop adds it and breaks.
    for (s.index = 0; SUCCEEDED(xioctl(VIDIOC_ENUM_FRAMESIZES, &s)); ++s.index) {
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (!usable_size(s.discrete.width, s.discrete.height)) continue;
            LONG w = s.discrete.width, h = s.discrete.height;
            caps_.push_back({subtype, {w, h}, {w, h}, 1, 1});
            continue;
        }
        v4l2_frmsize_stepwise st = s.stepwise;
        // The maximum is clamped rather than rejected. For example, 160x120 .. 20000x20000 in
        // steps of 16 and 8 is kept as 160x120 .. 16384x16384 with granularity 16 and 8.
        st.max_width = std::min(st.max_width, kMaxSide);
        st.max_height = std::min(st.max_height, kMaxSide);
        // An unusable minimum or an inverted range ends the probe with no entry for it.
        if (!usable_size(st.min_width, st.min_height) || st.min_width > st.max_width ||
            st.min_height > st.max_height)
            break;
        int gx = s.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : static_cast<int>(st.step_width);
        int gy = s.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : static_cast<int>(st.step_height);
        caps_.push_back({subtype,
                         {static_cast<LONG>(st.min_width), static_cast<LONG>(st.min_height)},
                         {static_cast<LONG>(st.max_width), static_cast<LONG>(st.max_height)},
                         gx,
                         gy});
        break;
    }
}

void V4l2Device::probe_inputs() {
    // The next index is the count found so far, because every successful query pushes exactly one
    // input.
    for (v4l2_input in{}; SUCCEEDED(xioctl(VIDIOC_ENUMINPUT, &in));
         in = v4l2_input{}, in.index = inputs_.size())
        inputs_.push_back({connector_of(in), -1});
    // A device that lists no inputs is shown as having one composite input.
    if (inputs_.empty()) inputs_.push_back({PhysConn_Video_Composite, -1});
}

void V4l2Device::probe_standards() {
    v4l2_std_id id = 0;
    // Standards are offered only when the driver reports a current one.
    if (SUCCEEDED(xioctl(VIDIOC_G_STD, &id))) {
        has_std_ = true;
        for (v4l2_standard s{}; SUCCEEDED(xioctl(VIDIOC_ENUMSTD, &s));
             s = v4l2_standard{s.index + 1, {}, {}, {}, 0, {}})
            available_std_ |= analog_set_of(s.id);
        // If enumeration yields nothing the table knows, the current standard's flags stand in as
        // the available set.
        if (!available_std_) available_std_ = analog_set_of(id);
    }
}

void V4l2Device::probe_controls() {
    for (int p = 0; p < kPropertyCount; ++p) {
        Control& c = controls_[p];
        // QUERYCTRL reads the id from query and fills in the rest of it: range, step, default and
        // flags.
        c.query.id = kControls[p].id;
        // A range that ends before it starts is a driver's fault.
        c.offered = SUCCEEDED(xioctl(VIDIOC_QUERYCTRL, &c.query)) &&
                    !(c.query.flags & V4L2_CTRL_FLAG_DISABLED) && c.query.minimum <= c.query.maximum;
        c.inverted = kControls[p].inverted;
        // An automatic mode is recorded only for an offered control whose auto control also
        // answers and is enabled.
        if (c.offered && kControls[p].auto_id) {
            v4l2_queryctrl a{};
            a.id = kControls[p].auto_id;
            if (SUCCEEDED(xioctl(VIDIOC_QUERYCTRL, &a)) && !(a.flags & V4L2_CTRL_FLAG_DISABLED))
                c.auto_id = kControls[p].auto_id;
        }
    }
}

RequestedFormat V4l2Device::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

HRESULT V4l2Device::set_format(const RequestedFormat& want) {
    std::lock_guard lock(mutex_);
    // The format cannot change while buffers of the old size are mapped.
    if (streaming_) return VFW_E_NOT_STOPPED;
    uint32_t code = 0;
    // pixel_formats_ holds at most one code per subtype, so at most one match is found.
    for (auto& p : pixel_formats_)
        if (p.first == want.subtype) code = p.second;
    if (!code) return VFW_E_INVALIDMEDIATYPE;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<uint32_t>(want.width);
    f.fmt.pix.height = static_cast<uint32_t>(want.height);
    f.fmt.pix.pixelformat = code;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    v4l2_format tried = f;
    // TRY_FMT checks the request without applying it. A driver lacking it (E_NOTIMPL) goes
    // straight to S_FMT.
    HRESULT hr = xioctl(VIDIOC_TRY_FMT, &tried);
    if (FAILED(hr) && hr != E_NOTIMPL) return hr == E_INVALIDARG ? VFW_E_INVALIDMEDIATYPE : hr;
    // A driver that would give another size or code refuses this format.
    if (SUCCEEDED(hr) && (tried.fmt.pix.width != f.fmt.pix.width ||
                          tried.fmt.pix.height != f.fmt.pix.height || tried.fmt.pix.pixelformat != code))
        return VFW_E_INVALIDMEDIATYPE;
    hr = xioctl(VIDIOC_S_FMT, &f);
    if (FAILED(hr)) return hr == E_INVALIDARG ? VFW_E_INVALIDMEDIATYPE : hr;
    // The device's state is recorded from what S_FMT actually set, even when it then differs from
    // the request. format_ thus always matches the driver, and a size mismatch is still refused
    // below.
    auto subtype = subtype_of(f.fmt.pix.pixelformat);
    if (!subtype || !usable_size(f.fmt.pix.width, f.fmt.pix.height)) return VFW_E_INVALIDMEDIATYPE;
    format_ = {*subtype, static_cast<long>(f.fmt.pix.width), static_cast<long>(f.fmt.pix.height)};
    fourcc_ = f.fmt.pix.pixelformat;
    bytes_per_line_ = f.fmt.pix.bytesperline;
    if (format_.width != want.width || format_.height != want.height) return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
}

HRESULT V4l2Device::current_input(int* index) const {
    HRESULT hr = xioctl(VIDIOC_G_INPUT, index);
    if (hr != E_NOTIMPL) return hr;
    // Single-input devices may not implement the call.
    *index = 0;
    return S_OK;
}

HRESULT V4l2Device::route_video(LONG input) {
    // A negative input is accepted without any call.
    if (input < 0) return S_OK; // a capture device always shows one of its inputs
    std::lock_guard lock(mutex_);
    int index = static_cast<int>(input);
    return xioctl(VIDIOC_S_INPUT, &index);
}

HRESULT V4l2Device::routed_video(LONG* input) const {
    std::lock_guard lock(mutex_);
    int index = 0;
    HRESULT hr = current_input(&index);
    if (SUCCEEDED(hr)) *input = index;
    return hr;
}

HRESULT V4l2Device::standard(LONG* s) const {
    std::lock_guard lock(mutex_);
    v4l2_std_id id = 0;
    HRESULT hr = xioctl(VIDIOC_G_STD, &id);
    if (SUCCEEDED(hr)) *s = analog_of(id);
    return hr;
}

HRESULT V4l2Device::set_standard(LONG s) {
    // s must be a single known flag and must also be among the available standards. The mapped
    // V4L2 bits, possibly two of them, are sent.
    for (const StandardMapping& m : kStandards)
        if (m.analog == s) {
            if (!(available_std_ & s)) return E_INVALIDARG;
            std::lock_guard lock(mutex_);
            v4l2_std_id id = m.v4l2;
            return xioctl(VIDIOC_S_STD, &id);
        }
    return E_INVALIDARG;
}

HRESULT V4l2Device::horizontal_locked(LONG* locked) const {
    std::lock_guard lock(mutex_);
    int index = 0;
    HRESULT hr = current_input(&index);
    if (FAILED(hr)) return hr;
    v4l2_input in{};
    in.index = static_cast<uint32_t>(index);
    hr = xioctl(VIDIOC_ENUMINPUT, &in);
    // Reports 1 unless the current input's status shows no horizontal lock or no signal.
    if (SUCCEEDED(hr)) *locked = (in.status & (V4L2_IN_ST_NO_H_LOCK | V4L2_IN_ST_NO_SIGNAL)) ? 0 : 1;
    return hr;
}

bool V4l2Device::has_controls() const {
    for (const Control& c : controls_)
        if (c.offered) return true;
    return false;
}

HRESULT V4l2Device::control_range(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) const {
    // Values come from the cache filled at probe time, with no ioctl. Only the default needs
    // mirroring, since a mirrored range is the same range.
    if (p < 0 || p >= kPropertyCount || !controls_[p].offered) return E_PROP_ID_UNSUPPORTED;
    if (gone_) return E_DEVICE_NOT_CONNECTED;
    const Control& c = controls_[p];
    *min = c.query.minimum;
    *max = c.query.maximum;
    *step = c.query.step;
    *def = c.inverted ? mirrored(c.query, c.query.default_value) : c.query.default_value;
    *caps = VideoProcAmp_Flags_Manual | (c.auto_id ? VideoProcAmp_Flags_Auto : 0);
    return S_OK;
}

HRESULT V4l2Device::control(LONG p, LONG* value, LONG* flags) const {
    if (p < 0 || p >= kPropertyCount || !controls_[p].offered) return E_PROP_ID_UNSUPPORTED;
    const Control& c = controls_[p];
    std::lock_guard lock(mutex_);
    v4l2_control ctl{c.query.id, 0};
    HRESULT hr = xioctl(VIDIOC_G_CTRL, &ctl);
    if (FAILED(hr)) return hr;
    *value = c.inverted ? mirrored(c.query, ctl.value) : ctl.value;
    *flags = VideoProcAmp_Flags_Manual;
    if (c.auto_id) {
        v4l2_control a{c.auto_id, 0};
        // If reading the auto control fails, the property is reported as manual.
        if (SUCCEEDED(xioctl(VIDIOC_G_CTRL, &a)) && a.value) *flags = VideoProcAmp_Flags_Auto;
    }
    return S_OK;
}

HRESULT V4l2Device::set_control(LONG p, LONG value, LONG flags) {
    if (p < 0 || p >= kPropertyCount || !controls_[p].offered) return E_PROP_ID_UNSUPPORTED;
    const Control& c = controls_[p];
    std::lock_guard lock(mutex_);
    // The auto switch is written first. While it is on, the value is not sent at all and S_OK is
    // returned.
    if (c.auto_id) {
        v4l2_control a{c.auto_id, (flags & VideoProcAmp_Flags_Auto) ? 1 : 0};
        HRESULT hr = xioctl(VIDIOC_S_CTRL, &a);
        if (FAILED(hr)) return hr;
        if (a.value) return S_OK;
    }
    // The range check uses the caller's scale, before mirroring. For example, an inverted control
    // 0..255 given 200 sends 55.
    if (value < c.query.minimum || value > c.query.maximum) return E_INVALIDARG;
    v4l2_control ctl{c.query.id, c.inverted ? mirrored(c.query, value) : value};
    return xioctl(VIDIOC_S_CTRL, &ctl);
}

void V4l2Device::unmap() {
    for (Buffer& b : buffers_)
        // A mapping that will not go away cannot be used again either; the buffers are requested anew.
        if (b.data && io_->munmap(b.data, b.length) != 0) fault("munmap", errno);
    // Entries are dropped even when munmap fails, so the list always ends up empty.
    buffers_.clear();
}

void V4l2Device::release_buffers() {
    unmap();
    // A count of 0 asks the driver to free its buffers, which follows the unmapping above.
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    // Nothing can be done about a driver that keeps its buffers: the next start asks for them again
    // and fails with its own error if they are still held.
    if (FAILED(xioctl(VIDIOC_REQBUFS, &none)) && !gone_) fault("VIDIOC_REQBUFS releasing the buffers", errno);
}

HRESULT V4l2Device::start() {
    std::lock_guard lock(mutex_);
    // A second start while streaming does nothing.
    if (streaming_) return S_OK;
    // broken_ and the once-per-stream reports are reset here, at the start of each stream.
    broken_ = false;
    std::fill(std::begin(reported_), std::end(reported_), false);
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    HRESULT hr = xioctl(VIDIOC_REQBUFS, &req);
    if (FAILED(hr)) return hr;
    // The driver writes back the count it granted, which may be fewer than asked. None at all is
    // treated as out of memory.
    if (req.count == 0) return E_OUTOFMEMORY;
    for (uint32_t i = 0; i < req.count && SUCCEEDED(hr); ++i) {
        v4l2_buffer b{};
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        hr = xioctl(VIDIOC_QUERYBUF, &b);
        if (FAILED(hr)) break;
        void* p = io_->mmap(b.length, fd_, static_cast<off_t>(b.m.offset));
        if (p == MAP_FAILED) {
            hr = hresult_from_errno(errno);
            break;
        }
        // Each mapping is recorded before it is queued, so a failure later in the loop still has
        // every mapping so far for release_buffers to undo.
        buffers_.push_back({p, b.length});
        hr = xioctl(VIDIOC_QBUF, &b);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming is switched on only after every buffer has been queued.
    if (SUCCEEDED(hr)) hr = xioctl(VIDIOC_STREAMON, &type);
    if (FAILED(hr)) {
        // The start's own failure is the one returned.
        release_buffers();
        return hr;
    }
    streaming_ = true;
    return S_OK;
}

void V4l2Device::stop() {
    std::lock_guard lock(mutex_);
    if (!streaming_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Nothing can be done about a failed STREAMOFF at teardown: the buffers are released anyway.
    if (FAILED(xioctl(VIDIOC_STREAMOFF, &type)) && !gone_) fault("VIDIOC_STREAMOFF", errno);
    release_buffers();
    streaming_ = false;
}

void V4l2Device::requeue(v4l2_buffer& b) {
    // A buffer that cannot be queued again leaves the driver with fewer buffers to fill.
    if (SUCCEEDED(xioctl(VIDIOC_QBUF, &b))) return;
    // The driver holds one buffer fewer for good; rather than run dry and stall, the stream stops
    // delivering until it is restarted.
    const int error = errno;
    broken_ = true;
    if (!gone_)
        fault("VIDIOC_QBUF of buffer " + std::to_string(b.index) +
                  " (the stream is broken until it is stopped and started again)",
              error);
}

bool V4l2Device::read_frame(std::vector<BYTE>& frame, REFERENCE_TIME& start, int timeout_ms) {
    if (gone_ || broken_) return false;
    // The wait runs without mutex_, so controls and stop() are not blocked during it. streaming_
    // is checked again once the lock is taken.
    const int ready = io_->wait_readable(fd_, timeout_ms);
    if (ready < 0 && (errno == ENODEV || errno == ENXIO) && !gone_.exchange(true))
        fault("poll (the device is gone)", errno);
    if (ready <= 0) return false;
    std::lock_guard lock(mutex_);
    if (!streaming_) return false;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (FAILED(xioctl(VIDIOC_DQBUF, &b))) {
        const int error = errno;
        // EAGAIN: the poll's frame went elsewhere, or none was there after all.
        if (!gone_ && error != EAGAIN)
            fault_once(StreamFault::dequeue, std::string("VIDIOC_DQBUF: ") + std::strerror(error));
        return false;
    }
    if (b.index >= buffers_.size()) {
        fault("VIDIOC_DQBUF gave buffer " + std::to_string(b.index) + " of " +
                  std::to_string(buffers_.size()),
              0);
        return false;
    }
    bool ok = false;
    const Buffer& buffer = buffers_[b.index];
    // A bytesused of 0, or one not below the mapped length, is replaced by the whole length. For
    // example, a 614400-byte buffer reporting 0 is read as 614400 bytes.
    const std::size_t used = b.bytesused && b.bytesused < buffer.length ? b.bytesused : buffer.length;
    // The layout is taken from format_ under the lock, so it matches the buffers mapped at start.
    const V4l2Layout layout{format_.subtype, fourcc_, format_.width, format_.height, bytes_per_line_};
    if (b.flags & V4L2_BUF_FLAG_ERROR) {
        fault_once(StreamFault::corrupt,
                   "buffer " + std::to_string(b.index) + " flagged as corrupt by the driver, frame dropped");
    } else if (!copy_v4l2_frame(layout, static_cast<const BYTE*>(buffer.data), used, frame)) {
        fault_once(StreamFault::short_buffer, "buffer " + std::to_string(b.index) + " holds " +
                                                  std::to_string(used) + " bytes, a frame needs " +
                                                  std::to_string(v4l2_bytes_needed(layout)) +
                                                  ", frame dropped");
    } else {
        // Converts the driver's timestamp to 100 ns units. For example, 2 s and 500 µs give
        // 20,000,000 + 5,000 = 20,005,000.
        start = static_cast<REFERENCE_TIME>(b.timestamp.tv_sec) * kUnitsPerSecond +
                b.timestamp.tv_usec * kUnitsPerMicrosecond;
        ok = true;
    }
    // Every buffer that reaches this point is handed back to the driver, dropped frames included.
    requeue(b);
    return ok;
}

} // namespace tvx::dshow
