#pragma once
// Reference-counted holders. A cell (refobject_t, dllobject_t) owns one object and counts the
// holders that refer to it; a holder (ptr_t, dllptr_t) owns one reference to a cell. The last
// reference destroys the object: with delete for refobject_t, through the library's release() for
// dllobject_t.
//
// Holders are shared between threads (the user-interface thread may empty the recorder's capture
// holder while the recorder is inside a call on the object), so counts are atomic and get() hands
// out a reference of its own: the object stays alive until that reference goes, which for
// `holder.get()->call()` is the end of the call. Holders are not copied.

#include "platform/win32/messagebox.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tvx::core {

inline constexpr const char* null_refobject_error = "error: pointer to null refobject";
inline constexpr const char* push_warning_text =
    "warning! push new object to object container but old object have references";
inline constexpr const char* push_warning_caption = "refobject_t";

struct delete_object {
    template <class T> void operator()(T* object) const { delete object; }
};

struct library_release {
    template <class T> void operator()(T* object) const { object->release(); }
};

template <class T, class Dispose> class basic_cell {
public:
    basic_cell() = default;
    basic_cell(const basic_cell&) = delete;
    basic_cell& operator=(const basic_cell&) = delete;
    ~basic_cell() { release(); }

    std::atomic<std::int32_t> count{0}; // holders and get() references that refer to the cell
    T* object = nullptr;                // owned; null when none

    // One reference less; at the last one the object is destroyed. Nothing at count 0.
    void release() { drop(); }

    // Stores a new object and sets the count to 0, after one release. When references remain after
    // that release, an ownerless warning box is shown first.
    void push(T* fresh) {
        release();
        if (count.load() != 0) MessageBoxA(nullptr, push_warning_text, push_warning_caption, MB_OK);
        object = fresh;
        count.store(0);
    }

    // One reference less; returns the count left (0 also when it was 0 already).
    std::int32_t drop() {
        std::int32_t seen = count.load();
        while (seen > 0 && !count.compare_exchange_weak(seen, seen - 1)) {
        }
        if (seen <= 0) return 0;
        if (seen == 1 && object) {
            T* gone = object;
            object = nullptr;
            Dispose{}(gone);
        }
        return seen - 1;
    }
};

// A reference taken by get(): keeps the object alive while it exists. Used as a pointer.
template <class T, class Cell> class held_ref {
public:
    explicit held_ref(Cell* referenced) : cell(referenced) {}
    held_ref(held_ref&& other) noexcept : cell(other.cell) { other.cell = nullptr; }
    held_ref(const held_ref&) = delete;
    held_ref& operator=(const held_ref&) = delete;
    held_ref& operator=(held_ref&&) = delete;
    ~held_ref() {
        if (cell && cell->drop() == 0) delete cell;
    }

    T* operator->() const { return cell->object; }
    T& operator*() const { return *cell->object; }
    operator T*() const { return cell->object; }

private:
    Cell* cell;
};

template <class T, class Cell> class basic_holder {
public:
    basic_holder() = default;
    basic_holder(const basic_holder&) = delete;
    basic_holder& operator=(const basic_holder&) = delete;
    ~basic_holder() { release(); }

    // Stores a newly made object in a fresh cell; the previous cell loses this holder's reference.
    void reset(T* object) {
        auto* fresh = new Cell;
        fresh->push(object);
        fresh->count.fetch_add(1);
        Cell* old;
        {
            std::lock_guard lock(guard);
            old = cell;
            cell = fresh;
        }
        drop(old);
    }

    // Drops this holder's reference; the holder becomes empty. Nothing when already empty.
    void release() {
        Cell* old;
        {
            std::lock_guard lock(guard);
            old = cell;
            cell = nullptr;
        }
        drop(old);
    }

    // The held object, kept alive by the returned reference. An empty holder throws the plain
    // character string null_refobject_error and changes nothing.
    held_ref<T, Cell> get() const {
        std::lock_guard lock(guard);
        if (!cell || !cell->object) throw null_refobject_error;
        cell->count.fetch_add(1);
        return held_ref<T, Cell>(cell);
    }

    // True when there is no cell or its cell holds no object.
    bool empty() const {
        std::lock_guard lock(guard);
        return !cell || !cell->object;
    }

private:
    static void drop(Cell* old) {
        if (old && old->drop() == 0) delete old;
    }

    mutable std::mutex guard;
    Cell* cell = nullptr;
};

} // namespace tvx::core

template <class T> class refobject_t : public tvx::core::basic_cell<T, tvx::core::delete_object> {};

template <class T> class ptr_t : public tvx::core::basic_holder<T, refobject_t<T>> {};

// For the library's objects: the last reference calls the object's release().
template <class T> class dllobject_t : public tvx::core::basic_cell<T, tvx::core::library_release> {};

template <class T> class dllptr_t : public tvx::core::basic_holder<T, dllobject_t<T>> {};
