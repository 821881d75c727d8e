#pragma once
// A fresh folder that becomes the current directory for one test and is removed afterwards, and
// byte helpers that reach files without the layer under test.

#include "tests/temp_folder.h"

#include <filesystem>
#include <string>

namespace tvx::win32::testing {

using temp_folder = tvx::test::temp_current_folder;

// Writes bytes to a file through the C++ library, independently of the layer.
void write_bytes(const std::filesystem::path& file, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& file);

} // namespace tvx::win32::testing
