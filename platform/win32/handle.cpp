/*
 * Keeps a registry of kernel objects keyed by their own address, so a HANDLE is simply that
 * address. Lookups hand out a shared_ptr copy under the table's mutex, so an object stays alive
 * while any caller still uses it. CloseHandle removes the entry first and calls the object's
 * close() only if no copy remains.
 */
#include "platform/win32/handle.h"

#include <mutex>
#include <unordered_map>

namespace tvx::win32 {
namespace {

struct handle_table {
    std::mutex guard;
    std::unordered_map<HANDLE, std::shared_ptr<kernel_object>> objects;
};

// Never destroyed: handles may still be closed by static destructors at exit.
handle_table& table() {
    static auto* instance = new handle_table;
    return *instance;
}

} // namespace

kernel_object::~kernel_object() = default;

// Handle kinds that cannot be read or written inherit these defaults, which report zero bytes
// moved.
BOOL kernel_object::read(void*, DWORD, DWORD* done) {
    if (done) *done = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL kernel_object::write(const void*, DWORD, DWORD* done) {
    if (done) *done = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL kernel_object::close() {
    return TRUE;
}

// Registering the same object again overwrites its entry and returns the same handle.
HANDLE register_handle(std::shared_ptr<kernel_object> object) {
    HANDLE handle = object.get();
    auto& t = table();
    std::lock_guard lock(t.guard);
    t.objects[handle] = std::move(object);
    return handle;
}

std::shared_ptr<kernel_object> lookup_kernel_object(HANDLE handle) {
    auto& t = table();
    std::lock_guard lock(t.guard);
    auto found = t.objects.find(handle);
    if (found == t.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

} // namespace tvx::win32

BOOL CloseHandle(HANDLE handle) {
    using namespace tvx::win32;
    std::shared_ptr<kernel_object> object;
    {
        auto& t = table();
        std::lock_guard lock(t.guard);
        auto found = t.objects.find(handle);
        if (found == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The entry is moved out and erased while the lock is held, so no new lookup can find the
        // object once CloseHandle has started.
        object = std::move(found->second);
        t.objects.erase(found);
    }
    // Another thread still inside a call keeps the object; its destructor then releases it.
    if (object.use_count() == 1) return object->close();
    return TRUE;
}
