#pragma once
// Kernel handles: every HANDLE the layer hands out is the address of one of our own objects,
// registered here, so that CloseHandle, ReadFile and WriteFile find the object behind any kind of
// handle. A handle that was never handed out, or is already closed, fails with ERROR_INVALID_HANDLE
// instead of touching memory.
//
// Modules that add a handle kind (serial ports, ...) derive from kernel_object and register it.

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#include <memory>

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Opaque: asynchronous I/O is not offered; calls that take one refuse a non-null pointer.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Closes a handle of any kind. The object goes once no other thread is still inside a call on it.
BOOL CloseHandle(HANDLE handle);

namespace tvx::win32 {

class kernel_object {
public:
    kernel_object() = default;
    kernel_object(const kernel_object&) = delete;
    kernel_object& operator=(const kernel_object&) = delete;
    virtual ~kernel_object();

    // ReadFile / WriteFile on this handle: exactly n bytes unless the source ends or fails; *done
    // holds the bytes moved. The default refuses with ERROR_INVALID_HANDLE.
    virtual BOOL read(void* buffer, DWORD n, DWORD* done);
    virtual BOOL write(const void* buffer, DWORD n, DWORD* done);

    // CloseHandle, when no other thread holds the object: releases what the object owns and
    // reports the result. Objects still in use release it from their destructor instead.
    virtual BOOL close();
};

// Makes a handle for the object; the registry keeps it alive until CloseHandle.
HANDLE register_handle(std::shared_ptr<kernel_object> object);

// The object behind a handle, kept alive for the caller; null (and ERROR_INVALID_HANDLE) when the
// handle is unknown or not of kind T.
std::shared_ptr<kernel_object> lookup_kernel_object(HANDLE handle);

template <class T = kernel_object> std::shared_ptr<T> lookup_handle(HANDLE handle) {
    auto typed = std::dynamic_pointer_cast<T>(lookup_kernel_object(handle));
    if (!typed) SetLastError(ERROR_INVALID_HANDLE);
    return typed;
}

} // namespace tvx::win32
