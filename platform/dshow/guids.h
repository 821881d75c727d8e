/*
 * Defines the GUIDs by which the platform compares media types, classes, categories and search
 * directions; every test is by whole value. The four-character subtypes are made by
 * fourcc_subtype, and subtype_fourcc reverses it. own_guid makes the platform's own class and
 * property-page identifiers. Because comparisons use every field, changing any byte here changes
 * which types and filters match.
 */
#pragma once
// Identifiers of the capture platform: device categories, classes, pin categories, search
// directions, media types, subtypes and format types. A subtype of the four-character family
// is that code in the first field of the base GUID, so codes and subtypes convert both ways.

#include "platform/com/guid.h"

namespace tvx::dshow {

// MAKEFOURCC packs the four characters with the first one in the low byte, and that value becomes
// the first field; all other fields are fixed.
constexpr GUID fourcc_subtype(DWORD fourcc) {
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// The four-character code of a subtype of that family, 0 for any other subtype.
constexpr DWORD subtype_fourcc(const GUID& g) {
    // Rebuilds the family GUID from the first field and compares all fields, so one differing byte
    // anywhere gives 0.
    GUID base = fourcc_subtype(g.Data1);
    // MEDIASUBTYPE_YUY2 gives back MAKEFOURCC('Y','U','Y','2'). MEDIASUBTYPE_RGB24 gives 0, since
    // its later fields are not the family's. MEDIATYPE_Video also yields a code, because it is
    // built the same way; no major type is told apart from a subtype.
    return g == base ? g.Data1 : 0;
}
// The platform's own identifiers: the family 0x7476xxxx-...-5458 ("tv" ... "TX").
constexpr GUID own_guid(DWORD n) {
    // n is ORed into the low half of the first field, so it must fit in 16 bits to leave the
    // prefix intact; own_guid(0x0006) has first field 0x74760006.
    return {0x74760000u | n, 0x5456, 0x4958, {0x4b, 0x4f, 0x4c, 0x42, 0x52, 0x49, 0x4e, 0x00}};
}

} // namespace tvx::dshow

// Device categories.
inline constexpr CLSID CLSID_VideoInputDeviceCategory = {
    0x860BB310, 0x5D01, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// One of the two device categories here; the legacy filter category is distinct from the video
// input category in its first field.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0x083863F1, 0x70DE, 0x11d0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

// Classes CoCreateInstance makes.
inline constexpr CLSID CLSID_SystemDeviceEnum = {
    0x62BE5D10, 0x60EB, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// The class CoCreateInstance maps to create_filter_graph.
inline constexpr CLSID CLSID_FilterGraph = {
    0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// Shares its trailing fields with CLSID_SmartTee but not its first three, so the two never compare
// equal.
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = {
    0xBF87B6E1, 0x8C27, 0x11d0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
// The sample grabber and null renderer classes below differ only in their first field.
inline constexpr CLSID CLSID_SmartTee = {
    0xcc58e280, 0x8aa1, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
inline constexpr CLSID CLSID_SampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr CLSID CLSID_NullRenderer = {
    0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr CLSID CLSID_OverlayMixer = {
    0xcd8743a1, 0x3736, 0x11d0, {0x9e, 0x69, 0x00, 0xc0, 0x4f, 0xd7, 0xc1, 0x5b}};
// is_converter compares GetClassID against this value to find converters the graph may reuse.
inline constexpr CLSID CLSID_AVIDec = {
    0xcf49d4e0, 0x1115, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// render() uses the name "Video Renderer" rather than this class ID when it creates one.
inline constexpr CLSID CLSID_VideoRenderer = {
    0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
// The platform's filters take 0x00xx numbers and its property pages 0x01xx, so the two ranges
// never collide.
inline constexpr CLSID CLSID_DeinterlaceFilter = tvx::dshow::own_guid(0x0001);
inline constexpr CLSID CLSID_TestSignalSource = tvx::dshow::own_guid(0x0002);
inline constexpr CLSID CLSID_TestSignalCrossbar = tvx::dshow::own_guid(0x0003);
inline constexpr CLSID CLSID_V4l2Source = tvx::dshow::own_guid(0x0004);
inline constexpr CLSID CLSID_V4l2Crossbar = tvx::dshow::own_guid(0x0005);
// The class of the filter that create_file_source makes.
inline constexpr CLSID CLSID_FileSource = tvx::dshow::own_guid(0x0006);
// Property pages the platform's filters list.
inline constexpr CLSID CLSID_DeinterlacePropertyPage = tvx::dshow::own_guid(0x0101);
// Each page number differs from the others only in the low byte of the first field.
inline constexpr CLSID CLSID_VideoProcAmpPropertyPage = tvx::dshow::own_guid(0x0102);
inline constexpr CLSID CLSID_VideoDecoderPropertyPage = tvx::dshow::own_guid(0x0103);
inline constexpr CLSID CLSID_VideoStreamConfigPropertyPage = tvx::dshow::own_guid(0x0104);

// Search directions of ICaptureGraphBuilder2::FindInterface.
inline constexpr GUID LOOK_UPSTREAM_ONLY = {
    0xac798be0, 0x98e3, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
// The two search directions differ only in the last digit of the first field, so both must be
// compared whole.
inline constexpr GUID LOOK_DOWNSTREAM_ONLY = {
    0xac798be1, 0x98e3, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};

// Pin categories, read through IKsPropertySet (AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY).
inline constexpr GUID AMPROPSETID_Pin = {
    0x9b00f101, 0x1567, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
// These categories come back from IKsPropertySet::Get with AMPROPSETID_Pin and
// AMPROPERTY_PIN_CATEGORY. They share every field but the first, which runs consecutively through
// the list.
inline constexpr GUID PIN_CATEGORY_CAPTURE = {
    0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_PREVIEW = {
    0xfb6c4282, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_ANALOGVIDEOIN = {
    0xfb6c4283, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
// VBI and VIDEOPORT_VBI are separate values, and a pin reports only one of them.
inline constexpr GUID PIN_CATEGORY_VBI = {
    0xfb6c4284, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_VIDEOPORT = {
    0xfb6c4285, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_NABTS = {
    0xfb6c4286, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_EDS = {
    0xfb6c4287, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
// Teletext, closed captions and the other data categories below are told apart by the first field
// alone.
inline constexpr GUID PIN_CATEGORY_TELETEXT = {
    0xfb6c4288, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_CC = {
    0xfb6c4289, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_STILL = {
    0xfb6c428a, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_TIMECODE = {
    0xfb6c428b, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
// The last of the consecutive run that starts with PIN_CATEGORY_CAPTURE.
inline constexpr GUID PIN_CATEGORY_VIDEOPORT_VBI = {
    0xfb6c428c, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
// The property IDs passed as id to IKsPropertySet::Get and Set along with AMPROPSETID_Pin.
enum : DWORD { AMPROPERTY_PIN_CATEGORY = 0, AMPROPERTY_PIN_MEDIUM = 1 };

// Major types and format types.
inline constexpr GUID MEDIATYPE_Video = tvx::dshow::fourcc_subtype(MAKEFOURCC('v', 'i', 'd', 's'));
// Built like a four-character subtype, so subtype_fourcc returns a nonzero code for it as well.
inline constexpr GUID MEDIATYPE_Audio = tvx::dshow::fourcc_subtype(MAKEFOURCC('a', 'u', 'd', 's'));
// Analog video shares its later fields with FORMAT_AnalogVideo and differs only in the first, so a
// major type and a format type can't be swapped by accident.
inline constexpr GUID MEDIATYPE_AnalogVideo = {
    0x0482dde1, 0x7817, 0x11cf, {0x8a, 0x03, 0x00, 0xaa, 0x00, 0x6e, 0xcb, 0x65}};
// Not of the four-character family, so subtype_fourcc gives 0.
inline constexpr GUID MEDIATYPE_Stream = {
    0xe436eb83, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The format types below sit alongside media types but name the layout of a type's format block.
inline constexpr GUID FORMAT_None = {
    0x0F6417D6, 0xc318, 0x11d0, {0xa4, 0x3f, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
// Separate from FORMAT_VideoInfo2, and a type carries exactly one of the two.
inline constexpr GUID FORMAT_VideoInfo = {
    0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
// Its first field mixes letter cases, which doesn't change the value, since these are hex digits.
inline constexpr GUID FORMAT_VideoInfo2 = {
    0xf72a76A0, 0xeb0a, 0x11d0, {0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
// Shares its trailing fields with MEDIATYPE_AnalogVideo.
inline constexpr GUID FORMAT_AnalogVideo = {
    0x0482dde0, 0x7817, 0x11cf, {0x8a, 0x03, 0x00, 0xaa, 0x00, 0x6e, 0xcb, 0x65}};

// Video subtypes: the four-character family ...
inline constexpr GUID MEDIASUBTYPE_YVU9 = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', 'V', 'U', '9'));
// Each subtype in this run is only its code placed in the family base, so subtype_fourcc gives
// each code back exactly.
inline constexpr GUID MEDIASUBTYPE_Y411 = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', '4', '1', '1'));
inline constexpr GUID MEDIASUBTYPE_Y41P = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', '4', '1', 'P'));
inline constexpr GUID MEDIASUBTYPE_YUY2 = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_YVYU = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', 'V', 'Y', 'U'));
// Packed YUV codes such as UYVY and YUY2 differ only in byte order inside the code, and so only in
// the first field.
inline constexpr GUID MEDIASUBTYPE_UYVY = tvx::dshow::fourcc_subtype(MAKEFOURCC('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_Y211 = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', '2', '1', '1'));
inline constexpr GUID MEDIASUBTYPE_YV12 = tvx::dshow::fourcc_subtype(MAKEFOURCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_CLJR = tvx::dshow::fourcc_subtype(MAKEFOURCC('C', 'L', 'J', 'R'));
inline constexpr GUID MEDIASUBTYPE_IF09 = tvx::dshow::fourcc_subtype(MAKEFOURCC('I', 'F', '0', '9'));
inline constexpr GUID MEDIASUBTYPE_CPLA = tvx::dshow::fourcc_subtype(MAKEFOURCC('C', 'P', 'L', 'A'));
// Its code differs from MEDIASUBTYPE_TVMJ and MEDIASUBTYPE_IJPG, so each is a separate subtype
// even where the pictures may be alike.
inline constexpr GUID MEDIASUBTYPE_MJPG = tvx::dshow::fourcc_subtype(MAKEFOURCC('M', 'J', 'P', 'G'));
inline constexpr GUID MEDIASUBTYPE_TVMJ = tvx::dshow::fourcc_subtype(MAKEFOURCC('T', 'V', 'M', 'J'));
inline constexpr GUID MEDIASUBTYPE_WAKE = tvx::dshow::fourcc_subtype(MAKEFOURCC('W', 'A', 'K', 'E'));
inline constexpr GUID MEDIASUBTYPE_CFCC = tvx::dshow::fourcc_subtype(MAKEFOURCC('C', 'F', 'C', 'C'));
inline constexpr GUID MEDIASUBTYPE_IJPG = tvx::dshow::fourcc_subtype(MAKEFOURCC('I', 'J', 'P', 'G'));
// MAKEFOURCC keeps letter case, so 'Plum' and 'PLUM' give different GUIDs.
inline constexpr GUID MEDIASUBTYPE_Plum = tvx::dshow::fourcc_subtype(MAKEFOURCC('P', 'l', 'u', 'm'));
// The three DV codes are lowercase, and an uppercase code would not match them.
inline constexpr GUID MEDIASUBTYPE_dvsd = tvx::dshow::fourcc_subtype(MAKEFOURCC('d', 'v', 's', 'd'));
inline constexpr GUID MEDIASUBTYPE_dvhd = tvx::dshow::fourcc_subtype(MAKEFOURCC('d', 'v', 'h', 'd'));
inline constexpr GUID MEDIASUBTYPE_dvsl = tvx::dshow::fourcc_subtype(MAKEFOURCC('d', 'v', 's', 'l'));
// ... and the uncompressed RGB, overlay, QuickTime, MPEG-1 and video-port subtypes.
inline constexpr GUID MEDIASUBTYPE_RGB1 = {
    0xe436eb78, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The RGB subtypes share all fields but the first and are outside the four-character family, so
// subtype_fourcc gives 0 for each.
inline constexpr GUID MEDIASUBTYPE_RGB4 = {
    0xe436eb79, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB8 = {
    0xe436eb7a, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB565 = {
    0xe436eb7b, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555 = {
    0xe436eb7c, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The subtype that the file source's 24-bit RGB frames would carry.
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
    0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
    0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The overlay subtype sits in the same run as the RGB subtypes, right after MEDIASUBTYPE_RGB32.
inline constexpr GUID MEDIASUBTYPE_Overlay = {
    0xe436eb7f, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG1Packet = {
    0xe436eb80, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The two MPEG-1 subtypes differ only in the last digit of the first field.
inline constexpr GUID MEDIASUBTYPE_MPEG1Payload = {
    0xe436eb81, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_QTMovie = {
    0xe436eb89, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_QTRpza = tvx::dshow::fourcc_subtype(MAKEFOURCC('r', 'p', 'z', 'a'));
// The space pads the code to four characters and is part of the value, so the code must be written
// with it.
inline constexpr GUID MEDIASUBTYPE_QTSmc = tvx::dshow::fourcc_subtype(MAKEFOURCC('s', 'm', 'c', ' '));
inline constexpr GUID MEDIASUBTYPE_QTRle = tvx::dshow::fourcc_subtype(MAKEFOURCC('r', 'l', 'e', ' '));
// Lowercase 'jpeg' is a different code from the uppercase JPEG-like codes above.
inline constexpr GUID MEDIASUBTYPE_QTJpeg = tvx::dshow::fourcc_subtype(MAKEFOURCC('j', 'p', 'e', 'g'));
// The two video-port subtypes share every field but the first and belong to neither family above,
// so subtype_fourcc gives 0 for both.
inline constexpr GUID MEDIASUBTYPE_VPVideo = {
    0x5a9b6a40, 0x1a22, 0x11d1, {0xba, 0xd9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1a}};
// The VBI counterpart of MEDIASUBTYPE_VPVideo, the next value in its first field.
inline constexpr GUID MEDIASUBTYPE_VPVBI = {
    0x5a9b6a41, 0x1a22, 0x11d1, {0xba, 0xd9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1a}};
