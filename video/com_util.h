#pragma once
// Small helpers for the COM references the library keeps in raw fields.

#include "platform/com/unknown.h"

namespace kolbrin {

template <typename T> void safe_release(T*& p) {
    if (p) {
        T* held = p;
        p = nullptr;
        held->Release();
    }
}

// The text of a successful call or the error text of a failed one, as log details give them.
const char* result_detail(HRESULT result, char* buffer, unsigned size);

} // namespace kolbrin
