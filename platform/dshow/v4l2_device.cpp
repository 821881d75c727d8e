#include "platform/dshow/v4l2_device.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>

namespace tvx::dshow {

namespace {

struct PixelMapping {
    uint32_t v4l2;
    GUID subtype;
};

const PixelMapping kPixels[] = {
    {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2},   {V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12},
    {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_YV12}, {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24},
    {V4L2_PIX_FMT_RGB24, MEDIASUBTYPE_RGB24}, {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32},
    {V4L2_PIX_FMT_BGR32, MEDIASUBTYPE_RGB32},
};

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

struct ControlMapping {
    unsigned id;
    unsigned auto_id;
    bool inverted;
};

// In VideoProcAmpProperty order.
const ControlMapping kControls[9] = {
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

constexpr unsigned kBufferCount = 4;

std::optional<GUID> subtype_of(uint32_t code) {
    for (const PixelMapping& p : kPixels)
        if (p.v4l2 == code) return p.subtype;
    return std::nullopt;
}

LONG analog_of(v4l2_std_id id) {
    for (const StandardMapping& s : kStandards)
        if (s.v4l2 & id) return s.analog;
    return AnalogVideo_None;
}

LONG analog_set_of(v4l2_std_id id) {
    LONG all = 0;
    for (const StandardMapping& s : kStandards)
        if (s.v4l2 & id) all |= s.analog;
    return all;
}

LONG connector_of(const v4l2_input& in) {
    if (in.type == V4L2_INPUT_TYPE_TUNER) return PhysConn_Video_Tuner;
    std::string name(reinterpret_cast<const char*>(in.name));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("s-video") != std::string::npos || name.find("svideo") != std::string::npos)
        return PhysConn_Video_SVideo;
    return PhysConn_Video_Composite;
}

} // namespace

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

V4l2Device::V4l2Device(std::shared_ptr<V4l2Io> io, int fd) : io_(std::move(io)), fd_(fd) {}

V4l2Device::~V4l2Device() {
    stop();
    io_->close(fd_);
}

HRESULT V4l2Device::open(std::shared_ptr<V4l2Io> io, const std::string& node,
                         std::shared_ptr<V4l2Device>* device) {
    int fd = io->open(node);
    if (fd < 0) return hresult_from_errno(errno);
    std::shared_ptr<V4l2Device> d(new V4l2Device(std::move(io), fd));
    HRESULT hr = d->probe();
    if (FAILED(hr)) return hr;
    if (!d->fourcc_) {
        // The device's current format is not one of ours: start on the first capability.
        const StreamCapability& c = d->caps_.front();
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
    if (gone_) return E_DEVICE_NOT_CONNECTED;
    if (io_->ioctl(fd_, request, arg) == 0) return S_OK;
    int error = errno;
    if (error == ENODEV || error == ENXIO) gone_ = true;
    return hresult_from_errno(error);
}

HRESULT V4l2Device::probe() {
    std::lock_guard lock(mutex_);
    v4l2_capability cap{};
    HRESULT hr = xioctl(VIDIOC_QUERYCAP, &cap);
    if (FAILED(hr)) return hr;
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return VFW_E_NO_CAPTURE_HARDWARE;
    card_.assign(reinterpret_cast<const char*>(cap.card),
                 strnlen(reinterpret_cast<const char*>(cap.card), 32));

    for (v4l2_fmtdesc d{0, V4L2_BUF_TYPE_VIDEO_CAPTURE, 0, {}, 0, 0, {}};
         SUCCEEDED(xioctl(VIDIOC_ENUM_FMT, &d)); ++d.index, d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE) {
        auto subtype = subtype_of(d.pixelformat);
        if (!subtype) continue;
        bool known = false;
        for (auto& p : pixel_formats_)
            known = known || p.first == *subtype;
        if (known) continue;
        pixel_formats_.emplace_back(*subtype, d.pixelformat);
        v4l2_frmsizeenum s{};
        s.pixel_format = d.pixelformat;
        for (s.index = 0; SUCCEEDED(xioctl(VIDIOC_ENUM_FRAMESIZES, &s)); ++s.index) {
            if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                LONG w = s.discrete.width, h = s.discrete.height;
                caps_.push_back({*subtype, {w, h}, {w, h}, 1, 1});
                continue;
            }
            const v4l2_frmsize_stepwise& st = s.stepwise;
            int gx = s.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : static_cast<int>(st.step_width);
            int gy = s.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : static_cast<int>(st.step_height);
            caps_.push_back({*subtype,
                             {static_cast<LONG>(st.min_width), static_cast<LONG>(st.min_height)},
                             {static_cast<LONG>(st.max_width), static_cast<LONG>(st.max_height)},
                             gx,
                             gy});
            break;
        }
    }
    if (gone_) return E_DEVICE_NOT_CONNECTED;

    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (SUCCEEDED(xioctl(VIDIOC_G_FMT, &f))) {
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

    for (v4l2_input in{}; SUCCEEDED(xioctl(VIDIOC_ENUMINPUT, &in));
         in = v4l2_input{}, in.index = inputs_.size())
        inputs_.push_back({connector_of(in), -1});
    if (inputs_.empty()) inputs_.push_back({PhysConn_Video_Composite, -1});

    v4l2_std_id id = 0;
    if (SUCCEEDED(xioctl(VIDIOC_G_STD, &id))) {
        has_std_ = true;
        for (v4l2_standard s{}; SUCCEEDED(xioctl(VIDIOC_ENUMSTD, &s));
             s = v4l2_standard{s.index + 1, {}, {}, {}, 0, {}})
            available_std_ |= analog_set_of(s.id);
        if (!available_std_) available_std_ = analog_set_of(id);
    }

    for (int p = 0; p < 9; ++p) {
        Control& c = controls_[p];
        c.query.id = kControls[p].id;
        c.offered =
            SUCCEEDED(xioctl(VIDIOC_QUERYCTRL, &c.query)) && !(c.query.flags & V4L2_CTRL_FLAG_DISABLED);
        c.inverted = kControls[p].inverted;
        if (c.offered && kControls[p].auto_id) {
            v4l2_queryctrl a{};
            a.id = kControls[p].auto_id;
            if (SUCCEEDED(xioctl(VIDIOC_QUERYCTRL, &a)) && !(a.flags & V4L2_CTRL_FLAG_DISABLED))
                c.auto_id = kControls[p].auto_id;
        }
    }
    if (gone_) return E_DEVICE_NOT_CONNECTED;
    return S_OK;
}

RequestedFormat V4l2Device::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

HRESULT V4l2Device::set_format(const RequestedFormat& want) {
    std::lock_guard lock(mutex_);
    if (streaming_) return VFW_E_NOT_STOPPED;
    uint32_t code = 0;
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
    HRESULT hr = xioctl(VIDIOC_TRY_FMT, &tried);
    if (FAILED(hr) && hr != E_NOTIMPL) return hr == E_INVALIDARG ? VFW_E_INVALIDMEDIATYPE : hr;
    // A driver that would give another size or code refuses this format.
    if (SUCCEEDED(hr) && (tried.fmt.pix.width != f.fmt.pix.width ||
                          tried.fmt.pix.height != f.fmt.pix.height || tried.fmt.pix.pixelformat != code))
        return VFW_E_INVALIDMEDIATYPE;
    hr = xioctl(VIDIOC_S_FMT, &f);
    if (FAILED(hr)) return hr == E_INVALIDARG ? VFW_E_INVALIDMEDIATYPE : hr;
    auto subtype = subtype_of(f.fmt.pix.pixelformat);
    if (!subtype) return VFW_E_INVALIDMEDIATYPE;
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
    if (SUCCEEDED(hr)) *locked = (in.status & (V4L2_IN_ST_NO_H_LOCK | V4L2_IN_ST_NO_SIGNAL)) ? 0 : 1;
    return hr;
}

bool V4l2Device::has_controls() const {
    for (const Control& c : controls_)
        if (c.offered) return true;
    return false;
}

HRESULT V4l2Device::control_range(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) const {
    if (p < 0 || p > 8 || !controls_[p].offered) return E_PROP_ID_UNSUPPORTED;
    if (gone_) return E_DEVICE_NOT_CONNECTED;
    const Control& c = controls_[p];
    *min = c.query.minimum;
    *max = c.query.maximum;
    *step = c.query.step;
    *def = c.inverted ? c.query.maximum + c.query.minimum - c.query.default_value : c.query.default_value;
    *caps = VideoProcAmp_Flags_Manual | (c.auto_id ? VideoProcAmp_Flags_Auto : 0);
    return S_OK;
}

HRESULT V4l2Device::control(LONG p, LONG* value, LONG* flags) const {
    if (p < 0 || p > 8 || !controls_[p].offered) return E_PROP_ID_UNSUPPORTED;
    const Control& c = controls_[p];
    std::lock_guard lock(mutex_);
    v4l2_control ctl{c.query.id, 0};
    HRESULT hr = xioctl(VIDIOC_G_CTRL, &ctl);
    if (FAILED(hr)) return hr;
    *value = c.inverted ? c.query.maximum + c.query.minimum - ctl.value : ctl.value;
    *flags = VideoProcAmp_Flags_Manual;
    if (c.auto_id) {
        v4l2_control a{c.auto_id, 0};
        if (SUCCEEDED(xioctl(VIDIOC_G_CTRL, &a)) && a.value) *flags = VideoProcAmp_Flags_Auto;
    }
    return S_OK;
}

HRESULT V4l2Device::set_control(LONG p, LONG value, LONG flags) {
    if (p < 0 || p > 8 || !controls_[p].offered) return E_PROP_ID_UNSUPPORTED;
    const Control& c = controls_[p];
    std::lock_guard lock(mutex_);
    if (c.auto_id) {
        v4l2_control a{c.auto_id, (flags & VideoProcAmp_Flags_Auto) ? 1 : 0};
        HRESULT hr = xioctl(VIDIOC_S_CTRL, &a);
        if (FAILED(hr)) return hr;
        if (a.value) return S_OK;
    }
    if (value < c.query.minimum || value > c.query.maximum) return E_INVALIDARG;
    v4l2_control ctl{c.query.id, c.inverted ? c.query.maximum + c.query.minimum - value : value};
    return xioctl(VIDIOC_S_CTRL, &ctl);
}

void V4l2Device::unmap() {
    for (Buffer& b : buffers_)
        if (b.data) io_->munmap(b.data, b.length);
    buffers_.clear();
}

HRESULT V4l2Device::start() {
    std::lock_guard lock(mutex_);
    if (streaming_) return S_OK;
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    HRESULT hr = xioctl(VIDIOC_REQBUFS, &req);
    if (FAILED(hr)) return hr;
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
        buffers_.push_back({p, b.length});
        hr = xioctl(VIDIOC_QBUF, &b);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (SUCCEEDED(hr)) hr = xioctl(VIDIOC_STREAMON, &type);
    if (FAILED(hr)) {
        unmap();
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        xioctl(VIDIOC_REQBUFS, &none);
        return hr;
    }
    streaming_ = true;
    return S_OK;
}

void V4l2Device::stop() {
    std::lock_guard lock(mutex_);
    if (!streaming_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(VIDIOC_STREAMOFF, &type);
    unmap();
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    xioctl(VIDIOC_REQBUFS, &none);
    streaming_ = false;
}

bool V4l2Device::read_frame(std::vector<BYTE>& frame, REFERENCE_TIME& start, int timeout_ms) {
    if (gone_) return false;
    int r = io_->wait_readable(fd_, timeout_ms);
    if (r < 0 && (errno == ENODEV || errno == ENXIO)) gone_ = true;
    if (r <= 0) return false;
    std::lock_guard lock(mutex_);
    if (!streaming_) return false;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (FAILED(xioctl(VIDIOC_DQBUF, &b))) return false;
    bool ok = false;
    if (b.index < buffers_.size()) {
        const BYTE* src = static_cast<const BYTE*>(buffers_[b.index].data);
        std::size_t used = b.bytesused ? b.bytesused : buffers_[b.index].length;
        if (used > buffers_[b.index].length) used = buffers_[b.index].length;
        long w = format_.width, h = format_.height;
        std::size_t bpl = bytes_per_line_;
        frame.resize(frame_bytes(format_.subtype, w, h));
        BYTE* dst = frame.data();
        if (format_.subtype == MEDIASUBTYPE_YUY2) {
            if (bpl < std::size_t(w) * 2) bpl = w * 2;
            if (used >= bpl * (h - 1) + w * 2) {
                for (long y = 0; y < h; ++y)
                    std::memcpy(dst + y * w * 2, src + y * bpl, w * 2);
                ok = true;
            }
        } else if (format_.subtype == MEDIASUBTYPE_YV12) {
            if (bpl < std::size_t(w)) bpl = w;
            std::size_t cbpl = bpl / 2, luma = bpl * h, chroma = cbpl * (h / 2);
            if (used >= luma + 2 * chroma) {
                for (long y = 0; y < h; ++y)
                    std::memcpy(dst + y * w, src + y * bpl, w);
                // The platform's order is V then U; YU12 stores U first.
                bool u_first = fourcc_ == V4L2_PIX_FMT_YUV420;
                const BYTE* first = src + luma;
                const BYTE* second = first + chroma;
                const BYTE* v = u_first ? second : first;
                const BYTE* u = u_first ? first : second;
                BYTE* dv = dst + w * h;
                BYTE* du = dv + (w / 2) * (h / 2);
                for (long y = 0; y < h / 2; ++y) {
                    std::memcpy(dv + y * (w / 2), v + y * cbpl, w / 2);
                    std::memcpy(du + y * (w / 2), u + y * cbpl, w / 2);
                }
                ok = true;
            }
        } else {
            int bpp = format_.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3;
            if (bpl < std::size_t(w) * bpp) bpl = w * bpp;
            if (used >= bpl * (h - 1) + w * bpp) {
                bool swap = fourcc_ == V4L2_PIX_FMT_RGB24;
                // V4L2 rows are top-down, the platform's RGB rows bottom-up.
                for (long y = 0; y < h; ++y) {
                    const BYTE* in = src + y * bpl;
                    BYTE* out = dst + (h - 1 - y) * w * bpp;
                    if (!swap) {
                        std::memcpy(out, in, w * bpp);
                        continue;
                    }
                    for (long x = 0; x < w; ++x) {
                        out[x * 3] = in[x * 3 + 2];
                        out[x * 3 + 1] = in[x * 3 + 1];
                        out[x * 3 + 2] = in[x * 3];
                    }
                }
                ok = true;
            }
        }
        start = static_cast<REFERENCE_TIME>(b.timestamp.tv_sec) * 10000000 + b.timestamp.tv_usec * 10;
    }
    xioctl(VIDIOC_QBUF, &b);
    return ok;
}

} // namespace tvx::dshow
