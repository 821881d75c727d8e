#include "platform/dshow/file_source.h"

#include "platform/dshow/base_filter.h"
#include "platform/dshow/media_type.h"
#include "platform/vfw/avi_frame_decoder.h"
#include "platform/vfw/avi_input.h"
#include "platform/vfw/avifile.h"
#include "platform/win32/codepage.h"
#include "platform/win32/dib.h"
#include "platform/win32/paths.h"
#include "platform/win32/report.h"
#include "platform/win32/ticks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace tvx::dshow {

namespace {

// Where decode failures are reported (the capture library keeps these lines in its log).
constexpr const char* reporter = "file source";

// The tick clock in 100-ns units, the unit of frame times.
std::uint64_t now_100ns() {
    return GetTickCount64() * 10000;
}

// The path in code page 1251, each character as it is; nothing when one has no byte there.
std::optional<std::string> exact_cp1251(const std::u16string& path) {
    std::string out;
    for (char16_t unit : path) {
        const std::optional<unsigned char> byte = win32::utf16_to_cp1251(unit);
        if (!byte) return std::nullopt;
        out += char(*byte);
    }
    return out;
}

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
    FileSource(std::string name, std::unique_ptr<vfw::avi_input> file, const vfw::avi_stream& stream,
               std::unique_ptr<vfw::frame_decoder> decoder)
        : BaseFilter(CLSID_FileSource), name_(std::move(name)), file_(std::move(file)), stream_(stream),
          decoder_(std::move(decoder)), samples_(file_->samples(stream_)),
          frame_time_(frame_time_of(*file_, stream_)) {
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
    ~FileSource() override {
        end_streaming();
        report_failures();
    }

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

    // Whether streaming goes on after waiting until the tick clock reaches due (100-ns units).
    bool wait_until(std::uint64_t due) {
        std::unique_lock lock(run_mutex_);
        for (;;) {
            if (stop_) return false;
            const std::uint64_t now = now_100ns();
            if (now >= due) return true;
            // In slices of at most 10 ms, so that a clock set forward or run faster takes effect soon.
            const auto slice =
                std::chrono::milliseconds(std::min<std::uint64_t>((due - now) / 10000 + 1, 10));
            run_changed_.wait_for(lock, slice, [&] { return stop_; });
        }
    }

    // From the place playback stands at, on the file's clock that starts with this run, counted on
    // the tick clock.
    void stream() {
        const std::uint64_t period = std::uint64_t(frame_time_);
        const std::size_t first = next_;
        const std::uint64_t begun = now_100ns();
        while (next_ < samples_.size()) {
            const std::uint64_t due = begun + period * (next_ - first);
            if (!wait_until(due)) return;
            // Behind the clock by a whole frame or more: on to the frame due now, the last one at most.
            const std::uint64_t late = now_100ns() - due;
            if (late >= period) next_ = std::min(next_ + std::size_t(late / period), samples_.size() - 1);
            const std::size_t index = next_++;
            ++played_;
            if (const BYTE* packed = decoder_->frame(*file_, stream_, samples_, index)) {
                deliver(packed, REFERENCE_TIME(index) * frame_time_);
            } else if (failures_++ == 0) {
                tvx::win32::report(reporter, "%s: frame %zu cannot be decoded", name_.c_str(), index);
            }
        }
        report_failures();
        std::unique_lock lock(run_mutex_);
        run_changed_.wait(lock, [&] { return stop_; });
    }

    // How many of the frames played failed, once they are all played (or the source goes first).
    void report_failures() {
        if (failures_ == 0 || failures_reported_) return;
        failures_reported_ = true;
        tvx::win32::report(reporter, "%s: %zu of %zu frames played could not be decoded", name_.c_str(),
                           failures_, played_);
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

    const std::string name_; // the file's name as given, for the report
    std::unique_ptr<vfw::avi_input> file_;
    const vfw::avi_stream& stream_;
    std::unique_ptr<vfw::frame_decoder> decoder_;
    const std::vector<vfw::avi_sample> samples_;
    const REFERENCE_TIME frame_time_;
    LONG width_ = 0;
    LONG height_ = 0;
    std::vector<BYTE> frame_;
    Pin* output_ = nullptr;
    std::size_t next_ = 0;     // the frame playback goes on from; the streaming thread's while it runs
    std::size_t played_ = 0;   // frames handed to the decoder, on every run so far
    std::size_t failures_ = 0; // of those, the frames that gave no picture
    bool failures_reported_ = false;
    std::thread thread_;
    std::mutex run_mutex_;
    std::condition_variable run_changed_;
    bool stop_ = false;
};

} // namespace

HRESULT create_file_source(const std::u16string& path, IBaseFilter** filter) {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    // A name the code page cannot hold whole would name another file.
    const std::optional<std::string> name = exact_cp1251(path);
    if (!name) return E_INVALIDARG;
    const std::string native = win32::native_path(*name);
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
    *filter = com::make<FileSource>(*name, std::move(file), *video, std::move(decoder));
    return S_OK;
}

} // namespace tvx::dshow
