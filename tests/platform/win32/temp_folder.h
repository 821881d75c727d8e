#pragma once
// A fresh folder that becomes the current directory for one test and is removed afterwards.

#include <filesystem>
#include <string>

namespace tvx::win32::testing {

class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path previous;
    std::filesystem::path folder;
};

// Writes bytes to a file through the C++ library, independently of the layer.
void write_bytes(const std::filesystem::path& file, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& file);

} // namespace tvx::win32::testing
