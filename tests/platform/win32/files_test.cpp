/*
 * Checks the Win32-style file calls against the host file system inside a temporary folder:
 * CreateFileA and its dispositions, reads and writes with exact counts, positions and sizes split
 * into 32-bit halves, moves, deletes, truncation and the current directory. Each failure case
 * checks both the return value and the code left for GetLastError. Handles stand for registered
 * kernel objects: a closed or never-registered handle fails with ERROR_INVALID_HANDLE, a
 * registered device opener is asked before the file system, and an object outlives CloseHandle
 * while a read on another thread still uses it.
 */
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

#include "temp_folder.h"
#include "tests/unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::win32 {
namespace {

using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

// Opens with read-write access and shared reading and writing, under the caller's disposition; the
// result is INVALID_HANDLE_VALUE when the open fails.
HANDLE open_rw(const char* path, DWORD disposition) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(Files, ReadAndWriteReportExactCountsAndAShortReadAtTheEnd) {
    temp_folder folder;
    HANDLE file = open_rw("data.bin", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // count starts at 99 so that a call which left it untouched would show.
    DWORD count = 99;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &count, nullptr));
    EXPECT_EQ(count, 10u);

    // The write left the position at 10; moving it to 4 leaves 6 bytes, so the 16-byte read
    // succeeds with count 6.
    ASSERT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    char buffer[16] = "xxxxxxxxxxxxxxx";
    ASSERT_TRUE(ReadFile(file, buffer, 16, &count, nullptr)) << "the end of the file is not an error";
    EXPECT_EQ(count, 6u);
    // Only the first 6 bytes are overwritten, so bytes 6 and 7 keep their 'x'.
    EXPECT_EQ(std::string(buffer, 8), "456789xx") << "bytes beyond the count stay as they were";
    // A read at the end of the file still returns TRUE, with count 0.
    ASSERT_TRUE(ReadFile(file, buffer, 4, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(read_bytes("data.bin"), "0123456789");
}

// read_file_at reads from the offset it is given and must not move the handle's own position.
TEST(Files, APositionedReadLeavesTheFilePositionWhereItWas) {
    temp_folder folder;
    write_bytes("data.bin", "0123456789");
    HANDLE file = CreateFileA("data.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    char buffer[8] = "xxxxxxx";
    DWORD count = 99;
    // Offset 6 of a 10-byte file leaves 4 bytes, so asking for 8 gives count 4 and buffer[4] stays
    // 'x'.
    ASSERT_TRUE(read_file_at(file, 6, buffer, 8, &count));
    EXPECT_EQ(count, 4u) << "short at the end of the file";
    EXPECT_EQ(std::string(buffer, 5), "6789x");
    // An offset past the end succeeds with count 0, as ReadFile does at the end.
    ASSERT_TRUE(read_file_at(file, 20, buffer, 4, &count));
    EXPECT_EQ(count, 0u);
    // The position is still the 2 set earlier, so the plain read yields "234".
    ASSERT_TRUE(ReadFile(file, buffer, 3, &count, nullptr));
    EXPECT_EQ(std::string(buffer, 3), "234");
    CloseHandle(file);

    // The handle was just closed, so read_file_at must find it gone and report
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(read_file_at(file, 0, buffer, 1, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Access 0 finds the file, but read_file_at refuses the handle with ERROR_ACCESS_DENIED.
    HANDLE probe = CreateFileA("data.bin", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(read_file_at(probe, 0, buffer, 1, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(probe);
}

// CREATE_ALWAYS on an existing file succeeds, truncates it to 0 bytes and leaves
// ERROR_ALREADY_EXISTS; on a new file it leaves ERROR_SUCCESS.
TEST(Files, CreateAlwaysTruncatesAndTellsThatTheFileExisted) {
    temp_folder folder;
    write_bytes("old.bin", "a long previous content");
    HANDLE file = open_rw("old.bin", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // high starts at 7 so GetFileSize must write the high half, 0 here.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 0u);
    EXPECT_EQ(high, 0u);
    CloseHandle(file);

    file = open_rw("new.bin", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(file);
}

TEST(Files, OpenFailuresLeaveTheReasonBehind) {
    temp_folder folder;
    std::filesystem::create_directory("folder");
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    // A folder and a fifo are refused even with access 0, an empty path counts as a missing path,
    // and disposition 99 as an invalid parameter.
    struct {
        const char* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {"missing.bin", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nowhere\\missing.bin", GENERIC_READ, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"folder", 0, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"fifo", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"fifo", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"fifo", 0, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"x.bin", GENERIC_READ, 99, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Clearing the code first makes sure the code read afterwards was set by this CreateFileA
        // call.
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.path, c.access, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE)
            << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

// The backslash path given to CreateDirectoryA and CreateFileA must arrive as the UTF-8 path with
// forward slashes that read_bytes uses.
TEST(Files, BackslashPathsAndCyrillicNamesReachTheFileSystemAsUtf8WithSlashes) {
    temp_folder folder;
    ASSERT_TRUE(CreateDirectoryA("clips", nullptr));
    ASSERT_TRUE(CreateDirectoryA("clips\\\xCF\xEE\xF1\xF2", nullptr)); // "Пост"
    HANDLE file = open_rw("clips\\\xCF\xEE\xF1\xF2\\a.txt", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    WriteFile(file, "ok", 2, &count, nullptr);
    CloseHandle(file);
    EXPECT_EQ(read_bytes("clips/Пост/a.txt"), "ok");

    // A second CreateDirectoryA on an existing folder fails with ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CreateDirectoryA("clips", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
}

TEST(Files, AProbeWithoutAccessFindsTheFileButCannotReadOrWriteIt) {
    temp_folder folder;
    write_bytes("clip.avi", "RIFF");
    HANDLE probe = CreateFileA("clip.avi", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    char buffer[4];
    // count starts at 9 so the failed ReadFile must reset it to 0.
    DWORD count = 9;
    EXPECT_FALSE(ReadFile(probe, buffer, 4, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(WriteFile(probe, "x", 1, &count, nullptr));
    EXPECT_TRUE(CloseHandle(probe));
    EXPECT_EQ(read_bytes("clip.avi"), "RIFF");

    // GENERIC_READ alone permits no writing, so WriteFile fails with ERROR_ACCESS_DENIED and the
    // file keeps "RIFF".
    HANDLE read_only = CreateFileA("clip.avi", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(WriteFile(read_only, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(read_only);
}

TEST(Files, ReadWriteOpenOfAnUnwritableFileFails) {
    temp_folder folder;
    ::chmod(".", 0755);
    // The folder gets mode 0755 and the file 0444, so only the file's own mode decides; a
    // privileged user could still write to it, hence tvx::test::unprivileged.
    write_bytes("locked.bin", "x");
    ::chmod("locked.bin", 0444);
    EXPECT_TRUE(tvx::test::unprivileged([] {
        HANDLE reading = CreateFileA("locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // If even a read-only open failed, the read-write failure would prove nothing, so the
        // check returns false.
        if (reading == INVALID_HANDLE_VALUE) return false; // the file must be reachable at all
        CloseHandle(reading);
        return open_rw("locked.bin", OPEN_EXISTING) == INVALID_HANDLE_VALUE &&
               GetLastError() == DWORD(ERROR_ACCESS_DENIED);
    }));
}

TEST(Files, SizeAndPositionCarryTheHighPartBeyondFourGigabytes) {
    temp_folder folder;
    HANDLE file = open_rw("big.bin", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LONG high = 1;
    // high 1 with low 16 is 1 × 2^32 + 16 = 4294967312; one byte written there makes the size
    // 4294967313, low half 17 and high half 1.
    ASSERT_EQ(SetFilePointer(file, 16, &high, FILE_BEGIN), 16u); // 4 GiB + 16, a sparse file
    EXPECT_EQ(high, 1);
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "z", 1, &count, nullptr));
    DWORD size_high = 0;
    EXPECT_EQ(GetFileSize(file, &size_high), 17u);
    EXPECT_EQ(size_high, 1u);

    high = 0;
    // Without a high part, -17 is a signed 32-bit distance from the end; from 2^32 + 17 it lands
    // at 2^32, whose low half is 0.
    EXPECT_EQ(SetFilePointer(file, -17, nullptr, FILE_END), 0u)
        << "a negative 32-bit distance without a high part";
    // high -1 and low -1 together form the 64-bit distance -1 from the start, which fails with
    // INVALID_SET_FILE_POINTER and ERROR_NEGATIVE_SEEK.
    high = -1;
    EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    CloseHandle(file);
}

// MoveFileA fails with ERROR_ALREADY_EXISTS when the target exists and changes neither file; once
// the target is deleted the same move succeeds and the source name is gone.
TEST(Files, MoveRefusesAnExistingTargetAndLeavesBothFiles) {
    temp_folder folder;
    write_bytes("~temporary.avi", "new clip");
    write_bytes("clip.avi", "older clip");
    EXPECT_FALSE(MoveFileA("~temporary.avi", "clip.avi"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(read_bytes("~temporary.avi"), "new clip");
    EXPECT_EQ(read_bytes("clip.avi"), "older clip");

    ASSERT_TRUE(DeleteFileA("clip.avi"));
    EXPECT_TRUE(MoveFileA("~temporary.avi", "clip.avi"));
    EXPECT_EQ(read_bytes("clip.avi"), "new clip");
    EXPECT_FALSE(std::filesystem::exists("~temporary.avi"));

    EXPECT_FALSE(MoveFileA("gone.avi", "other.avi"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Files, MoveWithReplaceTakesTheTargetsPlace) {
    temp_folder folder;
    write_bytes("thumb.part", "new");
    write_bytes("thumb.jpg", "old");
    EXPECT_FALSE(MoveFileExA("thumb.part", "thumb.jpg", 0)) << "no flag: as MoveFileA";
    // Flag 0 acts as MoveFileA, 0x2 alone fails with ERROR_INVALID_PARAMETER, and
    // MOVEFILE_REPLACE_EXISTING lets the move replace thumb.jpg.
    EXPECT_FALSE(MoveFileExA("thumb.part", "thumb.jpg", 0x2));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(MoveFileExA("thumb.part", "thumb.jpg", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read_bytes("thumb.jpg"), "new");
    EXPECT_FALSE(std::filesystem::exists("thumb.part"));
    EXPECT_FALSE(MoveFileExA("gone", "thumb.jpg", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Files, EndOfFileCutsAtThePositionAndFlushReachesTheDisk) {
    temp_folder folder;
    write_bytes("clip.avi", "0123456789");
    HANDLE file =
        CreateFileA("clip.avi", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // SetEndOfFile cuts the file at the current position, so moving to 4 leaves "0123".
    ASSERT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    EXPECT_EQ(read_bytes("clip.avi"), "0123");
    // The handle is already closed, so SetEndOfFile reports ERROR_INVALID_HANDLE; a null handle
    // also fails FlushFileBuffers.
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FlushFileBuffers(nullptr));
}

TEST(Files, DeleteRefusesFoldersAndMissingFiles) {
    temp_folder folder;
    std::filesystem::create_directory("clips");
    // DeleteFileA refuses a folder with ERROR_ACCESS_DENIED and leaves it in place.
    EXPECT_FALSE(DeleteFileA("clips"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(std::filesystem::exists("clips"));
    EXPECT_FALSE(DeleteFileA("missing"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Files, CurrentDirectoryReportsTheSizeNeededWhenTheBufferIsShort) {
    temp_folder folder;
    std::string expected = std::filesystem::current_path().string();
    char small[4];
    // A short buffer gets back the size needed including the terminator, expected.size() + 1; a
    // buffer of exactly expected.size() is still one byte short, while success returns the length
    // without the terminator.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), expected.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(DWORD(expected.size()), small), expected.size() + 1)
        << "the terminator needs room too";
    std::string buffer(1024, '\0');
    ASSERT_EQ(GetCurrentDirectoryA(1024, buffer.data()), expected.size());
    EXPECT_EQ(buffer.c_str(), expected);
}

TEST(Handles, ClosingTwiceOrClosingAnUnknownHandleFailsSafely) {
    temp_folder folder;
    HANDLE file = open_rw("a.bin", CREATE_ALWAYS);
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    int not_a_handle = 0;
    // The address of a local int was never registered as a handle, so CloseHandle rejects it too.
    EXPECT_FALSE(CloseHandle(&not_a_handle));
    DWORD count = 5;
    // ReadFile on the closed handle fails and resets count from 5 to 0.
    EXPECT_FALSE(ReadFile(file, &not_a_handle, 1, &count, nullptr));
    EXPECT_EQ(count, 0u);
}

TEST(Handles, ARegisteredDeviceOpenerClaimsItsNamesBeforeTheFileSystem) {
    temp_folder folder;
    struct fake_port : kernel_object {
        // The fake port's write reports every byte as written and keeps none.
        BOOL write(const void*, DWORD n, DWORD* done) override {
            *done = n;
            return TRUE;
        }
    };
    // Returning std::nullopt for any other name lets CreateFileA go on to the file system;
    // "TESTDEV" gets a registered fake_port.
    register_device_opener([](const device_open_request& request) -> std::optional<HANDLE> {
        if (std::string(request.name) != "TESTDEV") return std::nullopt;
        return register_handle(std::make_shared<fake_port>());
    });
    HANDLE port = CreateFileA("TESTDEV", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(port, "abc", 3, &count, nullptr));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(CloseHandle(port));
    // No file named TESTDEV was created, so the opener's handle took the place of a file system
    // open.
    EXPECT_FALSE(std::filesystem::exists("TESTDEV"));

    // OTHERDEV is not claimed and does not exist, so the file system open fails.
    EXPECT_EQ(CreateFileA("OTHERDEV", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << "other names still go to the file system";
}

TEST(Handles, AHandleClosedDuringAReadOnAnotherThreadStaysUsableUntilTheReadEnds) {
    struct blocking_device : kernel_object {
        std::promise<void> inside;
        std::shared_future<void> finish;
        std::atomic<bool>* destroyed = nullptr;
        // The destructor raises the flag the test watches, so the moment the last owner lets go is
        // visible.
        ~blocking_device() override { *destroyed = true; }
        BOOL read(void* buffer, DWORD n, DWORD* done) override {
            // Tells the test that the read has begun, then blocks until finish is set, so
            // CloseHandle runs while the read is inside.
            inside.set_value();
            finish.wait();
            std::memset(buffer, 'r', n);
            *done = n;
            return TRUE;
        }
    };
    std::atomic<bool> destroyed{false};
    std::promise<void> finish;
    auto device = std::make_shared<blocking_device>();
    device->destroyed = &destroyed;
    device->finish = finish.get_future().share();
    auto inside = device->inside.get_future();
    // After the move the test keeps no reference of its own, so destroyed turns true only when
    // every holder has let go.
    HANDLE handle = register_handle(std::move(device));

    char buffer[2] = {};
    auto reader = std::async(std::launch::async, [&] {
        DWORD count = 0;
        return ReadFile(handle, buffer, 2, &count, nullptr) && count == 2;
    });
    inside.wait();
    // CloseHandle succeeds at once although the read is still running, and the device must not be
    // destroyed yet.
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(destroyed) << "the reader still holds it";
    finish.set_value();
    // get() waits for the read to return 2 bytes, after which the device is gone.
    EXPECT_TRUE(reader.get());
    EXPECT_EQ(std::string(buffer, 2), "rr");
    EXPECT_TRUE(destroyed);
}

} // namespace
} // namespace tvx::win32
