// The device settings kept in the registry, and the property frames of the device and the
// deinterlace filter.

#include "capture_fixture.h"

#include "platform/com/property_frame.h"
#include "platform/dshow/guids.h"
#include "platform/win32/registry.h"
#include "platform/win32/registry_file.h"
#include "platform/win32/report.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace kolbrin_test;
using ::testing::ElementsAre;
using tvx::dshow::TestSignalConfig;

// The thirteen values every saved device key must hold as REG_DWORD.
const char* const value_names[] = {"switcher",   "formatvideo", "brightness", "contrast",     "hue",
                                   "saturation", "sharpness",   "gamma",      "color_enable", "white_balance",
                                   "backlight",  "no_overlay",  "no_preview"};

HKEY open_key(const std::string& path) {
    HKEY key = nullptr;
    // Any failure gives nullptr, so callers can ASSERT_NE on the result; the caller closes a key
    // it gets.
    return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS ? key
                                                                                                    : nullptr;
}

std::optional<DWORD> dword(HKEY key, const char* name) {
    DWORD v = 0, type = 0, size = sizeof v;
    // nullopt when the value is missing or not a REG_DWORD, so a plain truth test checks both
    // presence and type.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return v;
}

void set_dword(const std::string& path, const char* name, DWORD v) {
    HKEY key = nullptr;
    // Creates the key if it is missing; the ASSERTs return from this helper only, leaving the
    // calling test running.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Edits the open device's settings record and applies it.
void apply(CVIDEO* video, const std::function<void(ParamVideo&)>& edit) {
    // get_capsDevice gives the open device's record; it is edited in place and handed back, and
    // set_capsDevice applies it to the device.
    ParamVideo* p = video->get_capsDevice();
    ASSERT_NE(p, nullptr);
    edit(*p);
    video->set_capsDevice(p);
}

TestSignalConfig named(const char16_t* name) {
    // Only the name is set; every other field of the test signal keeps its default.
    TestSignalConfig c;
    c.name = name;
    return c;
}

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    // Exact matches only; a line that merely begins with wanted does not count.
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST_F(CaptureTest, SavingWritesTheDeviceNameAndItsThirteenValues) {
    add_device(named(u"USB Video"));
    video->SaveConfig(); // nothing open: nothing written
    // Without an open device SaveConfig does not even create the registry folder.
    EXPECT_FALSE(fs::exists(dir / "config" / "tarvex" / "registry"));
    ASSERT_TRUE(video->open(u"1:USB Video"));
    ParamVideo* p = video->get_capsDevice();
    p->brightness.value = 201;
    p->hue.value = -5;
    video->set_capsDevice(p);
    new_log();
    video->SaveConfig();
    EXPECT_THAT(new_log(), ElementsAre("save configuration"));

    HKEY main = open_key("System\\CaptureDevices");
    ASSERT_NE(main, nullptr);
    // Zero-filled, so EXPECT_STREQ works although the stored string has no terminator.
    char last[32] = {};
    DWORD type = 0, size = sizeof last;
    ASSERT_EQ(RegQueryValueExA(main, "last", nullptr, &type, reinterpret_cast<BYTE*>(last), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // "1:USB Video" is 11 characters, so the stored size shows no terminating zero was written.
    EXPECT_EQ(size, 11u) << "no terminating zero";
    EXPECT_STREQ(last, "1:USB Video");
    RegCloseKey(main);

    HKEY device = open_key("System\\CaptureDevices\\1:USB Video");
    ASSERT_NE(device, nullptr);
    for (const char* name : value_names)
        EXPECT_TRUE(dword(device, name)) << name;
    EXPECT_EQ(dword(device, "brightness"), 201u);
    // A negative value is stored as its DWORD bit pattern.
    EXPECT_EQ(dword(device, "hue"), DWORD(-5));
    EXPECT_EQ(dword(device, "switcher"), 1u);
    EXPECT_EQ(dword(device, "formatvideo"), 3u);
    RegCloseKey(device);
}

TEST_F(CaptureTest, ASaveThatFailsIsLoggedAndKeepsTheOldValues) {
    add_device(named(u"USB Video"));
    ASSERT_TRUE(video->open(u"1:USB Video"));
    apply(video, [](ParamVideo& p) { p.hue.value = 11; });
    video->SaveConfig();
    const std::string key = "System\\CaptureDevices\\1:USB Video";
    // The key file's name with ".new" appended.
    const fs::path side =
        (dir / "config" / "tarvex" / "registry" / tvx::win32::registry_store::file_name(key)).string() +
        ".new";
    fs::create_directory(side); // the save's side file cannot be made
    apply(video, [](ParamVideo& p) { p.hue.value = 12; });
    new_log();
    video->SaveConfig();
    auto log = new_log();
    // Each of the thirteen values logs its own failure.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("cant save ", 0) == 0; }),
              13);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("cant save hue in System\\CaptureDevices\\1:USB Video... error ", 0) == 0;
    }));
    HKEY device = open_key(key);
    ASSERT_NE(device, nullptr);
    // The failed save leaves the value of the first save, 11, not 12.
    EXPECT_EQ(dword(device, "hue"), 11u);
    RegCloseKey(device);
}

TEST_F(CaptureTest, ADamagedKeyFileIsLoggedWhileOtherReportsStayOnStandardError) {
    add_device(named(u"USB Video"));
    ASSERT_TRUE(video->open(u"1:USB Video"));
    video->SaveConfig();
    const std::string key = "System\\CaptureDevices\\1:USB Video";
    const fs::path file = dir / "config" / "tarvex" / "registry" / tvx::win32::registry_store::file_name(key);
    // Overwrites the saved key file with bytes that cannot be parsed.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a key file";
    new_log();
    ::testing::internal::CaptureStderr();
    video->LoadConfig();
    tvx::win32::report("framecap_t", "a line of the program's own");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "framecap_t: a line of the program's own\n");
    EXPECT_THAT(new_log(), ::testing::Contains("registry: the file of key \"" + key + "\" (" + file.string() +
                                               ") is damaged; its values are ignored until they are written "
                                               "again"));
}

TEST_F(CaptureTest, LoadingReopensTheLastDeviceAndAppliesItsValues) {
    auto first = add_device(named(u"First camera"));
    auto second = add_device(named(u"Second camera"));
    ASSERT_TRUE(video->open(u"2:Second camera"));
    ParamVideo* p = video->get_capsDevice();
    p->contrast.value = 77;
    p->switcher = 2;
    video->set_capsDevice(p);
    video->SaveConfig();
    // A fresh object has no memory of the earlier open, so only the saved "last" value can bring
    // the second camera back.
    CVIDEO::release(video);

    video = CVIDEO::create();
    // nullptr opens the first camera, so LoadConfig has to switch devices.
    ASSERT_TRUE(video->open(nullptr)); // the first camera
    new_log();
    video->LoadConfig();
    EXPECT_TRUE(video->isactive());
    EXPECT_EQ(std::u16string(video->get_devname()), u"2:Second camera");
    // Contrast 77 and input 2 were read back from the registry and applied to the second camera.
    EXPECT_EQ(second->picture_value(VideoProcAmp_Contrast), 77);
    EXPECT_EQ(second->routed_input(), 2);

    // Loading again with that device open: no reopen, the values applied to it.
    apply(video, [](ParamVideo& p) { p.contrast.value = 10; });
    new_log();
    video->LoadConfig();
    auto log = new_log();
    EXPECT_EQ(log.front(), "load configuration");
    // The device is already open, so LoadConfig does not reconnect; the saved contrast 77 replaces
    // the 10 set just before.
    EXPECT_FALSE(contains(log, "connecting to '2:Second camera' device"));
    EXPECT_EQ(second->picture_value(VideoProcAmp_Contrast), 77);
}

TEST_F(CaptureTest, AFirstRunOpensTheFirstDeviceAndAppliesNothing) {
    auto device = add_device(TestSignalConfig{});
    video->LoadConfig();
    EXPECT_TRUE(video->isopened());
    EXPECT_TRUE(video->isactive());
    // With nothing saved, LoadConfig connects to any device and starts playing; the missing root
    // key is only logged.
    EXPECT_TRUE(log_has_in_order({"load configuration", "connecting to 'any' device", "play stream...",
                                  "cant create rootSystem\\CaptureDevices\\"}));
    // The test device keeps its own brightness.
    EXPECT_EQ(device->picture_value(VideoProcAmp_Brightness), 128);
}

TEST_F(CaptureTest, SavedValuesAreCheckedAgainstTheDevice) {
    auto device = add_device(named(u"USB Video"));
    ASSERT_TRUE(video->open(u"1:USB Video"));
    video->SaveConfig();
    const std::string key = "System\\CaptureDevices\\1:USB Video";
    // Opened only to confirm the save created the key.
    HKEY k = open_key(key);
    ASSERT_NE(k, nullptr);
    RegCloseKey(k);
    // A key file with "gamma" missing, and values the device cannot take.
    {
        namespace store = tvx::win32::registry_store;
        const fs::path file = dir / "config" / "tarvex" / "registry" / store::file_name(key);
        std::ifstream in(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Parsed and written back with "gamma" dropped, so every other value in the file stays as
        // saved.
        auto parsed = store::parse_key_file(bytes);
        ASSERT_TRUE(parsed);
        std::erase_if(parsed->values, [](const store::value& v) { return v.name == "gamma"; });
        std::ofstream(file, std::ios::binary | std::ios::trunc) << store::format_key_file(*parsed);
    }
    // Beyond the device's range; the load is expected to clamp it to 255.
    set_dword(key, "brightness", 999);
    set_dword(key, "saturation", 42);
    set_dword(key, "switcher", 3); // an audio input
    // Read back as 1 after the load.
    set_dword(key, "no_overlay", 5);
    // Set on the device before loading, so the check below shows that a value missing from the
    // file leaves the device's own.
    apply(video, [](ParamVideo& p) { p.gamma.value = 321; });

    video->LoadConfig();
    EXPECT_EQ(device->picture_value(VideoProcAmp_Brightness), 255) << "kept within the device's range";
    EXPECT_EQ(device->picture_value(VideoProcAmp_Saturation), 42);
    EXPECT_EQ(device->picture_value(VideoProcAmp_Gamma), 321) << "a missing value keeps the device's";
    EXPECT_EQ(device->routed_input(), 1) << "only a video input is routed";
    EXPECT_EQ(video->get_capsDevice()->no_overlay.value, 1);

    // Neither an all-ones nor a too-large switcher moves the routed input off 1.
    for (DWORD bad : {DWORD(-1), DWORD(99)}) {
        set_dword(key, "switcher", bad);
        video->LoadConfig();
        EXPECT_EQ(device->routed_input(), 1) << bad;
    }
}

TEST_F(CaptureTest, ADeviceNameThatLooksLikeAPathStaysInTheRegistryFolder) {
    // A name with "../" and a backslash must not steer the key file out of the registry folder.
    auto device = add_device(named(u"../x\\y"));
    ASSERT_TRUE(video->open(u"1:../x\\y"));
    apply(video, [](ParamVideo& p) { p.hue.value = 17; });
    video->SaveConfig();
    // Every file must lie either in the test directory itself, where the log is, or directly in
    // the registry folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_directory()) continue;
        const auto parent = entry.path().parent_path();
        EXPECT_TRUE(parent == dir || parent == dir / "config" / "tarvex" / "registry") << entry.path();
    }
    CVIDEO::release(video);
    video = CVIDEO::create();
    // A fresh object with no device open: LoadConfig finds the device by its saved name and
    // applies hue 17.
    video->LoadConfig();
    EXPECT_EQ(std::u16string(video->get_devname()), u"1:../x\\y");
    EXPECT_EQ(device->picture_value(VideoProcAmp_Hue), 17);
}

TEST_F(CaptureTest, ADamagedSettingsFileIsLoggedAndLeavesTheDevicesOwnValues) {
    auto device = add_device(named(u"USB Video"));
    ASSERT_TRUE(video->open(u"1:USB Video"));
    apply(video, [](ParamVideo& p) { p.hue.value = 17; });
    video->SaveConfig();
    // Set after the save, so the check below shows the damaged file did not overwrite it.
    apply(video, [](ParamVideo& p) { p.hue.value = 3; });
    const fs::path file = dir / "config" / "tarvex" / "registry" /
                          tvx::win32::registry_store::file_name("System\\CaptureDevices\\1:USB Video");
    // Cutting 5 bytes off the end leaves a key file that no longer parses.
    std::filesystem::resize_file(file, fs::file_size(file) - 5);
    new_log();
    video->LoadConfig();
    auto log = new_log();
    // The damage is logged once, not once per value.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("is damaged") != std::string::npos; }),
              1);
    EXPECT_EQ(device->picture_value(VideoProcAmp_Hue), 3);
}

TEST_F(CaptureTest, PropertyFramesShowTheFiltersOwnPages) {
    std::vector<tvx::com::PropertyFrameRequest> frames;
    // The handler records each request instead of showing a frame, and answers S_OK.
    tvx::com::set_property_frame_handler([&](const tvx::com::PropertyFrameRequest& r) {
        frames.push_back(r);
        return S_OK;
    });
    add_device(TestSignalConfig{});
    EXPECT_FALSE(video->DeinterlaceProperties()) << "no device";
    ASSERT_TRUE(video->open(nullptr));
    // With deinterlacing off no deinterlace filter is present, so no frame is requested.
    EXPECT_FALSE(video->DeinterlaceProperties()) << "deinterlacing off";
    EXPECT_TRUE(frames.empty());
    video->DriverProperties();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].caption, u"*capture_dev");
    EXPECT_EQ(frames[0].objects.size(), 1u);
    EXPECT_EQ(frames[0].pages.front(), CLSID_VideoProcAmpPropertyPage);

    video->SetDeinterlaceMode(true);
    // The device is opened again after SetDeinterlaceMode before the deinterlace filter's
    // properties become available.
    ASSERT_TRUE(video->open(nullptr));
    EXPECT_TRUE(video->DeinterlaceProperties());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].caption, u"*Deinterlace");
    EXPECT_THAT(frames[1].pages, ElementsAre(CLSID_DeinterlacePropertyPage));
    // The handler captures the local frames by reference, so it is removed before that vector goes
    // out of scope.
    tvx::com::set_property_frame_handler(nullptr);
}

} // namespace
