/*
 * Receives pictures and window changes from the capture layer on any thread, stores them per
 * owning window handle under a mutex, and queues at most one update per owner to the window
 * thread. There, update places a VideoPane over the owner control's client widget, hands it the
 * newest picture and asks it to repaint. An owner whose control is gone loses its entry. Pictures
 * that arrive faster than the window thread drains its queue overwrite one another, so only the
 * newest is drawn.
 */
#include "platform/vcl_hooks/video_window.h"

#include "platform/dshow/video_host.h"
#include "platform/vcl/queued_task.h"
#include "platform/vcl/widget_bridge.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vcl {

namespace {

// Shows one video window's newest picture; mouse input passes through to the control under it.
class VideoPane : public QWidget {
public:
    // WA_OpaquePaintEvent skips clearing the background, since paintEvent covers the whole rect,
    // with black before the first picture.
    explicit VideoPane(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QImage picture;

protected:
    // Drawing into rect() scales the picture to the pane's size without keeping its aspect ratio.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (picture.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(rect(), picture);
    }
};

// Created through make_shared, so weak_from_this yields a live pointer for the queued updates.
class WindowVideoHost : public tvx::dshow::VideoHost, public std::enable_shared_from_this<WindowVideoHost> {
public:
    void present(const tvx::dshow::VideoWindowState& window,
                 const tvx::dshow::VideoFrameView& frame) override {
        // A picture without an owner, or with no area, is dropped before any copying.
        if (!window.owner || frame.width <= 0 || frame.height <= 0) return;
        // The copy means the frame's buffer need not outlive the call. The conversion runs before
        // the lock is taken, so other threads wait only for the map update.
        QImage copy(frame.width, frame.height, QImage::Format_RGB32);
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        for (int y = 0; y < frame.height; ++y) {
            // One pass: the fourth byte is unused in BGRX and must be opaque in the image.
            auto* d = reinterpret_cast<QRgb*>(copy.scanLine(y));
            // Rows are addressed by stride, which may exceed width * 4.
            const BYTE* s = frame.pixels + std::ptrdiff_t(y) * frame.stride;
            int x = 0;
            // Four pixels, 16 bytes, per SSE step. A width of 10 gives steps for x 0..7, and the
            // scalar loop then handles x 8 and 9.
            for (; x + 4 <= frame.width; x += 4)
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(d + x),
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4)), opaque));
            for (; x < frame.width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, s + std::ptrdiff_t(x) * 4, 4);
                d[x] = pixel | 0xFF000000u;
            }
        }
        std::lock_guard lock(mutex_);
        // operator[] creates the entry the first time an owner is seen.
        entry& e = entries_[window.owner];
        e.state = window;
        // A picture not yet drawn is replaced, so a slow window thread skips pictures rather than
        // piling them up.
        e.picture = std::move(copy);
        schedule(window.owner, e);
    }

    void window_changed(const tvx::dshow::VideoWindowState& window) override {
        if (!window.owner) return;
        std::lock_guard lock(mutex_);
        entry& e = entries_[window.owner];
        e.state = window;
        schedule(window.owner, e);
    }

private:
    struct entry {
        tvx::dshow::VideoWindowState state;
        QImage picture;
        bool pending = false;
        QPointer<VideoPane> pane;
    };

    // Called with the lock held: one update per owner waits in the window thread's queue at a time.
    void schedule(HWND owner, entry& e) {
        // An update is already queued, and it will read the newest state when it runs.
        if (e.pending) return;
        QCoreApplication* app = QCoreApplication::instance();
        // pending stays false here, so a later call can try again.
        if (!app) return;
        e.pending = true;
        std::weak_ptr<WindowVideoHost> self = weak_from_this();
        // The task captures only the handle and a weak pointer; the entry is looked up again,
        // under the lock, when it runs.
        queue_task(app, [self, owner] {
            if (auto host = self.lock()) host->update(owner);
        });
    }

    void update(HWND owner) {
        // The lock is held for the whole update, so presenting threads wait while the pane is
        // placed.
        std::unique_lock lock(mutex_);
        auto it = entries_.find(owner);
        if (it == entries_.end()) return;
        entry& e = it->second;
        // Cleared first, so a picture presented after this update queues a fresh one.
        e.pending = false;
        TWinControl* control = TWinControl::FromHandle(owner);
        // A destroyed control, or one without a client widget, loses its entry; a later picture
        // for the same handle creates the entry anew.
        if (!control_alive(control) || !control->client_widget()) {
            entries_.erase(it);
            return;
        }
        // The pane is a Qt child of the client widget and is deleted with it. QPointer then reads
        // null, and the next update makes a new pane.
        if (!e.pane) e.pane = new VideoPane(control->client_widget());
        const RECT& r = e.state.position;
        // An empty or inverted position fills the whole client area. Left 10, right 330, top 20,
        // bottom 260 gives a 320 by 240 pane at (10, 20).
        const QRect area = r.right > r.left && r.bottom > r.top
                               ? QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)
                               : control->client_widget()->rect();
        e.pane->setGeometry(area);
        e.pane->picture = e.picture;
        e.pane->setVisible(e.state.visible);
        // Raised on every update, so the video stays above the owner's other children.
        e.pane->raise();
        e.pane->update();
    }

    std::mutex mutex_;
    std::map<HWND, entry> entries_;
};

} // namespace

// call_once keeps a second call from replacing the host that the capture layer already holds.
void install_video_host() {
    ensure_windows();
    static std::once_flag once;
    std::call_once(once, [] { tvx::dshow::set_video_host(std::make_shared<WindowVideoHost>()); });
}

} // namespace vcl
