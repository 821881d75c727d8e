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

} // namespace kolbrin
