#pragma once
// The library's reference-counted cell and holder. A holder owns one reference to its cell;
// the last release deletes the held object. reset() always gives the holder a fresh cell.
// get() on an empty holder throws the plain string "error: pointer to null refobject".

#include <cstdint>

namespace kolbrin {

// Warns that an object is pushed into a cell that still has references.
void warn_push_with_references();

inline constexpr const char* null_refobject_error = "error: pointer to null refobject";

template <typename T> class refobject_t {
public:
    refobject_t() = default;
    refobject_t(const refobject_t&) = delete;
    refobject_t& operator=(const refobject_t&) = delete;
    ~refobject_t() { release(); }

    void release() {
        if (count == 0) return;
        if (--count == 0 && object) {
            delete object;
            object = nullptr;
        }
    }

    void push(T* fresh) {
        release();
        if (count != 0) warn_push_with_references();
        object = fresh;
        count = 0;
    }

    std::int32_t count = 0;
    T* object = nullptr;
};

template <typename T> class ptr_t {
public:
    ptr_t() = default;
    ptr_t(const ptr_t&) = delete;
    ptr_t& operator=(const ptr_t&) = delete;
    ~ptr_t() { release(); }

    void reset(T* fresh) {
        release();
        cell = new refobject_t<T>();
        cell->push(fresh);
        ++cell->count;
    }

    void release() {
        if (!cell) return;
        cell->release();
        if (cell->count == 0) delete cell;
        cell = nullptr;
    }

    bool empty() const { return !cell || !cell->object; }

    T* get() const {
        if (empty()) throw null_refobject_error;
        return cell->object;
    }
    T* operator->() const { return get(); }

    refobject_t<T>* cell = nullptr;
};

} // namespace kolbrin
