#pragma once
// The library's side of the compression manager: messages with the codec's faults caught, the
// driver file check of the catalogue, and the process-wide catalogue itself.

#include "platform/vfw/icm.h"
#include "video/tarray.h"
#include "video/variant.h"

#include <string>

namespace kolbrin {

// ICSendMessage; ICERR_INTERNAL when the codec raises a fault.
LRESULT codec_message(HIC codec, UINT message, const void* first = nullptr, const void* second = nullptr);
// ICGetInfo of the whole ICINFO; false when it fails or the codec raises a fault.
bool codec_info(HIC codec, ICINFO& info);
// Whether the file named in the ICINFO's szDriver exists.
bool driver_file_exists(const ICINFO& info);
// The description in the library's narrow code page.
std::string codec_description(const ICINFO& info);

// The catalogue, once per process: the system codec number and the description of each listed codec,
// in the same order.
struct videocodecs_t {
    TArray<int> codecNumbers;
    TArray<AnsiString> codecNames;
    bool codecListBuilt = false;
};
videocodecs_t& videocodecs();

} // namespace kolbrin
