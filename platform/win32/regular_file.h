#pragma once
// Regular files by their file-system path (UTF-8, "/"), for the small state files the program keeps:
// opened only when they are regular files, without ever waiting on a FIFO or a device, and replaced
// so that a crash or a power cut at any moment leaves the old content or the new one, whole.
// All calls are thread-safe; errno tells why one failed.

#include <cstddef>
#include <string>

namespace tvx::win32 {

// open(2) with these flags (O_CLOEXEC and O_NOCTTY are added) when the path names a regular file,
// following symbolic links. The open itself never blocks; the descriptor comes back in blocking mode.
// -1 otherwise: EISDIR for a folder, EINVAL for any other kind of file.
int open_regular(const std::string& native, int flags, unsigned mode = 0666);

// Reads up to size bytes from the start of a regular file; the count read, or -1 when it does not open.
long read_file_start(const std::string& native, void* buffer, std::size_t size);

// Brings the folder that holds native to the disk, so that a rename into it lasts; false when it fails.
bool flush_folder_of(const std::string& native);

// Writes the bytes to native + ".new", flushes them to the disk, renames the side file over native and
// flushes the folder. False when a step failed; up to the rename that leaves the old file, if any, as it
// was and removes the side file.
bool replace_file(const std::string& native, const void* bytes, std::size_t size);

// The name of a temporary file beside a target that a crash may leave behind: prefix, this process's
// id, "-", tag, then suffix, so that the next run can tell whose it was.
std::string partial_name(const std::string& prefix, const std::string& tag, const std::string& suffix);

// Removes the regular files in folder named as partial_name(prefix, any tag, suffix) made by a process
// that no longer runs: what a program killed while it wrote them left behind. Files of running
// processes, and every other name, stay.
void remove_stale_partials(const std::string& folder, const std::string& prefix, const std::string& suffix);

// Test seam: with false, replace_file skips the flushes to the disk (a fuzz target replaces thousands of
// files a second). True from the start.
void set_disk_flush(bool flush);

} // namespace tvx::win32
