/*
 * Defines the two warning hooks that the array and reference-cell headers declare. Each one shows
 * a modal message box with no owner window and returns once OK is pressed.
 */
#include "platform/win32/messagebox.h"
#include "video/refobject.h"
#include "video/tarray.h"

namespace kolbrin {

void warn_out_of_array() {
    MessageBoxA(nullptr, "AHTUNG! WARNING! OUT OF ARRAY\nProgram want get value exceed array limits",
                "Array Error", MB_OK);
}

void warn_push_with_references() {
    MessageBoxA(nullptr, "warning! push new object to object container but old object have references",
                "refobject_t", MB_OK);
}

} // namespace kolbrin
