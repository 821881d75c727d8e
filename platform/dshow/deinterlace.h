#pragma once
// The deinterlace filter ("Deinterlace Filter" in the legacy filter category): one input, one
// output of the same type (YUY2, YV12, RGB24, RGB32), removing the comb of interlaced fields.
// It persists its settings through IPersistStream (a 16-byte state: "DINT", version 1, method,
// field order; Load refuses anything else and keeps the settings), lists its property page
// through ISpecifyPropertyPages, and is steered through IDeinterlaceControl.

#include "platform/com/unknown.h"
#include "platform/dshow/guids.h"

inline constexpr IID IID_IDeinterlaceControl = tvx::dshow::own_guid(0x0201);

enum DeinterlaceMethod : LONG {
    Deinterlace_Weave = 0, // fields kept as they are (pass-through)
    Deinterlace_Bob = 1,   // one field's lines doubled over the other
    Deinterlace_Blend = 2, // each line averaged with the next
};

struct IDeinterlaceControl : IUnknown {
    static constexpr const IID& iid = IID_IDeinterlaceControl;
    using base_interface = IUnknown;
    virtual HRESULT get_Method(LONG* method) = 0;
    // E_INVALIDARG for a method not in DeinterlaceMethod.
    virtual HRESULT put_Method(LONG method) = 0;
    // 0: the top field (even lines) is kept by Bob, 1: the bottom field.
    virtual HRESULT get_FieldOrder(LONG* order) = 0;
    virtual HRESULT put_FieldOrder(LONG order) = 0;
};
