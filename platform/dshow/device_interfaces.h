#pragma once
// The controls of an analog capture device: its crossbar, the capture pin's stream
// configuration, the video decoder (standard, sync) and the picture properties.

#include "platform/dshow/filter_interfaces.h"

inline constexpr IID IID_IAMCrossbar = {
    0xC6E13380, 0x30AC, 0x11d0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IAMStreamConfig = {
    0xC6E13340, 0x30AC, 0x11d0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IAMAnalogVideoDecoder = {
    0xC6E13350, 0x30AC, 0x11d0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IAMVideoProcAmp = {
    0xC6E13360, 0x30AC, 0x11d0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};

enum PhysicalConnectorType : LONG {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_RGB = 4,
    PhysConn_Video_YRYBY = 5,
    PhysConn_Video_SerialDigital = 6,
    PhysConn_Video_ParallelDigital = 7,
    PhysConn_Video_SCSI = 8,
    PhysConn_Video_AUX = 9,
    PhysConn_Video_1394 = 10,
    PhysConn_Video_USB = 11,
    PhysConn_Video_VideoDecoder = 12,
    PhysConn_Video_VideoEncoder = 13,
    PhysConn_Video_SCART = 14,
    PhysConn_Video_Black = 15,
    PhysConn_Audio_Tuner = 0x1000,
    PhysConn_Audio_Line = 0x1001,
    PhysConn_Audio_Mic = 0x1002,
    PhysConn_Audio_AESDigital = 0x1003,
    PhysConn_Audio_SPDIFDigital = 0x1004,
    PhysConn_Audio_SCSI = 0x1005,
    PhysConn_Audio_AUX = 0x1006,
    PhysConn_Audio_1394 = 0x1007,
    PhysConn_Audio_USB = 0x1008,
    PhysConn_Audio_AudioDecoder = 0x1009,
};

enum AnalogVideoStandard : LONG {
    AnalogVideo_None = 0,
    AnalogVideo_NTSC_M = 0x1,
    AnalogVideo_NTSC_M_J = 0x2,
    AnalogVideo_NTSC_433 = 0x4,
    AnalogVideo_PAL_B = 0x10,
    AnalogVideo_PAL_D = 0x20,
    AnalogVideo_PAL_G = 0x40,
    AnalogVideo_PAL_H = 0x80,
    AnalogVideo_PAL_I = 0x100,
    AnalogVideo_PAL_M = 0x200,
    AnalogVideo_PAL_N = 0x400,
    AnalogVideo_PAL_60 = 0x800,
    AnalogVideo_SECAM_B = 0x1000,
    AnalogVideo_SECAM_D = 0x2000,
    AnalogVideo_SECAM_G = 0x4000,
    AnalogVideo_SECAM_H = 0x8000,
    AnalogVideo_SECAM_K = 0x10000,
    AnalogVideo_SECAM_K1 = 0x20000,
    AnalogVideo_SECAM_L = 0x40000,
    AnalogVideo_SECAM_L1 = 0x80000,
    AnalogVideo_PAL_N_COMBO = 0x100000,
};

enum VideoProcAmpProperty : LONG {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
};
enum VideoProcAmpFlags : LONG { VideoProcAmp_Flags_Auto = 1, VideoProcAmp_Flags_Manual = 2 };

struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid; // format type
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

struct IAMCrossbar : IUnknown {
    static constexpr const IID& iid = IID_IAMCrossbar;
    using base_interface = IUnknown;
    virtual HRESULT get_PinCounts(LONG* outputs, LONG* inputs) = 0;
    // S_OK when the input can be routed to the output, S_FALSE when not.
    virtual HRESULT CanRoute(LONG output, LONG input) = 0;
    // Routes input to output (input -1 disconnects it); E_INVALIDARG for a pin out of range or
    // an input of the other medium (video to audio).
    virtual HRESULT Route(LONG output, LONG input) = 0;
    // The input routed to output, -1 for none.
    virtual HRESULT get_IsRoutedTo(LONG output, LONG* input) = 0;
    // The pin's connector type and its related pin on the same side (-1 for none).
    virtual HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) = 0;
};

struct IAMStreamConfig : IUnknown {
    static constexpr const IID& iid = IID_IAMStreamConfig;
    using base_interface = IUnknown;
    // Sets the pin's format; the filter must be stopped and the pin unconnected. A format that
    // no capability covers, or one whose block is not a VIDEOINFOHEADER, gives
    // VFW_E_INVALIDMEDIATYPE and leaves the format as it was. The platform recomputes the
    // sample and image sizes itself.
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* mt) = 0;
    // The current format, for DeleteMediaType.
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
    // The capability count and sizeof(VIDEO_STREAM_CONFIG_CAPS).
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    // The index-th capability: a media type for DeleteMediaType (at the capability's largest
    // size) and its VIDEO_STREAM_CONFIG_CAPS into caps. S_FALSE past the end.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) = 0;
};

struct IAMAnalogVideoDecoder : IUnknown {
    static constexpr const IID& iid = IID_IAMAnalogVideoDecoder;
    using base_interface = IUnknown;
    // The AnalogVideoStandard bits the decoder supports.
    virtual HRESULT get_AvailableTVFormats(LONG* formats) = 0;
    // One standard; E_INVALIDARG for an unsupported one.
    virtual HRESULT put_TVFormat(LONG format) = 0;
    virtual HRESULT get_TVFormat(LONG* format) = 0;
    // 1 while the decoder is locked to a signal, else 0.
    virtual HRESULT get_HorizontalLocked(LONG* locked) = 0;
    virtual HRESULT put_VCRHorizontalLocking(LONG vcrMode) = 0;
    virtual HRESULT get_VCRHorizontalLocking(LONG* vcrMode) = 0;
    virtual HRESULT get_NumberOfLines(LONG* lines) = 0;
};

struct IAMVideoProcAmp : IUnknown {
    static constexpr const IID& iid = IID_IAMVideoProcAmp;
    using base_interface = IUnknown;
    // E_PROP_ID_UNSUPPORTED for a property the device does not offer (outputs untouched).
    virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                             LONG* capsFlags) = 0;
    // A value outside the range gives E_INVALIDARG. Flags Auto on a property with an automatic
    // mode switches that mode on (the value is then the device's); on a property without one
    // the value is applied as with Manual.
    virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};
