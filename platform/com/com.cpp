/*
 * Keeps a mutex-guarded map from class identifier to factory. CoCreateInstance copies the factory
 * out under the lock and calls it after the lock is gone. CoInitialize and CoUninitialize only
 * move a per-thread depth counter.
 */
#include "platform/com/com.h"

#include <map>
#include <mutex>

namespace {

struct ClassTable {
    std::mutex mutex;
    std::map<CLSID, tvx::com::ClassFactory> classes;
};

ClassTable& class_table() {
    static ClassTable* table = new ClassTable; // outlives every static that unregisters
    return *table;
}

thread_local int apartment = 0;

} // namespace

HRESULT CoInitialize(LPVOID) {
    // The post-increment compares the old depth, so only the call that raises it from 0 gives
    // S_OK.
    return apartment++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // Calls beyond the nesting depth are ignored, so the depth never goes below zero.
    if (apartment > 0) --apartment;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    tvx::com::ClassFactory factory;
    {
        ClassTable& t = class_table();
        std::lock_guard lock(t.mutex);
        auto it = t.classes.find(clsid);
        if (it == t.classes.end()) return REGDB_E_CLASSNOTREG;
        // The copy lets the factory run outside the lock, so a factory may register classes or
        // create objects without blocking on the non-recursive mutex.
        factory = it->second;
    }
    return factory(iid, object);
}

namespace tvx::com {

void register_class(REFCLSID clsid, ClassFactory factory) {
    ClassTable& t = class_table();
    std::lock_guard lock(t.mutex);
    // operator[] replaces any existing entry for the same clsid.
    t.classes[clsid] = std::move(factory);
}

void unregister_class(REFCLSID clsid) {
    ClassTable& t = class_table();
    std::lock_guard lock(t.mutex);
    t.classes.erase(clsid);
}

int apartment_depth() {
    return apartment;
}

} // namespace tvx::com
