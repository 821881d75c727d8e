#pragma once
// Vector row kernels of the frame converters, bit-exact with the scalar forms. Each converts as
// many leading pixels of one row as it handles in whole steps and returns how many (pairs for
// YUY2, pixels for YV12); the caller converts the rest. Without vector support they do nothing.

#include <cstdint>

namespace kolbrin {

// Instruction sets the kernels come in, each including the ones before it (avx512: F and BW).
enum class vector_level { none, sse2, ssse3, avx2, avx512 };

// The highest level this processor runs.
vector_level best_vector_level();

// At the best level.
int yuy2_row_vector(std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row_vector(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                    const std::uint8_t* v_row, int width);

// At `level`, or at the best level when that is lower.
int yuy2_row_vector(vector_level level, std::uint8_t* out, const std::uint8_t* source, int pairs);
int yv12_row_vector(vector_level level, std::uint8_t* out, const std::uint8_t* luma,
                    const std::uint8_t* u_row, const std::uint8_t* v_row, int width);
// Two YV12 rows that share their chroma rows, as yv12_row_vector on each (the same count for
// both), at `level` or at the best level when that is lower.
int yv12_row_pair_vector(vector_level level, std::uint8_t* out0, std::uint8_t* out1,
                         const std::uint8_t* luma0, const std::uint8_t* luma1, const std::uint8_t* u_row,
                         const std::uint8_t* v_row, int width);

// The frame converters of pixel_convert.h with their rows at `level` (or at the best level when
// that is lower), to compare the levels.
void yuy2_to_rgb24(vector_level level, std::uint8_t* bottom_row, const std::uint8_t* source, int width,
                   int height);
void yv12_to_rgb24(vector_level level, std::uint8_t* bottom_row, const std::uint8_t* source, int width,
                   int height);

} // namespace kolbrin
