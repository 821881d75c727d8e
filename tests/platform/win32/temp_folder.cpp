/*
 * Writes and reads whole files in binary mode through the standard streams, so tests can set up
 * and check bytes without the layer under test.
 */
#include "temp_folder.h"

#include <fstream>
#include <iterator>

namespace tvx::win32::testing {

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Returns an empty string when the file cannot be opened, since the stream then yields no
// characters.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tvx::win32::testing
