// Decoders of the DOS game's pictures: the run-length packing of TITLE.BIN and
// the 4-plane EGA bitmaps, turned into one colour index per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zolta {

// Unpacks the run-length layer. Throws std::runtime_error when the input ends
// inside a two-byte run.
std::vector<uint8_t> rle_decode(std::span<const uint8_t> packed);

// Turns width x height pixels of four consecutive bit planes into colour indices
// 0 to 15, row by row. Throws std::invalid_argument for a bad size and
// std::runtime_error when `planes` is shorter than width x height / 2.
std::vector<uint8_t> decode_planar(std::span<const uint8_t> planes, int width, int height);

// The shared inner step: four planes of `plane_bytes` bytes each, back to back
// at `planes`, into 8 x plane_bytes indices at `out`.
void planes_to_indices(const uint8_t* planes, size_t plane_bytes, uint8_t* out);

}  // namespace zolta
