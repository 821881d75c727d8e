// Real converters: this machine has none, so the backend must find nothing and refuse to open.

#include "platform/ftd2xx/device_port.h"
#include "platform/ftd2xx/ftd2xx.h"

#include <gtest/gtest.h>

// With no converter attached, the backend lists no descriptions, and open() gives nullptr even for
// a name a simulated radar answers to.
TEST(LibftdiBackend, FindsNoConverterAndOpensNothing) {
    auto& backend = tvx::ftd2xx::libftdi_backend();
    EXPECT_TRUE(backend.descriptions().empty());
    EXPECT_EQ(backend.open("USB Radar 'Sorvan'"), nullptr);
}

TEST(LibftdiBackend, CreateFileWithoutAnyDeviceFailsCleanly) {
    // Starts at 99, so a count of 0 shows that FT_ListDevices wrote it.
    DWORD count = 99;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 0u);
    FT_HANDLE h = FT_W32_CreateFile("USB Camera Lens Control", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FT_OPEN_BY_DESCRIPTION, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    BYTE b = 0;
    // The handle from the failed open is passed on, and Read and Close both answer
    // FT_INVALID_HANDLE.
    EXPECT_EQ(FT_Read(h, &b, 0, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);
}
