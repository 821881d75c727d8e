#pragma once
// IUnknown and the way interfaces name themselves: each interface carries its identifier as
// `iid` and its parent interface as `base_interface`, so that one QueryInterface can answer
// an interface and everything it derives from.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
    static constexpr const IID& iid = IID_IUnknown;

    // Answers iid with an added reference, or E_NOINTERFACE and a null *object.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    // Both return the count after the change, exactly; the last Release destroys the object.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
