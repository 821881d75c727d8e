/*
 * Converts code page 1251 text to a QString through UTF-16, and passes paths to the Windows-layer
 * helper.
 */
#include "platform/vcl/text_codec.h"

#include <QString>

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

namespace vcl {

QString from_cp1251(std::string_view text) {
    std::u16string wide = tvx::win32::cp1251_to_utf16(text);
    return QString(reinterpret_cast<const QChar*>(wide.data()), qsizetype(wide.size()));
}

std::string native_path(std::string_view path) {
    return tvx::win32::native_path(path);
}

} // namespace vcl
