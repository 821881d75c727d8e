#pragma once
// The disc writing engine behind the shell's CD burning: a folder written as an ISO 9660 file system
// (level 3) with Rock Ridge and Joliet names, through libisoburn (over libburn and libisofs), then
// read back and compared file by file. Only regular files and folders are written; symbolic links
// and special files below the folder are left out, never followed. One burn runs at a time in the
// process (a second caller waits); the libraries start at the first use.

#include "platform/shell/burn_interaction.h"

#include <functional>
#include <string>
#include <vector>

namespace tvx::shell::disc {

// True when the burning libraries started (tried once per process).
bool libraries_ready();

// libburn addresses ("/dev/sr0") of the optical drives that can write a CD or DVD, from a scan that
// leaves no drive locked. The scan takes a moment with drives present; callers keep its answer.
std::vector<std::string> optical_writers();

// Replaces the scan (an empty probe restores it) and returns the previous probe; for tests.
using writer_probe = std::function<std::vector<std::string>()>;
writer_probe set_writer_probe(writer_probe probe);

enum class outcome { written, cancelled, failed };

struct result {
    outcome status = outcome::failed;
    std::string reason; // UTF-8, for an operator, when failed
};

// Writes the folder's content to the blank medium in the drive at a libburn address, closing the
// disc, then reads it back. written only when the disc holds every file whole under its names.
result burn_to_drive(const std::string& folder, const std::string& drive, burn_progress& progress);

// The same into an image file (a file-system path): the image is made beside it under a temporary
// name and replaces the file only once it has been read back whole; on any other outcome the file
// stays as it was and no partial image is left.
result burn_to_image(const std::string& folder, const std::string& image_file, burn_progress& progress);

} // namespace tvx::shell::disc
