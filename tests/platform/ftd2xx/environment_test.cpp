// TARVEX_SIMULATED_DEVICES switches simulated devices on for the whole process. Its own test
// program, because the switch is read once, at the first D2XX call.

#include "platform/ftd2xx/ftd2xx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const bool environment_set = [] {
    return setenv("TARVEX_SIMULATED_DEVICES", "dravel,sorvan,lens,camera", 1) == 0;
}();

std::vector<std::string> listed() {
    DWORD count = 0;
    FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) {
        char name[FT_DESCRIPTION_SIZE] = {};
        FT_ListDevices(reinterpret_cast<PVOID>(std::uintptr_t(i)), name,
                       FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(SimulatedDevicesSwitch, RegistersOneRadarAndTheLens) {
    ASSERT_TRUE(environment_set);
    // The first radar named wins; unknown names are passed over.
    EXPECT_EQ(listed(), (std::vector<std::string>{"USB Radar 'Sorvan'", "USB Camera Lens Control"}));
    FT_HANDLE radar = FT_W32_CreateFile("USB Radar 'Sorvan'", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FT_OPEN_BY_DESCRIPTION, nullptr);
    ASSERT_NE(radar, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS t{10, 1, 200, 0, 0};
    FT_W32_SetCommTimeouts(radar, &t);
    const BYTE init[2] = {0xFE, 0xA1};
    DWORD n = 0;
    ASSERT_TRUE(FT_W32_WriteFile(radar, init, 2, &n, nullptr));
    BYTE answer = 0;
    EXPECT_TRUE(FT_W32_ReadFile(radar, &answer, 1, &n, nullptr));
    EXPECT_EQ(answer, 0xFD) << "the Dravel answers";
    FT_Close(radar);
}
