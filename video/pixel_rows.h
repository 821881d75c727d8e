#pragma once
// Vector row kernels of the frame converters, bit-exact with the scalar forms. Each converts as
// many leading pixels of one row as it handles in whole steps and returns how many (pairs for
// YUY2, pixels for YV12); the caller converts the rest. Without vector support they do nothing.

#include <cstdint>

namespace kolbrin {

int yuy2_row_vector(std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row_vector(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                    const std::uint8_t* v_row, int width);

} // namespace kolbrin
