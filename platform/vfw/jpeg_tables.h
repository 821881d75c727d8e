#pragma once
// Huffman tables fitted to the pictures of a clip. libjpeg fits optimal tables to one frame, but
// those give codes only to the symbols that frame holds; a later frame may hold others. Widened,
// such a table keeps about the code lengths of the fitted frame's symbols, leaning a little
// towards a prior table (libjpeg's standard one), and gives every other symbol a baseline JPEG of
// 8-bit samples may hold a code of its own, so any frame can be coded with it.

#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace tvx::vfw {

enum class huffman_class { dc, ac };

// Replaces `table` by its widened form (lengths of at most 16 bits, no code of all ones).
void widen_huffman_table(JHUFF_TBL& table, const JHUFF_TBL& prior, huffman_class kind);

} // namespace tvx::vfw
