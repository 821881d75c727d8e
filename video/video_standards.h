#pragma once
// The video standards a settings record indexes (formatvideo 0..17; 18 is any other standard
// and sets nothing) with the names the settings dialog lists, and the names of the crossbar's
// video inputs by connector type.

#include <cstdint>

namespace kolbrin {

inline constexpr int unknown_standard_index = 18;

struct video_standard {
    std::int32_t value; // AnalogVideoStandard
    const char* name;   // padded to 8 characters, but for the last
};

inline constexpr video_standard video_standards[19] = {
    {0x1, "NTSC_M  "},     {0x2, "NTSC_MJ "},     {0x4, "NTSC_433"},     {0x10, "PAL_B   "},
    {0x20, "PAL_D   "},    {0x80, "PAL_H   "},    {0x100, "PAL_I   "},   {0x200, "PAL_M   "},
    {0x400, "PAL_N   "},   {0x800, "PAL_60  "},   {0x1000, "SECAM_B "},  {0x2000, "SECAM_D "},
    {0x4000, "SECAM_G "},  {0x8000, "SECAM_H "},  {0x10000, "SECAM_K "}, {0x20000, "SECAM_K1"},
    {0x40000, "SECAM_L "}, {0x80000, "SECAM_L1"}, {0, "UNKNOWN"},
};

// Index of a standard in the table; 18 for one the table does not hold.
inline int standard_index(std::int32_t value) {
    for (int i = 0; i < unknown_standard_index; ++i)
        if (video_standards[i].value == value) return i;
    return unknown_standard_index;
}

// Name of a crossbar video input by its connector type, or null for a type that gets no entry.
inline const char16_t* input_name(std::int32_t connector_type) {
    switch (connector_type) {
    case 1:
        return u"TV tuner";
    case 2:
        return u"composite video";
    case 3:
        return u"s-video";
    case 4:
        return u"RGB video";
    case 5:
        return u"YRYBY video";
    case 6:
        return u"serial digital";
    case 7:
        return u"parallel digital";
    case 8:
        return u"scsi";
    case 9:
        return u"aux";
    case 10:
        return u"1394";
    case 11:
        return u"USB video";
    case 14:
        return u"SCART video";
    default:
        return nullptr;
    }
}

} // namespace kolbrin
