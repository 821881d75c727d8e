#pragma once
// Code page 1251 at the edge of the layer: texts for drawing and paths for the file system.

#include <string>
#include <string_view>

class QString;

namespace vcl {

QString from_cp1251(std::string_view text);
// "\" separators become "/", the name becomes UTF-8.
std::string native_path(std::string_view path);

} // namespace vcl
