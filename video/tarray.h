#pragma once
// TArray: a growable array that owns each element through its own allocation, so a pointer
// handed out by at() stays valid when the array grows. Out-of-range access warns through a
// message box (caption "Array Error") and yields null.

#include <cstdint>

namespace kolbrin {

// Shows the out-of-range warning; shared by every instance.
void warn_out_of_array();

template <typename T> class TArray {
public:
    TArray() = default;
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    ~TArray() {
        ready = false;
        clear();
    }

    // Appends a default element and returns its index.
    std::int32_t add() {
        if (spare == 0) {
            T** grown = new T*[count + step];
            for (std::int32_t i = 0; i < count; ++i)
                grown[i] = items[i];
            delete[] items;
            items = grown;
            spare = step;
        }
        --spare;
        items[count] = new T();
        return count++;
    }

    // Appends a default element, then assigns the value to it.
    template <typename V> std::int32_t add(const V& value) {
        std::int32_t index = add();
        *items[index] = value;
        return index;
    }

    // The element, or null (after the warning unless quiet) outside 0..count-1.
    T* at(std::int32_t index) {
        if (index >= 0 && index < count) return items[index];
        if (!quiet) warn_out_of_array();
        return nullptr;
    }

    // Destroys every element in index order and frees the room; ready is kept.
    void clear() {
        for (std::int32_t i = 0; i < count; ++i)
            delete items[i];
        delete[] items;
        items = nullptr;
        count = 0;
        spare = 0;
    }

    std::int32_t size() const { return count; }
    std::int32_t room() const { return count + spare; }

    T** items = nullptr;
    std::int32_t count = 0;
    std::int32_t spare = 0;
    std::int32_t step = 10;
    bool ready = false;
    bool quiet = false;
};

} // namespace kolbrin
