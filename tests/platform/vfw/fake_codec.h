#pragma once
// Codecs that tests install into the compression manager to watch what is asked of them: frames are
// stored as they come, with a state of a fixed size, a dialog, key frames, refusals, failures and
// faults on demand. Every instance's opens and closes are counted.

#include "platform/vfw/codec_driver.h"
#include "platform/win32/dib.h"

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvx::test {

struct fake_codec_script {
    bool refuse_query = false;  // ICM_COMPRESS_QUERY answers ICERR_BADFORMAT
    bool refuse_begin = false;  // ICM_COMPRESS_BEGIN answers ICERR_BADFORMAT
    bool refuse_format = false; // ICM_COMPRESS_GET_FORMAT answers ICERR_BADSIZE when asked to fill one
    bool temporal = false;      // VIDCF_TEMPORAL; frames not asked to be key frames are delta frames
    int fail_at = -1;           // this ICCompress call (0, 1, 2 ...) answers ICERR_ERROR
    int throw_at = -1;          // this ICCompress call throws
    std::vector<char> state = std::vector<char>(8, 'd');
    // Runs as the dialog (ICM_CONFIGURE without the query); may change state.
    std::function<void(std::vector<char>& state)> dialog;

    // What the codec saw.
    int opened = 0, closed = 0, query_opens = 0, compress_calls = 0;
    std::vector<std::vector<char>> states_set;
    std::vector<bool> previous_given; // per compressed frame: a previous frame came with it
    std::vector<std::vector<BYTE>> previous_frames;
    std::vector<DWORD> decompress_flags;
};

class fake_codec_driver final : public tvx::vfw::codec_driver {
public:
    explicit fake_codec_driver(std::shared_ptr<fake_codec_script> script)
        : held(std::move(script)), s(*held) {
        ++s.opened;
    }
    ~fake_codec_driver() override { ++s.closed; }

    LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) override {
        auto* in = reinterpret_cast<BITMAPINFOHEADER*>(first);
        auto* out = reinterpret_cast<BITMAPINFOHEADER*>(second);
        switch (msg) {
        case ICM_GETSTATE:
            if (first == 0) return LRESULT(s.state.size());
            if (second < s.state.size()) return 0;
            std::memcpy(reinterpret_cast<void*>(first), s.state.data(), s.state.size());
            return LRESULT(s.state.size());
        case ICM_SETSTATE: {
            const char* bytes = reinterpret_cast<const char*>(first);
            s.states_set.emplace_back(bytes, bytes + second);
            if (second != s.state.size()) return 0;
            s.state.assign(bytes, bytes + second);
            return LRESULT(second);
        }
        case ICM_CONFIGURE:
            if (second == ICMF_CONFIGURE_QUERY) return s.dialog ? ICERR_OK : ICERR_UNSUPPORTED;
            if (s.dialog) s.dialog(s.state);
            return ICERR_OK;
        case ICM_COMPRESS_QUERY:
            return s.refuse_query ? ICERR_BADFORMAT : ICERR_OK;
        case ICM_COMPRESS_BEGIN:
            return s.refuse_begin ? ICERR_BADFORMAT : ICERR_OK;
        case ICM_COMPRESS_GET_FORMAT:
        case ICM_DECOMPRESS_GET_FORMAT:
            if (out == nullptr) return sizeof(BITMAPINFOHEADER);
            if (msg == ICM_COMPRESS_GET_FORMAT && s.refuse_format) return ICERR_BADSIZE;
            *out = *in;
            out->biSizeImage = tvx::win32::dib_image_size(*in);
            return ICERR_OK;
        case ICM_COMPRESS_GET_SIZE:
            return LRESULT(tvx::win32::dib_image_size(*in));
        case ICM_COMPRESS_END:
        case ICM_DECOMPRESS_BEGIN:
        case ICM_DECOMPRESS_END:
            return ICERR_OK;
        case ICM_COMPRESS:
            return compress(*reinterpret_cast<ICCOMPRESS*>(first));
        case ICM_DECOMPRESS: {
            auto& d = *reinterpret_cast<ICDECOMPRESS*>(first);
            s.decompress_flags.push_back(d.dwFlags);
            std::memcpy(d.lpOutput, d.lpInput, tvx::win32::dib_image_size(*d.lpbiOutput));
            return ICERR_OK;
        }
        default:
            return ICERR_UNSUPPORTED;
        }
    }

private:
    LRESULT compress(const ICCOMPRESS& c) {
        const int call = s.compress_calls++;
        if (call == s.throw_at) throw std::runtime_error("codec fault");
        if (call == s.fail_at) return ICERR_ERROR;
        DWORD size = tvx::win32::dib_image_size(*c.lpbiInput);
        s.previous_given.push_back(c.lpPrev != nullptr);
        if (c.lpPrev) {
            const BYTE* prev = static_cast<const BYTE*>(c.lpPrev);
            s.previous_frames.emplace_back(prev, prev + size);
        }
        std::memcpy(c.lpOutput, c.lpInput, size);
        c.lpbiOutput->biSizeImage = size;
        bool key = !s.temporal || (c.dwFlags & ICCOMPRESS_KEYFRAME) || c.lpPrev == nullptr;
        *c.lpdwFlags = key ? AVIIF_KEYFRAME : 0;
        return ICERR_OK;
    }

    std::shared_ptr<fake_codec_script> held; // an instance may outlive the installed codec
    fake_codec_script& s;
};

struct fake_codec_class {
    DWORD flags = 0;                       // VIDCF_TEMPORAL makes delta frames
    std::string driver = "/proc/self/exe"; // the file the codec claims to be in
    bool opens_for_query = true;           // false: ICOpen refuses ICMODE_QUERY
};

// Installs a fake codec for the lifetime of the object.
class fake_codec {
public:
    fake_codec(DWORD handler, std::u16string description, fake_codec_class kind = {}) : handler(handler) {
        script.temporal = (kind.flags & VIDCF_TEMPORAL) != 0;
        tvx::vfw::codec_class c;
        c.fccHandler = handler;
        c.name = u"FAKE";
        c.description = std::move(description);
        c.driver = kind.driver;
        c.flags = kind.flags;
        const bool opens_for_query = kind.opens_for_query;
        c.open = [shared = shared, opens_for_query](UINT mode) -> std::unique_ptr<tvx::vfw::codec_driver> {
            if (mode == ICMODE_QUERY) {
                if (!opens_for_query) return nullptr;
                ++shared->query_opens;
            }
            return std::make_unique<fake_codec_driver>(shared);
        };
        tvx::vfw::install_codec(c);
    }
    ~fake_codec() { tvx::vfw::remove_codec(ICTYPE_VIDEO, handler); }
    fake_codec(const fake_codec&) = delete;
    fake_codec& operator=(const fake_codec&) = delete;

private:
    std::shared_ptr<fake_codec_script> shared = std::make_shared<fake_codec_script>();

public:
    fake_codec_script& script = *shared;
    const DWORD handler;
};

} // namespace tvx::test
