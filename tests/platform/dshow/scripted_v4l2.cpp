/*
 * Emulates V4L2 capture nodes for tests through the V4l2Io calls. Each ScriptedNode gets a State,
 * and open hands out descriptors that map to that state's index. ioctl reads and changes the state
 * for formats, inputs, standards and controls, and for the buffer cycle of REQBUFS, QUERYBUF,
 * mmap, QBUF, STREAMON and DQBUF. mmap returns the address of the State's own buffer vector, so
 * the pattern that fill writes on DQBUF is what the caller sees through its mapping. One mutex
 * guards every call, including the test-side helpers, so they can run while a capture thread uses
 * the device.
 */
#include "scripted_v4l2.h"

#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tvx::dshow::testing {

// Each node starts in its first format, at the first discrete size or the stepwise maximum,
// applied as if by S_FMT; at() throws when a node has no formats, or its first discrete format has
// no sizes.
ScriptedV4l2::ScriptedV4l2(std::vector<ScriptedNode> nodes) {
    for (ScriptedNode& n : nodes) {
        State s;
        s.node = std::move(n);
        v4l2_format f{};
        f.fmt.pix.width = s.node.formats.at(0).stepwise ? s.node.formats[0].step.max_width
                                                        : s.node.formats[0].sizes.at(0).first;
        f.fmt.pix.height = s.node.formats[0].stepwise ? s.node.formats[0].step.max_height
                                                      : s.node.formats[0].sizes.at(0).second;
        f.fmt.pix.pixelformat = s.node.formats[0].code;
        set_format(s, &f, true);
        states_.push_back(std::move(s));
    }
}

// Mirrors a failing system call: errno is set and -1 returned.
int ScriptedV4l2::fail(int error) {
    errno = error;
    return -1;
}

std::vector<std::string> ScriptedV4l2::list_nodes() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& s : states_)
        out.push_back(s.node.path);
    return out;
}

// Descriptors count up from 100 and are never reused; a node can be open on several descriptors at
// once, and they all share its one State.
int ScriptedV4l2::open(const std::string& node) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].node.path == node) {
            if (states_[i].gone) return fail(ENOENT);
            if (states_[i].node.fails_to_open) return fail(EBUSY);
            fds_[next_fd_] = i;
            return next_fd_++;
        }
    return fail(ENOENT);
}

// Closing only forgets the descriptor; the node's buffers, mappings and streaming flag stay in its
// State.
int ScriptedV4l2::close(int fd) {
    std::lock_guard lock(mutex_);
    return fds_.erase(fd) ? 0 : fail(EBADF);
}

// Takes no lock, because callers already hold mutex_; the pointer stays valid because states_ is
// never resized after the constructor.
ScriptedV4l2::State* ScriptedV4l2::state_of(int fd) {
    auto it = fds_.find(fd);
    return it == fds_.end() ? nullptr : &states_[it->second];
}

// Also lock-free, for callers holding mutex_; the getters below dereference its result, so they
// need a path the constructor was given.
const ScriptedV4l2::State* ScriptedV4l2::find(const std::string& node) const {
    for (auto& s : states_)
        if (s.node.path == node) return &s;
    return nullptr;
}

bool ScriptedV4l2::set_format(State& s, v4l2_format* f, bool apply) {
    const ScriptedFormat* format = nullptr;
    // There is no break, so if two entries share a code the last one wins; an unknown code falls
    // back to the first format.
    for (auto& x : s.node.formats)
        if (x.code == f->fmt.pix.pixelformat) format = &x;
    if (!format) format = &s.node.formats[0];
    uint32_t w = f->fmt.pix.width, h = f->fmt.pix.height;
    // A stepwise format accepts any size; a discrete one accepts only an exact listed pair.
    bool known = format->stepwise;
    for (auto& size : format->sizes)
        known = known || (size.first == w && size.second == h);
    if (!known || s.node.refuse_formats) {
        // Drivers answer with the nearest size they have.
        w = format->stepwise ? format->step.max_width : format->sizes[0].first;
        h = format->stepwise ? format->step.max_height : format->sizes[0].second;
        // refuse_formats shrinks the answer, so a request for the default first size, 640x480,
        // comes back as 632x480.
        if (s.node.refuse_formats) w -= 8;
    }
    v4l2_pix_format& p = f->fmt.pix;
    p.width = w;
    p.height = h;
    p.pixelformat = format->code;
    uint32_t bpp = format->code == V4L2_PIX_FMT_YUYV                                            ? 16
                   : format->code == V4L2_PIX_FMT_YUV420 || format->code == V4L2_PIX_FMT_YVU420 ? 8
                   : format->code == V4L2_PIX_FMT_BGR24 || format->code == V4L2_PIX_FMT_RGB24   ? 24
                                                                                                : 32;
    // For example, YUYV at 640 wide is 1280 bytes a line; padding adds the same extra bytes to
    // every line.
    p.bytesperline = w * bpp / 8 + s.node.padding;
    bool planar = bpp == 8;
    // Planar 4:2:0 adds two chroma planes at half the line pitch and half the rows: 640x480 gives
    // 307200 + 2*320*240 = 460800 bytes.
    p.sizeimage = planar ? p.bytesperline * h + 2 * (p.bytesperline / 2) * (h / 2) : p.bytesperline * h;
    // TRY_FMT passes apply as false, so it rewrites only the caller's struct; the result is always
    // true.
    if (apply) s.fmt = p;
    return true;
}

void ScriptedV4l2::fill(State& s, std::vector<uint8_t>& b) {
    const v4l2_pix_format& p = s.fmt;
    std::fill(b.begin(), b.end(), 0xEE); // padding stays visible if it leaks
    // The low eight bits of the count of frames dequeued so far, so consecutive frames differ and
    // the value wraps every 256.
    uint8_t frame = static_cast<uint8_t>(s.sequence);
    switch (p.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width * 2; ++x)
                b[y * p.bytesperline + x] = x % 2 ? 0x80 : frame;
        break;
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420: {
        // The first plane after luma is U for YUV420 and V for YVU420, so U always reads 0x20 and
        // V 0x30, whatever the order.
        bool u_first = p.pixelformat == V4L2_PIX_FMT_YUV420;
        // Chroma rows use half the line pitch, so line padding shows up in them too.
        uint32_t luma = p.bytesperline * p.height, cb = p.bytesperline / 2, chroma = cb * (p.height / 2);
        for (uint32_t y = 0; y < p.height; ++y)
            std::memset(&b[y * p.bytesperline], frame, p.width);
        for (uint32_t y = 0; y < p.height / 2; ++y) {
            std::memset(&b[luma + y * cb], u_first ? 0x20 : 0x30, p.width / 2);
            std::memset(&b[luma + chroma + y * cb], u_first ? 0x30 : 0x20, p.width / 2);
        }
        break;
    }
    default: {
        // Any format other than YUYV and the two planar ones is written at 3 or 4 bytes a pixel,
        // matching the choice set_format makes.
        uint32_t bpp = p.pixelformat == V4L2_PIX_FMT_BGR24 || p.pixelformat == V4L2_PIX_FMT_RGB24 ? 3 : 4;
        // Row y, pixel x: channels in memory order are (y, x, frame[, 0]).
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                uint8_t* q = &b[y * p.bytesperline + x * bpp];
                // Coordinates are cut to 8 bits, so rows and columns past 255 repeat.
                q[0] = static_cast<uint8_t>(y);
                q[1] = static_cast<uint8_t>(x);
                q[2] = frame;
                if (bpp == 4) q[3] = 0;
            }
    }
    }
}

int ScriptedV4l2::ioctl(int fd, unsigned long request, void* arg) {
    std::lock_guard lock(mutex_);
    State* s = state_of(fd);
    // Unknown descriptors fail before the vanished check, so a closed fd reports EBADF and an
    // unplugged node ENODEV.
    if (!s) return fail(EBADF);
    if (s->gone) return fail(ENODEV);
    const ScriptedNode& n = s->node;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* c = static_cast<v4l2_capability*>(arg);
        std::memset(c, 0, sizeof *c);
        std::strncpy(reinterpret_cast<char*>(c->card), n.card.c_str(), sizeof c->card - 1);
        // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in, and here it equals
        // the node's caps.
        c->capabilities = n.caps | V4L2_CAP_DEVICE_CAPS;
        c->device_caps = n.caps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        if (d->index >= n.formats.size()) return fail(EINVAL);
        d->pixelformat = n.formats[d->index].code;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* e = static_cast<v4l2_frmsizeenum*>(arg);
        for (auto& f : n.formats) {
            if (f.code != e->pixel_format) continue;
            if (f.stepwise) {
                // A stepwise format has a single entry, at index 0.
                if (e->index) return fail(EINVAL);
                e->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                e->stepwise = f.step;
                return 0;
            }
            if (e->index >= f.sizes.size()) return fail(EINVAL);
            e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            e->discrete = {f.sizes[e->index].first, f.sizes[e->index].second};
            return 0;
        }
        // Reached when no format has the requested pixel format.
        return fail(EINVAL);
    }
    case VIDIOC_G_FMT:
        static_cast<v4l2_format*>(arg)->fmt.pix = s->fmt;
        return 0;
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT:
        // TRY_FMT is still answered while streaming; only S_FMT is refused then.
        if (s->streaming && request == VIDIOC_S_FMT) return fail(EBUSY);
        set_format(*s, static_cast<v4l2_format*>(arg), request == VIDIOC_S_FMT);
        return 0;
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        if (in->index >= n.inputs.size()) return fail(EINVAL);
        std::strncpy(reinterpret_cast<char*>(in->name), n.inputs[in->index].name.c_str(),
                     sizeof in->name - 1);
        in->type = n.inputs[in->index].type;
        in->status = n.inputs[in->index].status;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int*>(arg) = static_cast<int>(s->input);
        return 0;
    case VIDIOC_S_INPUT: {
        int i = *static_cast<int*>(arg);
        if (i < 0 || static_cast<std::size_t>(i) >= n.inputs.size()) return fail(EINVAL);
        s->input = static_cast<uint32_t>(i);
        return 0;
    }
    case VIDIOC_G_STD:
        if (!n.has_std) return fail(ENODATA);
        *static_cast<v4l2_std_id*>(arg) = s->std;
        return 0;
    case VIDIOC_S_STD: {
        if (!n.has_std) return fail(ENODATA);
        v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
        bool ok = false;
        // Accepts the id if it shares any bit with any listed standard, and stores it as given.
        for (auto st : n.standards)
            ok = ok || (st & id);
        if (!ok) return fail(EINVAL);
        s->std = id;
        return 0;
    }
    case VIDIOC_ENUMSTD: {
        auto* st = static_cast<v4l2_standard*>(arg);
        if (!n.has_std || st->index >= n.standards.size()) return fail(EINVAL);
        st->id = n.standards[st->index];
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        auto it = n.controls.find(q->id);
        if (it == n.controls.end()) return fail(EINVAL);
        q->minimum = it->second.min;
        q->maximum = it->second.max;
        q->step = it->second.step;
        q->default_value = it->second.def;
        // Only ranges and defaults are scripted; flags are always reported as zero.
        q->flags = 0;
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        auto it = n.controls.find(c->id);
        if (it == n.controls.end()) return fail(EINVAL);
        c->value = it->second.value;
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        // Writes into the node's own control map, which G_CTRL and control() read back.
        auto it = s->node.controls.find(c->id);
        if (it == s->node.controls.end()) return fail(EINVAL);
        // The range is inclusive at both ends: brightness accepts 0 and 255, but 256 gives ERANGE.
        if (c->value < it->second.min || c->value > it->second.max) return fail(ERANGE);
        it->second.value = c->value;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        // maps_ spans every node, so a buffer still mapped on any node blocks a new nonzero
        // request.
        if (!maps_.empty() && r->count) return fail(EBUSY);
        // Buffers are sized from the applied format, so the format must be set before REQBUFS for
        // sizes to match; all buffers start out not queued.
        s->buffers.assign(r->count, std::vector<uint8_t>(s->fmt.sizeimage));
        s->queued.assign(r->count, false);
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= s->buffers.size()) return fail(EINVAL);
        b->length = static_cast<uint32_t>(s->buffers[b->index].size());
        // Offsets are 0x100000 apart, and mmap divides them back into the index.
        b->m.offset = b->index * 0x100000u;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= s->buffers.size()) return fail(EINVAL);
        // Queuing before STREAMON always works, so requeue_error only hits buffers handed back
        // during streaming.
        if (s->streaming && n.requeue_error) return fail(n.requeue_error);
        s->queued[b->index] = true;
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (!s->streaming || !s->frames_on) return fail(EAGAIN);
        // Takes the lowest-index queued buffer, not the one queued first.
        for (std::size_t i = 0; i < s->queued.size(); ++i)
            if (s->queued[i]) {
                s->queued[i] = false;
                // With corrupt_every = 3, sequences 2, 5 and 8 (the third, sixth and ninth frames)
                // come back flagged and filled with 0xEE.
                const bool corrupt = n.corrupt_every && (s->sequence + 1) % n.corrupt_every == 0;
                if (corrupt)
                    std::fill(s->buffers[i].begin(), s->buffers[i].end(), 0xEE);
                else
                    fill(*s, s->buffers[i]);
                b->index = static_cast<uint32_t>(i);
                b->flags = corrupt ? V4L2_BUF_FLAG_ERROR : 0;
                // A nonzero bytes_used replaces the image size, to script short frames.
                b->bytesused = n.bytes_used ? n.bytes_used : s->fmt.sizeimage;
                b->sequence = static_cast<uint32_t>(s->sequence++);
                // The seconds field holds the sequence after incrementing, so frame n is stamped n
                // + 1 seconds.
                b->timestamp = {s->sequence, 0};
                return 0;
            }
        return fail(EAGAIN);
    }
    case VIDIOC_STREAMON:
        if (n.streamon_error) return fail(n.streamon_error);
        s->streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        // Streaming stops even when streamoff_error is returned.
        s->streaming = false;
        return n.streamoff_error ? fail(n.streamoff_error) : 0;
    default:
        return fail(ENOTTY);
    }
}

void* ScriptedV4l2::mmap(std::size_t length, int fd, off_t offset) {
    std::lock_guard lock(mutex_);
    State* s = state_of(fd);
    // Inverts QUERYBUF's offsets; the requested length must equal the buffer size exactly.
    std::size_t index = static_cast<std::size_t>(offset) / 0x100000u;
    if (!s || s->gone || index >= s->buffers.size() || s->buffers[index].size() != length) {
        // A vanished node reports ENODEV; a bad descriptor, index or length reports EINVAL.
        errno = s && s->gone ? ENODEV : EINVAL;
        return MAP_FAILED;
    }
    void* p = s->buffers[index].data();
    // Recorded by address, so munmap and mapped_buffers can tell which mappings are still live.
    maps_[p] = length;
    return p;
}

int ScriptedV4l2::munmap(void* address, std::size_t) {
    std::lock_guard lock(mutex_);
    // The length is ignored; only an address that mmap returned can be unmapped.
    return maps_.erase(address) ? 0 : fail(EINVAL);
}

int ScriptedV4l2::wait_readable(int fd, int timeout_ms) {
    bool ready;
    {
        std::lock_guard lock(mutex_);
        State* s = state_of(fd);
        if (!s || s->gone) return fail(ENODEV);
        ++s->polls;
        // Readiness depends only on streaming and frames_on, not on whether any buffer is queued.
        ready = s->streaming && s->frames_on;
    }
    // A frame every 40 ms while streaming.
    std::this_thread::sleep_for(std::chrono::milliseconds(ready ? 40 : (timeout_ms < 20 ? timeout_ms : 20)));
    return ready ? 1 : 0;
}

// Marks every node with this path. Descriptors stay open, so later calls through them fail with
// ENODEV, and open fails with ENOENT.
void ScriptedV4l2::vanish(const std::string& node) {
    std::lock_guard lock(mutex_);
    for (auto& s : states_)
        if (s.node.path == node) s.gone = true;
}

// With frames off, DQBUF returns EAGAIN and wait_readable times out, while streaming stays on.
void ScriptedV4l2::set_frames(const std::string& node, bool on) {
    std::lock_guard lock(mutex_);
    for (auto& s : states_)
        if (s.node.path == node) s.frames_on = on;
}

// Counts descriptors still open, so a test can check that the source closes what it opens.
int ScriptedV4l2::open_fds() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(fds_.size());
}

int ScriptedV4l2::mapped_buffers() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(maps_.size());
}

uint32_t ScriptedV4l2::current_input(const std::string& node) const {
    std::lock_guard lock(mutex_);
    return find(node)->input;
}

v4l2_std_id ScriptedV4l2::current_std(const std::string& node) const {
    std::lock_guard lock(mutex_);
    return find(node)->std;
}

int32_t ScriptedV4l2::control(const std::string& node, uint32_t id) const {
    std::lock_guard lock(mutex_);
    return find(node)->node.controls.at(id).value;
}

// sequence counts every frame dequeued, corrupt ones included.
long ScriptedV4l2::frames(const std::string& node) const {
    std::lock_guard lock(mutex_);
    return find(node)->sequence;
}

long ScriptedV4l2::polls(const std::string& node) const {
    std::lock_guard lock(mutex_);
    return find(node)->polls;
}

} // namespace tvx::dshow::testing
