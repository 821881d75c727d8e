#pragma once
// The COM runtime the system uses: apartment start and end, object creation by class, and the
// table of classes that the platform layers register. Includes every COM header.

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/object.h"
#include "platform/com/property_frame.h"
#include "platform/com/stream.h"
#include "platform/com/task_memory.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <functional>

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// Counted per thread: S_OK for the first call on a thread, S_FALSE for nested ones. Objects do
// not depend on it; it is kept for the callers' bookkeeping.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// A new object of a registered class, asked for iid. REGDB_E_CLASSNOTREG for an unknown
// class, CLASS_E_NOAGGREGATION when outer is given, E_POINTER without object.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);

namespace tvx::com {

// Makes a new object and answers iid on it (the factory owns the reference it created).
using ClassFactory = std::function<HRESULT(REFIID iid, void** object)>;

// Adds or replaces the class; safe from static initialisation of any layer.
void register_class(REFCLSID clsid, ClassFactory factory);
void unregister_class(REFCLSID clsid);

// Nesting depth of CoInitialize on the calling thread.
int apartment_depth();

} // namespace tvx::com
