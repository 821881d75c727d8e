#pragma once
// The settings dialog of the built-in codecs. The window layer installs the real one; until a dialog is
// installed the codecs answer that they have none.

#include <functional>
#include <string>

#include "platform/win32/types.h"

namespace tvx::vfw {

// Shows a modal dialog for a codec whose one setting is its quality (1..100), titled with the codec's
// description and starting at quality; true when the user confirmed, with the chosen value in quality.
using quality_dialog = std::function<bool(HWND owner, const std::u16string& description, int& quality)>;

// Installs the dialog (an empty function removes it).
void set_quality_dialog(quality_dialog dialog);
// The installed dialog, empty when there is none.
quality_dialog current_quality_dialog();

} // namespace tvx::vfw
