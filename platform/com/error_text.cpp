/*
 * Turns an HRESULT into English text for AMGetErrorTextA. A fixed table maps known codes to
 * sentences, and any other code gets a formatted line with its hex value. The text is then cut to
 * fit the caller's buffer and ends with a zero.
 */
#include "platform/com/hresult.h"

#include <cstdio>
#include <cstring>

namespace {

// One table row: a code and its fixed sentence.
struct ErrorText {
    HRESULT code;
    const char* text;
};

// The table is searched by a linear scan, so row order does not matter. If two rows shared a code,
// the later row would win, because the loop does not stop at the first match.
constexpr ErrorText kTexts[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "The operation completed with a partial or negative result."},
    {E_NOTIMPL, "The operation is not implemented."},
    {E_NOINTERFACE, "The object does not offer the requested interface."},
    {E_POINTER, "A required pointer is missing."},
    {E_ABORT, "The operation was aborted."},
    {E_FAIL, "The operation failed."},
    {E_UNEXPECTED, "The operation was not expected at this point."},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is not valid."},
    {E_OUTOFMEMORY, "There is not enough memory or the buffer is too small."},
    {E_INVALIDARG, "An argument is not valid."},
    {CLASS_E_NOAGGREGATION, "The class cannot be created as part of an aggregate."},
    {REGDB_E_CLASSNOTREG, "The class is not registered."},
    {STG_E_INVALIDFUNCTION, "The stream operation is not valid."},
    {STG_E_READFAULT, "The stream could not be read."},
    {E_PROP_ID_UNSUPPORTED, "The device does not support this property."},
    {E_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {E_DEVICE_NOT_FOUND, "The device could not be found."},
    {VFW_E_INVALIDMEDIATYPE, "The media type is not valid."},
    {VFW_E_INVALIDSUBTYPE, "The media subtype is not valid."},
    {VFW_E_ALREADY_CONNECTED, "An attempt was made to connect a pin that is already connected."},
    {VFW_E_NO_TYPES, "The pin does not offer any media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
    {VFW_E_INVALID_DIRECTION, "Two pins of the same direction cannot be connected."},
    {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
    {VFW_E_RUNTIME_ERROR, "A run-time error occurred."},
    {VFW_E_NOT_FOUND, "The requested object was not found."},
    {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
    {VFW_E_CANNOT_RENDER, "No combination of filters could be found to render the stream."},
    {VFW_E_NOT_STOPPED, "The operation cannot be performed because the filter is not stopped."},
    {VFW_E_WRONG_STATE, "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_TYPE_NOT_ACCEPTED, "The media type of this connection is not accepted."},
    {VFW_E_TIMEOUT, "The operation timed out."},
    {VFW_E_NOT_IN_GRAPH, "The filter is not in a filter graph."},
    {VFW_E_NO_CAPTURE_HARDWARE, "The capture device is not available."},
    {VFW_E_DUPLICATE_NAME, "A filter of this name is already in the graph."},
    {VFW_E_NOT_FOUND_FILE, "The system cannot find the file specified."},
    {VFW_E_INVALID_FILE_FORMAT, "The file format is invalid."},
    {VFW_E_UNSUPPORTED_STREAM, "Cannot play back the file: the format is not supported."},
    {VFW_S_STATE_INTERMEDIATE, "The state change has not completed yet."},
    {VFW_S_DUPLICATE_NAME, "The filter was added under a changed name because its name was in use."},
};

} // namespace

// Returns the number of characters written, not counting the zero. It returns 0 and writes nothing
// when the buffer is null or maxLen is 0.
DWORD AMGetErrorTextA(HRESULT hr, LPSTR buffer, DWORD maxLen) {
    if (!buffer || maxLen == 0) return 0;
    char fallback[64];
    const char* text = nullptr;
    for (const ErrorText& e : kTexts)
        if (e.code == hr) text = e.text;
    if (!text) {
        // A code not in the table, such as 0x80070002, gives "Unknown error 0x80070002.", 25
        // characters, well inside the 64-byte fallback.
        std::snprintf(fallback, sizeof fallback, "Unknown error 0x%08X.", static_cast<unsigned>(hr));
        text = fallback;
    }
    std::size_t n = std::strlen(text);
    // With maxLen 10, a 30-character text keeps 9 characters plus the zero, and 9 is returned.
    if (n >= maxLen) n = maxLen - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}
