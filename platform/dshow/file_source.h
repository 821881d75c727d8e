#pragma once
// The source filter of file playback: an AVI file's first video stream, decoded by the compression
// manager's codecs (ICDecompress) into 24-bit bottom-up RGB frames, delivered on its one output pin
// at the file's own frame rate while the graph runs. Pausing or stopping holds the place; running
// again goes on from there. A frame that has fallen behind the file's clock (a loaded machine) is
// skipped, never the last one, so that the picture keeps the file's time; empty slots repeat the
// frame before them. At the end of the stream the last frame was the last delivery. Time is the
// tick clock's (GetTickCount64), so that its test seams move playback too.
//
// A frame that gives no picture is skipped; the first one is reported at once ("file source"), and
// how many of the frames played failed when the stream ends or the source goes.

#include "platform/dshow/filter_interfaces.h"

#include <string>

namespace tvx::dshow {

// A new source filter on the file, with one reference for the caller. Fails with
// E_INVALIDARG (a name with a character outside code page 1251, the program's names),
// VFW_E_NOT_FOUND_FILE (no such file), VFW_E_INVALID_FILE_FORMAT (not an AVI file, or a damaged
// one) or VFW_E_UNSUPPORTED_STREAM (no video stream, or one that no installed codec decodes).
HRESULT create_file_source(const std::u16string& path, IBaseFilter** filter);

} // namespace tvx::dshow
