/*
 * Maps the save dialog's chosen name and filter index to a file name and format, where the
 * lowercased extension alone decides whether it is JPEG.
 */
#include "preview/save_target.h"

#include "platform/vcl/sysutils.h"

namespace {

constexpr int bitmap_filter = 1;
constexpr int jpeg_filter = 2;

bool is_jpeg_extension(const std::string& ext) {
    return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif";
}

} // namespace

save_target save_target_for(const std::string& chosen, int filter_index) {
    std::string name = chosen;
    std::string ext = LowerCase(ExtractFileExt(name));
    // Filter 2 turns "shot" into "shot.jpg" with jpeg true, and any filter other than 1 or 2
    // leaves ext empty, so jpeg is false.
    if (ext.empty()) {
        if (filter_index == bitmap_filter) ext = ".bmp";
        if (filter_index == jpeg_filter) ext = ".jpg";
        name = ChangeFileExt(name, ext);
    }
    return {name, is_jpeg_extension(ext)};
}
