#pragma once
// How a codec plugs into the compression manager: a class entry (codes, names, flags) and one driver
// object per open instance that answers the ICM_* messages. The built-in codecs are installed this way;
// tests install their own to stand in for a codec that misbehaves.

#include <functional>
#include <memory>
#include <string>

#include "platform/vfw/icm.h"

namespace tvx::vfw {

// One open codec instance.
class codec_driver {
public:
    virtual ~codec_driver() = default;
    // Answers one message as the compression manager forwards it (see icm.h for the arguments).
    virtual LRESULT message(UINT msg, DWORD_PTR first, DWORD_PTR second) = 0;
};

struct codec_class {
    DWORD fccType = ICTYPE_VIDEO;
    DWORD fccHandler = 0;
    DWORD flags = 0; // VIDCF_*
    std::u16string name;
    std::u16string description;
    // The file that holds the codec (ICINFO szDriver); empty for the library of the built-in codecs.
    std::string driver;
    // Makes a driver for an open in the given ICMODE_*; null refuses that mode.
    std::function<std::unique_ptr<codec_driver>(UINT mode)> open;
};

// Adds a codec after those already installed; false when one with the same codes is installed.
bool install_codec(codec_class codec);
// Removes the codec with these codes (open instances stay usable); false when none was installed.
bool remove_codec(DWORD fccType, DWORD fccHandler);

// Absolute path of the library file that holds the built-in codecs (their ICINFO szDriver).
std::string codec_library_path();

} // namespace tvx::vfw
