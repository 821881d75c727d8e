#include "platform/dshow/file_source.h"

#include "platform/dshow/base_filter.h"
#include "platform/dshow/media_type.h"
#include "platform/vfw/avi_frame_decoder.h"
#include "platform/vfw/avi_input.h"
#include "platform/vfw/avifile.h"
#include "platform/win32/codepage.h"
#include "platform/win32/dib.h"
#include "platform/win32/paths.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tvx::dshow {

namespace {

using steady = std::chrono::steady_clock;

// The frame time of a stream in 100-ns units: from its rate, else from the main header, else 25 a
// second.
REFERENCE_TIME frame_time_of(const vfw::avi_input& file, const vfw::avi_stream& stream) {
    const AVIStreamHeader& h = stream.header;
    if (h.dwScale != 0 && h.dwRate != 0) {
        REFERENCE_TIME t = REFERENCE_TIME(h.dwScale) * 10000000 / h.dwRate;
        if (t > 0) return t;
    }
    if (DWORD us = file.main_header().dwMicroSecPerFrame) return REFERENCE_TIME(us) * 10;
    return 400000;
}

class FileSource : public BaseFilter {
public:
    FileSource(std::unique_ptr<vfw::avi_input> file, const vfw::avi_stream& stream,
               std::unique_ptr<vfw::frame_decoder> decoder)
        : BaseFilter(CLSID_FileSource), file_(std::move(file)), stream_(stream), decoder_(std::move(decoder)),
          samples_(file_->samples(stream_)), frame_time_(frame_time_of(*file_, stream_)) {
        const auto* stored = reinterpret_cast<const BITMAPINFOHEADER*>(stream_.format.data());
        width_ = stored->biWidth;
        height_ = stored->biHeight < 0 ? -stored->biHeight : stored->biHeight;
        frame_.resize(static_cast<std::size_t>(frame_bytes(MEDIASUBTYPE_RGB24, width_, height_)));
        PinHooks out;
        out.offered = [this] {
            return std::vector<MediaType>{make_video_type(MEDIASUBTYPE_RGB24, width_, height_, frame_time_)};
        };
        output_ = add_pin(PINDIR_OUTPUT, u"Output", GUID_NULL, out);
    }
    ~FileSource() override { end_streaming(); }

protected:
    HRESULT on_state_change(FILTER_STATE from, FILTER_STATE to) override {
        if (to == State_Running) {
            {
                std::lock_guard lock(run_mutex_);
                stop_ = false;
            }
            thread_ = std::thread([this] { stream(); });
        } else if (from == State_Running) {
            end_streaming();
        }
        return S_OK;
    }

private:
    void end_streaming() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(run_mutex_);
            stop_ = true;
        }
        run_changed_.notify_all();
        thread_.join();
    }

    // Whether streaming goes on after waiting until t.
    bool wait_until(steady::time_point t) {
        std::unique_lock lock(run_mutex_);
        return !run_changed_.wait_until(lock, t, [&] { return stop_; });
    }

    // From the place playback stands at, on the file's clock that starts with this run.
    void stream() {
        const auto period = std::chrono::nanoseconds(frame_time_ * 100);
        const std::size_t first = next_;
        const steady::time_point begun = steady::now();
        while (next_ < samples_.size()) {
            const steady::time_point due = begun + period * static_cast<long>(next_ - first);
            if (!wait_until(due)) return;
            // Behind the clock by a whole frame or more: on to the frame due now, the last one at most.
            const auto late = steady::now() - due;
            if (late >= period) next_ = std::min(next_ + std::size_t(late / period), samples_.size() - 1);
            const std::size_t index = next_++;
            if (const BYTE* packed = decoder_->frame(*file_, stream_, samples_, index)) {
                deliver(packed, REFERENCE_TIME(index) * frame_time_);
            }
        }
        std::unique_lock lock(run_mutex_);
        run_changed_.wait(lock, [&] { return stop_; });
    }

    // The decoder's packed DIB as rows without padding, the layer's RGB24 frame.
    void deliver(const BYTE* packed, REFERENCE_TIME start) {
        const BYTE* pixels = packed + sizeof(BITMAPINFOHEADER);
        const std::size_t row = std::size_t(width_) * 3, stride = std::size_t(win32::dib_stride(width_, 24));
        if (row == stride) {
            std::memcpy(frame_.data(), pixels, frame_.size());
        } else {
            for (LONG y = 0; y < height_; ++y)
                std::memcpy(frame_.data() + std::size_t(y) * row, pixels + std::size_t(y) * stride, row);
        }
        output_->deliver({frame_.data(), static_cast<long>(frame_.size()), start});
    }

    std::unique_ptr<vfw::avi_input> file_;
    const vfw::avi_stream& stream_;
    std::unique_ptr<vfw::frame_decoder> decoder_;
    const std::vector<vfw::avi_sample> samples_;
    const REFERENCE_TIME frame_time_;
    LONG width_ = 0;
    LONG height_ = 0;
    std::vector<BYTE> frame_;
    Pin* output_ = nullptr;
    std::size_t next_ = 0; // the frame playback goes on from; the streaming thread's while it runs
    std::thread thread_;
    std::mutex run_mutex_;
    std::condition_variable run_changed_;
    bool stop_ = false;
};

} // namespace

HRESULT create_file_source(const std::u16string& path, IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    const std::string native = win32::native_path(win32::utf16_to_cp1251(path));
    HRESULT error = 0;
    std::unique_ptr<vfw::avi_input> file = vfw::avi_input::open(native, error);
    if (!file) {
        std::error_code ec;
        if (error != AVIERR_FILEOPEN) return VFW_E_INVALID_FILE_FORMAT;
        return std::filesystem::exists(native, ec) ? E_ACCESSDENIED : VFW_E_NOT_FOUND_FILE;
    }
    const vfw::avi_stream* video = nullptr;
    for (const vfw::avi_stream& s : file->streams())
        if (!video && s.header.fccType == streamtypeVIDEO) video = &s;
    if (!video || video->format.size() < sizeof(BITMAPINFOHEADER)) return VFW_E_UNSUPPORTED_STREAM;
    auto decoder = vfw::frame_decoder::open(video->format, video->header.fccHandler, nullptr);
    if (!decoder) return VFW_E_UNSUPPORTED_STREAM;
    *filter = com::make<FileSource>(std::move(file), *video, std::move(decoder));
    return S_OK;
}

} // namespace tvx::dshow
