#pragma once
// The system device enumerator: one category of devices or filters as a list of monikers,
// each with a property bag ("FriendlyName") and the object it creates.

#include "platform/com/variant.h"
#include "platform/dshow/filter_interfaces.h"

inline constexpr IID IID_ICreateDevEnum = {
    0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr IID IID_IEnumMoniker = {0x00000102, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMoniker = {0x0000000f, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

struct IBindCtx;  // binding contexts are not used: pass null
struct IErrorLog; // error logs are not used: pass null

struct IPropertyBag : IUnknown {
    static constexpr const IID& iid = IID_IPropertyBag;
    using base_interface = IUnknown;
    // "FriendlyName" (VT_BSTR), "DevicePath" (VT_BSTR, devices only) and "CLSID" (VT_BSTR).
    // The variant is cleared first; E_INVALIDARG for an unknown name.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};

struct IMoniker : IUnknown {
    static constexpr const IID& iid = IID_IMoniker;
    using base_interface = IUnknown;
    // Creates the device's or filter's object (IBaseFilter); a device that is gone gives
    // VFW_E_NO_CAPTURE_HARDWARE or the device's error.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
    // IPropertyBag of the entry.
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
};

struct IEnumMoniker : IUnknown {
    static constexpr const IID& iid = IID_IEnumMoniker;
    using base_interface = IUnknown;
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;
};

struct ICreateDevEnum : IUnknown {
    static constexpr const IID& iid = IID_ICreateDevEnum;
    using base_interface = IUnknown;
    // The category's entries, listed when the call is made. An empty or unknown category gives
    // S_FALSE and a null enumerator. The video input category lists the V4L2 devices (by node
    // number), then the devices tests register, then the test-signal device; the legacy filter
    // category lists the platform's filters.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) = 0;
};
