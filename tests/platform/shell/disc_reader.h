#pragma once
// What an independent reader, xorriso, finds in a disc image: its files as Rock Ridge names (what
// Linux shows) or as Joliet names (what Windows shows), and their bytes.

#include <string>
#include <vector>

namespace tvx::test {

// The paths of the files in the image ("/name", "/folder/name"), sorted; empty when xorriso cannot
// read it. With joliet, the Joliet tree (a plain ISO 9660 name would show as "NAME.EXT;1").
std::vector<std::string> disc_files(const std::string& image, bool joliet = false);

// Copies the image's whole tree into folder (which must not exist); true on success.
bool extract_disc(const std::string& image, const std::string& folder);

} // namespace tvx::test
