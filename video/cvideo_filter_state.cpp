// The deinterlace filter's state file: the bytes the filter saves through its stream
// persistence, loaded back (at most the first 1000 bytes) whenever the chain inserts it.

#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"
#include "video/com_util.h"
#include "video/cvideo.h"

#include <vector>

using kolbrin::safe_release;

namespace {

constexpr std::size_t state_limit = 1000;

struct persistence {
    IStream* stream = nullptr;
    IPersistStream* persist = nullptr;
    ~persistence() {
        safe_release(persist);
        safe_release(stream);
    }
};

// A memory stream and the filter's stream persistence; false when the filter has none.
bool open_persistence(IBaseFilter* filter, persistence& p) {
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &p.stream)) || !p.stream) return false;
    filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&p.persist));
    return p.persist != nullptr;
}

void rewind(IStream* stream) {
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
}

} // namespace

bool CVIDEO::SaveFilterConfig(const char* file_name) {
    if (!pDeinterlace || !file_name) return false;
    persistence p;
    if (!open_persistence(pDeinterlace, p)) return false;
    // A state the filter could not save in full never replaces the file.
    if (FAILED(p.persist->Save(p.stream, FALSE))) return false;
    STATSTG stat{};
    if (FAILED(p.stream->Stat(&stat, STATFLAG_NONAME))) return false;
    std::vector<unsigned char> bytes(std::size_t(stat.cbSize.QuadPart));
    rewind(p.stream);
    ULONG read = 0;
    if (!bytes.empty() && FAILED(p.stream->Read(bytes.data(), ULONG(bytes.size()), &read))) return false;
    bytes.resize(read);
    // Written beside the old file and moved over it, so a failed write keeps the old state.
    return tvx::win32::replace_file(tvx::win32::native_path(file_name), bytes.data(), bytes.size());
}

bool CVIDEO::LoadFilterConfig(const char* file_name) {
    if (!pDeinterlace) return false;
    persistence p;
    if (!open_persistence(pDeinterlace, p)) return false;
    std::vector<unsigned char> bytes(state_limit);
    // A missing file, or one that is not a regular file, loads nothing.
    const long read = file_name ? tvx::win32::read_file_start(tvx::win32::native_path(file_name),
                                                              bytes.data(), bytes.size())
                                : -1;
    if (read >= 0) {
        p.stream->Write(bytes.data(), ULONG(read), nullptr);
        rewind(p.stream);
        p.persist->Load(p.stream);
    }
    return true;
}
