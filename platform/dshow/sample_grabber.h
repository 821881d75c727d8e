#pragma once
// The sample grabber's interface: a pass-through filter that can keep a copy of the newest
// sample for the caller.

#include "platform/dshow/filter_interfaces.h"

#include <functional>

inline constexpr IID IID_ISampleGrabber = {
    0x6B652FFF, 0x11FE, 0x4fce, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};

struct ISampleGrabber : IUnknown {
    static constexpr const IID& iid = IID_ISampleGrabber;
    using base_interface = IUnknown;
    // With one-shot on, the grabber passes one sample and then refuses further ones until
    // the graph is stopped.
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    // The type (possibly partial, null for any) the input accepts from the next connection.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
    // A copy of the input connection's type (free with FreeMediaType); VFW_E_NOT_CONNECTED.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) = 0;
    // Keep a copy of each sample; switching it off drops the kept one.
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // buffer null: *size becomes the kept sample's size (S_OK) or 0 with VFW_E_WRONG_STATE when
    // none is kept. buffer given: *size is its capacity in bytes; a smaller capacity gives
    // E_OUTOFMEMORY; otherwise the whole sample is copied, consistently against the streaming
    // thread, and *size becomes its size.
    virtual HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) = 0;
    // Hands the kept sample to read in place when it holds exactly size bytes, so that a caller
    // converting it needs no copy first. The streaming thread waits meanwhile: read must be short
    // and must not call the graph. S_FALSE for a sample of another size and VFW_E_WRONG_STATE when
    // none is kept; read is not called then.
    virtual HRESULT ReadCurrentBuffer(LONG size, const std::function<void(const BYTE*)>& read) = 0;
};
