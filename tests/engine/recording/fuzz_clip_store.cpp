// Bytes as a clip store on disk: a folder of thumbnails (valid, damaged, cut short, folders, odd names)
// beside videos that may be missing. The scan must list exactly the clips an independent reading of the
// folder finds, newest first, and a second scan must list each of them again.
//
// Input: up to 24 entries of [flags][name length][name][content length, 2 bytes LE][content]. Flags:
// bit 0 the clip's video exists, bit 1 the thumbnail is a folder, bit 2 the extension is written ".JPG",
// bit 3 a trailer for a record made of the content's first 36 bytes follows the content, bit 4 the video
// is a folder.

#include "engine/core/crc32.h"
#include "engine/recording/cliplist.h"
#include "engine/recording/thumbnail_trailer.h"
#include "tests/fuzz_work_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder the clip store is built in.
tvx::test::fuzz_work_folder* work = nullptr;

void check(bool condition) {
    work->check(condition);
}

struct reader {
    const std::uint8_t* p;
    std::size_t left;
    bool take(std::size_t n, const std::uint8_t*& out) {
        if (n > left) return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
};

// Names from a small alphabet, so that dots, case and clashes come up often.
std::string name_of(const std::uint8_t* bytes, std::size_t n) {
    static const char alphabet[] = "abcAB01._";
    std::string name;
    for (std::size_t i = 0; i < n; ++i)
        name += alphabet[bytes[i] % (sizeof alphabet - 1)];
    return name;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void build_store(const std::uint8_t* data, std::size_t size) {
    fs::create_directories("clips/thumbnail");
    reader in{data, size};
    for (int entry = 0; entry < 24; ++entry) {
        const std::uint8_t *flags, *length, *name, *content_length, *content;
        if (!in.take(1, flags) || !in.take(1, length) || !in.take(*length % 12 + 1, name) ||
            !in.take(2, content_length))
            return;
        const std::size_t n = std::min<std::size_t>(content_length[0] | content_length[1] << 8, in.left);
        in.take(n, content);
        const std::string stem = name_of(name, *length % 12 + 1);
        if (stem == "." || stem == "..") continue;
        const fs::path thumbnail = fs::path("clips/thumbnail") / (stem + (*flags & 4 ? ".JPG" : ".jpg"));
        std::error_code ignored;
        if (*flags & 2) {
            fs::create_directory(thumbnail, ignored);
        } else if (!fs::is_directory(thumbnail)) {
            std::vector<std::uint8_t> bytes(content, content + n);
            if (*flags & 8) {
                cliprecord_t record{};
                std::memcpy(&record, content, std::min(n, sizeof record));
                BYTE trailer[tvx::recording::thumbnail_trailer_size];
                tvx::recording::make_thumbnail_trailer(record, trailer);
                bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
            }
            write_file(thumbnail, bytes);
        }
        const std::string video_stem = stem.substr(0, stem.find('.'));
        const fs::path video = fs::path("clips") / (video_stem + ".avi");
        if (*flags & 16)
            fs::create_directory(video, ignored);
        else if (*flags & 1 && !fs::is_directory(video))
            write_file(video, {});
    }
}

// What a reading of the folder with the C++ library finds: (time, name, record) of every listed clip.
using clip = std::tuple<std::uint64_t, std::string, std::vector<std::uint8_t>>;

std::vector<clip> expected_clips() {
    std::vector<clip> clips;
    for (const auto& entry : fs::directory_iterator("clips/thumbnail")) {
        std::string file = entry.path().filename().string();
        std::string lower = file;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (!lower.ends_with(".jpg") || entry.is_directory()) continue;
        const std::string name = file.substr(0, file.find('.'));
        if (!fs::is_regular_file("clips/" + name + ".avi")) continue;
        const fs::path thumbnail = "clips/thumbnail/" + name + ".jpg";
        if (!fs::is_regular_file(thumbnail)) continue;
        std::ifstream in(thumbnail, std::ios::binary);
        std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 40) continue;
        const std::uint8_t* trailer = bytes.data() + bytes.size() - 40;
        std::uint32_t stored = 0;
        for (int i = 0; i < 4; ++i)
            stored |= std::uint32_t(trailer[36 + i]) << (8 * i);
        if (crc32_t().compute(trailer, 36) != stored) continue;
        std::uint64_t time = 0;
        std::memcpy(&time, trailer, sizeof time);
        clips.emplace_back(time, name, std::vector<std::uint8_t>(trailer, trailer + 36));
    }
    return clips;
}

std::vector<clip> listed_clips(cliplist_t& list, std::size_t from, std::size_t to) {
    std::vector<clip> clips;
    for (std::size_t i = from; i < to; ++i) {
        clipname_t& c = list.at(i);
        const auto* record = reinterpret_cast<const std::uint8_t*>(&c.record);
        const std::uint64_t time =
            std::uint64_t(c.record.time.dwHighDateTime) << 32 | c.record.time.dwLowDateTime;
        clips.emplace_back(time, c.name.c_str(), std::vector<std::uint8_t>(record, record + 36));
        check(c.cd_mark == 0);
    }
    return clips;
}

bool newest_first(const std::vector<clip>& clips) {
    return std::is_sorted(clips.begin(), clips.end(),
                          [](const clip& a, const clip& b) { return std::get<0>(a) > std::get<0>(b); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static tvx::test::fuzz_work_folder folder("tarvex-fuzz-clip-store");
    work = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    work->enter();
    std::error_code ignored;
    fs::remove_all("clips", ignored);
    build_store(data, size);

    cliplist_t list;
    list.scan();
    std::vector<clip> listed = listed_clips(list, 0, list.count());
    check(newest_first(listed));
    std::vector<clip> expected = expected_clips();
    std::sort(expected.begin(), expected.end());
    std::vector<clip> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    check(sorted == expected);

    // A second scan lists every clip again, each behind the clips that are not older than it.
    list.scan();
    check(list.count() == 2 * listed.size());
    std::vector<clip> both = listed_clips(list, 0, list.count());
    check(newest_first(both));
    work->leave();
    return 0;
}
