// The current user's registry over its folder of key files.

#include "platform/win32/registry.h"

#include "platform/win32/registry_file.h"
#include "temp_folder.h"
#include "tests/report_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::win32 {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// A temporary configuration folder ($XDG_CONFIG_HOME) and the registry's reports while it lives.
class RegistryTest : public ::testing::Test {
protected:
    // Points XDG_CONFIG_HOME at the temporary folder so the key files land there, and saves any
    // earlier value for TearDown.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous = old;
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }
    // An empty previous means the variable was unset or empty before, so it is removed rather than
    // set to an empty string.
    void TearDown() override {
        if (previous.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    }

    fs::path folder() const { return config.path() / "tarvex" / "registry"; }
    // Builds the file name with the same normal_path and file_name the store uses, so tests read
    // and damage the very file a key is kept in.
    fs::path file_of(const std::string& key) const {
        return folder() / registry_store::file_name(registry_store::normal_path(key));
    }

    // On failure the expectation fails and nullptr is returned, which callers check with ASSERT_NE
    // before using the key.
    HKEY create(const char* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    static LSTATUS set_dword(HKEY key, const char* name, DWORD v) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    // Yields a value only if it exists, has type REG_DWORD and holds exactly 4 bytes. Anything
    // else is nullopt, which is how missing and ignored values look in these tests.
    static std::optional<DWORD> dword(HKEY key, const char* name) {
        DWORD v = 0, type = 0, size = sizeof v;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != 4)
            return std::nullopt;
        return v;
    }

    tvx::test::temp_folder config;
    std::string previous;
    // Collects the registry's report lines for the whole test; tests that expect none check that
    // it stays empty.
    tvx::test::report_capture reports;
};

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytesUnderAnyLetterCase) {
    // The trailing backslash is accepted; the key is later opened without it and in other letter
    // cases.
    HKEY key = create("System\\CaptureDevices\\");
    ASSERT_NE(key, nullptr);
    const char name[] = "1:USB Video";
    // Stores 11 bytes, the text without its terminating zero; the read below checks that no zero
    // is added.
    ASSERT_EQ(RegSetValueExA(key, "last", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), 11), ERROR_SUCCESS);
    ASSERT_EQ(set_dword(key, "Gamma", 0xDEADBEEF), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 2, 0, 255};
    ASSERT_EQ(RegSetValueExA(key, "blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    // Value names compare without regard to case, so "GAMMA" overwrites "Gamma" and the read of
    // "gamma" below gets 7.
    ASSERT_EQ(set_dword(key, "GAMMA", 7), ERROR_SUCCESS) << "the same value under other letters";
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY read = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "system\\capturedevices", 0, KEY_READ, &read), ERROR_SUCCESS);
    char text[128];
    // Filling with 'x' shows where the stored bytes end: byte 12 must still be 'x' after the read.
    std::fill(std::begin(text), std::end(text), 'x');
    DWORD type = 0, size = 127;
    ASSERT_EQ(RegQueryValueExA(read, "LAST", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(std::string(text, 12), "1:USB Videox") << "exactly the bytes stored, no terminator added";
    EXPECT_EQ(dword(read, "gamma"), 7u);
    BYTE got[8] = {};
    // A 4-byte buffer cannot hold the 5-byte blob. The call returns ERROR_MORE_DATA, puts the
    // needed size in size and leaves got as it was.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(read, "blob", nullptr, &type, got, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(got[1], 0) << "a buffer too small stays untouched";
    size = 0;
    EXPECT_EQ(RegQueryValueExA(read, "missing", nullptr, &type, got, &size), ERROR_FILE_NOT_FOUND);
    // A key opened with KEY_READ refuses writes.
    EXPECT_EQ(set_dword(read, "gamma", 1), ERROR_ACCESS_DENIED) << "opened for reading";
    RegCloseKey(read);

    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "System\\Nothing", 0, KEY_READ, &read), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "System", 0, KEY_READ, &read), ERROR_SUCCESS)
        << "the keys above a new key exist too";
    RegCloseKey(read);
    EXPECT_TRUE(reports.lines().empty());
}

TEST_F(RegistryTest, NoKeyNameLeavesTheRegistryFolder) {
    // Names with separators, dot entries and lengths of 300 and 124 characters (120 slashes plus
    // "long"). Each must map to its own file directly in the registry folder.
    const std::vector<std::string> names = {
        "1:../x\\y", "../../../escape", "/etc/passwd",         "..",
        ".",         "a/b:c",           std::string(300, 'z'), std::string(120, '/') + "long"};
    DWORD n = 0;
    for (const auto& name : names) {
        HKEY key = create(("System\\CaptureDevices\\" + name).c_str());
        ASSERT_NE(key, nullptr) << name;
        // Each key gets a distinct number, 1 to 8, so the second loop proves that no two names
        // share a file.
        EXPECT_EQ(set_dword(key, "brightness", ++n), ERROR_SUCCESS) << name;
        RegCloseKey(key);
    }
    n = 0;
    for (const auto& name : names) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_CURRENT_USER, ("System\\CaptureDevices\\" + name).c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS)
            << name;
        EXPECT_EQ(dword(key, "brightness"), ++n) << name;
        RegCloseKey(key);
    }
    // Walks the whole configuration folder, not just the registry folder, so a file escaping to
    // any other place would be caught. 255 bytes is the usual file name limit of Linux file
    // systems.
    for (const auto& entry : fs::recursive_directory_iterator(config.path())) {
        if (entry.is_directory()) continue;
        EXPECT_EQ(entry.path().parent_path(), folder()) << entry.path();
        EXPECT_LE(entry.path().filename().string().size(), 255u);
        EXPECT_EQ(entry.path().extension(), ".key") << entry.path();
    }
}

TEST_F(RegistryTest, AKeyPathThatItsFileCannotHoldIsRefusedWhereItIsCreatedOrOpened) {
    // "System\\" is 7 characters, so this path is exactly max_name_bytes long. The path in longer,
    // one character more, must be refused.
    const std::string longest = "System\\" + std::string(registry_store::max_name_bytes - 7, 'k');
    HKEY key = create(longest.c_str());
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(set_dword(key, "hue", 3), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, longest.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(dword(key, "hue"), 3u) << "the longest path reads back";
    RegCloseKey(key);

    const std::string longer = longest + "k";
    key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, longer.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    // A refused create leaves the output handle as nullptr.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, longer.c_str(), 0, KEY_READ, &key), ERROR_INVALID_PARAMETER);
    HKEY parent = create("System");
    // longer.substr(7) drops "System\\", so relative to the open System key the full path is again
    // one byte too long.
    EXPECT_EQ(RegCreateKeyExA(parent, longer.substr(7).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER)
        << "below an open key too";
    RegCloseKey(parent);
    EXPECT_TRUE(reports.lines().empty());
}

TEST_F(RegistryTest, ADamagedKeyFileReadsAsMissingValuesWithOneReport) {
    HKEY key = create("Devices\\cam");
    ASSERT_EQ(set_dword(key, "hue", 5), ERROR_SUCCESS);
    ASSERT_EQ(set_dword(key, "gamma", 6), ERROR_SUCCESS);
    RegCloseKey(key);
    // The intact bytes of the key file, from which each damaged variant below is cut or grown.
    const std::string whole = read_bytes(file_of("Devices\\cam"));
    struct damage {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() - 3)},
        {"cut after a value", whole.substr(0, whole.size() - 20)},
        {"garbage", std::string(200, '\x7f')},
        {"empty", ""},
        {"longer", whole + "x"},
    };
    for (const auto& c : cases) {
        // Overwrites the key file behind the registry's back; opening the key must still succeed.
        write_bytes(file_of("Devices\\cam"), c.bytes);
        // A fresh capture per case: two values are read, but exactly one report line is expected.
        tvx::test::report_capture damage_reports;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Devices\\cam", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS)
            << c.what;
        EXPECT_EQ(dword(key, "hue"), std::nullopt) << c.what;
        EXPECT_EQ(dword(key, "gamma"), std::nullopt) << c.what;
        EXPECT_EQ(
            damage_reports.texts_of("registry"),
            std::vector<std::string>{"the file of key \"Devices\\cam\" (" + file_of("Devices\\cam").string() +
                                     ") is damaged; its values are ignored until they are written again"})
            << c.what;
        ASSERT_EQ(set_dword(key, "hue", 9), ERROR_SUCCESS) << c.what;
        EXPECT_EQ(dword(key, "hue"), 9u) << "a write replaces the damaged file: " << c.what;
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, AFailedSaveKeepsTheOldValues) {
    HKEY key = create("Devices\\cam");
    ASSERT_EQ(set_dword(key, "hue", 5), ERROR_SUCCESS);
    // The save's side file cannot be made: a folder stands in its place.
    const fs::path side = file_of("Devices\\cam").string() + ".new";
    fs::create_directory(side);
    // Both the change to an existing value and a new value fail while the side file's path is a
    // folder, and the reads after them show that neither reached the key.
    EXPECT_NE(set_dword(key, "hue", 6), ERROR_SUCCESS);
    EXPECT_NE(set_dword(key, "gamma", 1), ERROR_SUCCESS);
    EXPECT_EQ(dword(key, "hue"), 5u);
    EXPECT_EQ(dword(key, "gamma"), std::nullopt);
    fs::remove(side);
    EXPECT_EQ(set_dword(key, "hue", 6), ERROR_SUCCESS);
    EXPECT_EQ(dword(key, "hue"), 6u);
    RegCloseKey(key);
    std::vector<std::string> files;
    // The Devices file exists because creating a key also creates the keys above it.
    for (const auto& entry : fs::directory_iterator(folder()))
        files.push_back(entry.path().filename().string());
    EXPECT_THAT(files, ::testing::UnorderedElementsAre(file_of("Devices").filename().string(),
                                                       file_of("Devices\\cam").filename().string()))
        << "no side file is left behind";
}

TEST(RegistryFile, WhatIsFormattedParsesBackAndNothingElseDoes) {
    // An empty value name and binary data holding a zero byte both have to survive the round trip.
    registry_store::key_file key{"System\\CaptureDevices\\1:USB Video",
                                 {{"last", REG_SZ, "1:USB Video"}, {"", REG_BINARY, std::string("\0\1", 2)}}};
    const std::string bytes = registry_store::format_key_file(key);
    auto back = registry_store::parse_key_file(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, key.path);
    ASSERT_EQ(back->values.size(), 2u);
    EXPECT_EQ(back->values[1].data, std::string("\0\1", 2));
    // Every cut from 0 to size-1 bytes must be refused, so no prefix of a formatted file parses.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(registry_store::parse_key_file(std::string_view(bytes).substr(0, cut))) << cut;
    std::string huge_count = bytes;
    // Setting that byte to 0x7f claims far more values than the remaining bytes could hold, and
    // parse must refuse it.
    huge_count[8 + 4 + key.path.size() + 3] = '\x7f'; // the value count's top byte
    EXPECT_FALSE(registry_store::parse_key_file(huge_count));
}

} // namespace
} // namespace tvx::win32
