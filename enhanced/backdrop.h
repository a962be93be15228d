// The horizon behind the Enhanced view: the game's three painted panoramas read out of
// EGA memory, retouched to keep only hills, and painted over each frame's horizon band.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/ega.h"

namespace zolta::enhanced {

// A panorama: 24 rows of 3200 columns; columns 2880-3199 repeat columns 0-319.
inline constexpr int kPanoramaRows = 24;
inline constexpr int kPanoramaWidth = 3200;
inline constexpr int kPanoramaCircle = 2880;
inline constexpr size_t kPanoramaBytes = static_cast<size_t>(kPanoramaRows) * kPanoramaWidth;  // 76,800
inline constexpr size_t kPanoramaCount = 3;
inline constexpr uint8_t kSkyColour = 11;

struct HillPoint {
  int32_t column;
  int32_t row;
};

struct FillWeight {
  int32_t colour;
  int32_t weight;  // per mille
};

// A stretch of columns whose skyline is redrawn as a hill profile. -1 turns a feature off.
struct Hill {
  int32_t first;
  int32_t end;
  std::span<const HillPoint> profile;
  int32_t keep_tolerance;
  uint16_t colours;  // bit c: colour c belongs to the hills
  int32_t keep_rows;
  int32_t keep_limit;
  int32_t band_row;
  int32_t band_first;
  int32_t band_end;
  int32_t band_source_row;
  int32_t texture_first;
  int32_t texture_end;
  int32_t texture_depth;
  int32_t edge_colour;
  int32_t noise_amplitude;  // 0: no noise
  int32_t noise_period;
  int32_t detail_first;
  int32_t detail_end;
  int32_t tile_first;
  int32_t tile_end;
  int32_t tile_top;
  int32_t tile_bottom;
  int32_t fill_colour;
  std::span<const FillWeight> fill_weights;
};

// A rectangle whose painted buildings are erased and filled from their surroundings.
struct Patch {
  int32_t first;
  int32_t end;
  int32_t top;
  int32_t bottom;
  uint16_t colours;  // 0: every colour
};

struct Retouch {
  uint64_t hash;
  std::span<const Hill> hills;
  std::span<const Patch> patches;
};

extern const std::array<Hill, 1> kHills0;
extern const std::array<Hill, 8> kHills1;
extern const std::array<Hill, 3> kHills2;
extern const std::array<Patch, 6> kPatches0;
extern const std::array<Patch, 15> kPatches1;
extern const std::array<Patch, 6> kPatches2;
extern const std::array<Retouch, 3> kRetouches;

// 64-bit FNV-1a over the 76,800 bytes of one panorama.
uint64_t panorama_hash(const uint8_t* pixels);

// Writes the retouched copy of one painted panorama into `hills`; false, with `hills` an
// exact copy, when its hash is none of kRetouches.
bool landscape_panorama(const uint8_t* painted, uint8_t* hills);

// The retouching itself, with the hill and patch records given.
void retouch_panorama(const uint8_t* painted, uint8_t* hills, std::span<const Hill> hills_table,
                      std::span<const Patch> patches);

class Backdrop {
 public:
  // Reads the three painted panoramas from EGA memory (from byte 4000h) and retouches them.
  void load(const host::Ega& ega);
  // Pixels of the band (rows of 320 at page byte dst, panorama byte src) equal to the painted panorama.
  int matching(int rows, uint32_t src, uint32_t dst, const uint8_t* pixels) const;
  // Repaints the band of `pixels` (320 wide) from the retouched panorama when it shows the
  // painted one; true when it did. Reloads when the band stops matching, then not before
  // 60 more calls.
  bool apply(const host::Ega& ega, int rows, uint32_t src, uint32_t dst, uint8_t* pixels, int width, int height);

  std::vector<uint8_t> painted;  // three panoramas one after another, or empty
  std::vector<uint8_t> hills;    // their retouched copies
  int retry_in = 0;              // calls to wait before the next reload
};

}  // namespace zolta::enhanced
