// The hand-made corrections of the three known panoramas: hill stretches and patches.
#include <initializer_list>

#include "enhanced/backdrop.h"

namespace zolta::enhanced {
namespace {

// Holds the data that retouching works from: for each panorama a list of hill stretches and a list
// of patches, tied in kRetouches to the hash of the painted picture they fit. A Hill starts from
// hill(), which switches the optional features off, and the small functions around it return a
// changed copy, so calls nest from the inside out. Columns run round a circle of 2880 and may pass
// its end; rows grow downwards. colour_set gives one bit to each colour from 0 to 15.
constexpr uint16_t colour_set(std::initializer_list<int> colours) {
  uint16_t bits = 0;
  for (const int c : colours) bits = static_cast<uint16_t>(bits | (1u << c));
  return bits;
}

constexpr uint16_t kAny = 0;

// A first column, band row or edge colour of -1 and a noise amplitude of 0 switch those features
// off. texture_depth is already 2, so texture() sets only its columns. With no weights, colour 0
// is the last resort.
constexpr Hill hill(int32_t first, int32_t end, std::span<const HillPoint> profile, int32_t keep_tolerance,
                    uint16_t colours, int32_t keep_rows, int32_t keep_limit) {
  return Hill{first, end, profile, keep_tolerance, colours, keep_rows, keep_limit,
              -1, 0, 0, 0,   // band
              -1, 0, 2,      // texture
              -1,            // edge
              0, 0,          // noise
              -1, 0,         // detail
              -1, 0, 0, 0,   // tile
              0, {}};
}
// Rows from `row` down come from the strip `first` to `end`, starting at source_row: with row 21
// and source_row 19, rows 21 to 23 show source rows 19 to 21.
constexpr Hill band(Hill h, int32_t row, int32_t first, int32_t end, int32_t source_row) {
  h.band_row = row;
  h.band_first = first;
  h.band_end = end;
  h.band_source_row = source_row;
  return h;
}
constexpr Hill texture(Hill h, int32_t first, int32_t end) {
  h.texture_first = first;
  h.texture_end = end;
  return h;
}
constexpr Hill edge(Hill h, int32_t colour) {
  h.edge_colour = colour;
  return h;
}
constexpr Hill noise(Hill h, int32_t amplitude, int32_t period) {
  h.noise_amplitude = amplitude;
  h.noise_period = period;
  return h;
}
constexpr Hill detail(Hill h, int32_t first, int32_t end) {
  h.detail_first = first;
  h.detail_end = end;
  return h;
}
constexpr Hill tile(Hill h, int32_t first, int32_t end, int32_t top, int32_t bottom) {
  h.tile_first = first;
  h.tile_end = end;
  h.tile_top = top;
  h.tile_bottom = bottom;
  return h;
}
constexpr Hill fill(Hill h, std::span<const FillWeight> weights) {
  h.fill_weights = weights;
  return h;
}

constexpr uint16_t kLand0 = colour_set({0, 2, 8, 10});
constexpr uint16_t kLandWide = colour_set({0, 2, 3, 6, 8, 10});
constexpr uint16_t kLandNarrow = colour_set({0, 2, 8});
constexpr uint16_t kLand2 = colour_set({0, 2, 3, 8, 10});
constexpr uint16_t kLand2Narrow = colour_set({0, 2, 3, 8});

// Points are {column, row} in rising column order, which profile_at relies on; a smaller row is a
// higher hill, so {1848, 6} is this one's top.
constexpr HillPoint kProfile0[] = {{1547, 14}, {1562, 12}, {1575, 11}, {1582, 13}, {1600, 13}, {1645, 12},
                                   {1660, 11}, {1700, 11}, {1760, 12}, {1793, 12}, {1820, 10}, {1835, 8},
                                   {1848, 6},  {1856, 7},  {1868, 10}, {1880, 11}, {1900, 11}, {1930, 9},
                                   {1960, 8},  {1990, 10}, {2030, 11}, {2080, 9},  {2120, 10}, {2160, 12},
                                   {2220, 11}, {2260, 9},  {2300, 10}, {2360, 12}, {2418, 13}};

// Past column 2880 the circle starts again: 3753 is column 873, where the next stretch begins.
constexpr HillPoint kProfile1a[] = {{2865, 15}, {2960, 15}, {3040, 14}, {3120, 16}, {3200, 15}, {3300, 14},
                                    {3400, 15}, {3500, 16}, {3600, 15}, {3700, 15}, {3753, 16}};
constexpr HillPoint kProfile1b[] = {{872, 16}, {884, 17}, {900, 16}, {930, 17}, {976, 16}};
constexpr HillPoint kProfile1c[] = {{1039, 16}, {1100, 15}, {1200, 16}, {1300, 15}, {1400, 16}};
constexpr HillPoint kProfile1d[] = {{1400, 16}, {1500, 15}, {1600, 14}, {1690, 15}};
constexpr HillPoint kProfile1e[] = {{1690, 15}, {1737, 13}, {1755, 11}, {1766, 7},  {1772, 9},
                                    {1780, 11}, {1786, 8},  {1795, 10}, {1810, 12}, {1830, 13},
                                    {1845, 13}, {1870, 15}, {1885, 16}, {1900, 17}};
constexpr HillPoint kProfile1f[] = {{1900, 17}, {1910, 18}, {1920, 20}, {1940, 21}};
// Level at row 21, the row where this stretch's band begins, so the band fills all its land and no
// tile or weights are needed.
constexpr HillPoint kProfile1g[] = {{1940, 21}, {2575, 21}};
constexpr HillPoint kProfile1h[] = {{2575, 21}, {2584, 19}, {2591, 16}, {2600, 13}};

constexpr HillPoint kProfile2a[] = {{290, 12}, {330, 11}, {380, 11}, {420, 12}, {460, 12},
                                    {520, 12}, {560, 10}, {600, 11}, {641, 12}};
constexpr HillPoint kProfile2b[] = {{700, 15}, {760, 14}, {840, 15}, {920, 14}, {1000, 16}};
constexpr HillPoint kProfile2c[] = {{1000, 16}, {1050, 15}, {1080, 15}, {1096, 13}, {1110, 11}, {1122, 7},
                                    {1127, 9},  {1135, 11}, {1141, 8},  {1148, 10}, {1160, 12}, {1200, 13},
                                    {1250, 14}, {1300, 14}, {1340, 12}, {1370, 11}, {1400, 12}, {1440, 14},
                                    {1480, 13}, {1520, 11}, {1545, 9},  {1570, 11}, {1600, 14}};

// These take 150 draws of 1000; the other 850 get fill_colour, 0.
constexpr FillWeight kDarkGreen[] = {{8, 120}, {2, 30}};
constexpr FillWeight kDarkGreenCyan[] = {{8, 120}, {3, 60}, {2, 30}};

}  // namespace

// Kept columns hold up to three painted rows; redrawn ones get up to two rows of texture from
// columns 0 to 399. What is left comes from a tile of 40 by 6 pixels.
const std::array<Hill, 1> kHills0 = {
    tile(texture(hill(1548, 2418, kProfile0, 1, kLand0, 3, 24), 0, 400), 2590, 2630, 11, 17),
};

// The stretches follow on round the circle from 2866 to 2600, except for columns 976 to 1039,
// where only patches apply. The second stops keeping paint at row 19, where its band takes over.
const std::array<Hill, 8> kHills1 = {
    tile(noise(edge(band(hill(2866, 3753, kProfile1a, -1, kLandWide, 3, 24), 19, 2887, 2905, 19), 0), 1, 5), 45,
         55, 16, 18),
    tile(noise(band(hill(873, 976, kProfile1b, 1, kLandNarrow, 4, 19), 19, 2887, 2905, 19), 1, 5), 928, 978, 17,
         19),
    tile(noise(edge(band(hill(1040, 1400, kProfile1c, -1, kLandWide, 3, 24), 19, 2887, 2905, 19), 0), 1, 5), 45,
         55, 16, 18),
    fill(noise(hill(1400, 1690, kProfile1d, -1, kLandWide, 3, 24), 1, 6), kDarkGreen),
    fill(noise(hill(1690, 1900, kProfile1e, 1, kLandNarrow, 3, 24), 1, 6), kDarkGreen),
    fill(noise(band(hill(1900, 1940, kProfile1f, -1, kLandWide, 3, 24), 21, 2887, 2905, 19), 1, 7), kDarkGreen),
    band(hill(1940, 2575, kProfile1g, -1, kLandWide, 3, 24), 21, 2887, 2905, 19),
    tile(noise(band(hill(2575, 2600, kProfile1h, -1, kLandWide, 3, 24), 19, 2887, 2905, 19), 1, 4), 2748, 2816,
         16, 18),
};

// In the first two stretches keep_rows 24 never binds before keep_limit 18, so kept columns hold
// their hill colours down to row 17 and the tile fills the rows below.
const std::array<Hill, 3> kHills2 = {
    tile(detail(hill(290, 641, kProfile2a, 2, kLand2, 24, 18), 450, 600), 318, 366, 12, 18),
    tile(detail(hill(700, 1000, kProfile2b, 2, kLand2, 24, 18), 450, 600), 318, 366, 12, 18),
    fill(noise(hill(1000, 1600, kProfile2c, 1, kLand2Narrow, 3, 24), 1, 6), kDarkGreenCyan),
};

const std::array<Patch, 6> kPatches0 = {{
    {1290, 1430, 12, 18, colour_set({12, 15})},
    {1340, 1456, 18, 24, colour_set({0, 1})},
    {1455, 1518, 17, 24, kAny},
    {2416, 2440, 17, 24, kAny},
    {2436, 2480, 19, 24, colour_set({0, 1, 7, 8})},
    {2660, 2730, 14, 21, colour_set({7, 15})},
}};

// Patches may overlap, since all are marked before any is filled. One that covers rows 0 to 24 in
// every colour leaves its columns without a known skyline, which is then drawn between the nearest
// known ones on both sides.
const std::array<Patch, 15> kPatches1 = {{
    {975, 998, 0, 24, kAny},
    {1003, 1017, 0, 21, kAny},
    {996, 1046, 20, 24, colour_set({0, 1, 8})},
    {2600, 2665, 0, 12, colour_set({0, 2, 4, 6, 8, 10, 14})},
    {2598, 2612, 19, 24, kAny},
    {2598, 2626, 12, 17, colour_set({0})},
    {2600, 2672, 12, 24, colour_set({4, 14})},
    {2608, 2642, 15, 24, kAny},
    {2674, 2688, 0, 24, kAny},
    {2700, 2716, 0, 24, kAny},
    {2728, 2740, 0, 24, kAny},
    {2740, 2836, 19, 24, colour_set({0, 3, 8})},
    {2640, 2740, 21, 24, colour_set({0, 3, 8})},
    {2836, 2850, 0, 24, kAny},
    {2846, 2866, 15, 24, kAny},
}};

const std::array<Patch, 6> kPatches2 = {{
    {162, 179, 13, 23, kAny},
    {186, 203, 15, 23, kAny},
    {223, 245, 19, 22, colour_set({0, 7, 8})},
    {641, 657, 10, 24, colour_set({0, 7})},
    {2016, 2034, 0, 23, colour_set({0, 7, 8})},
    {2251, 2274, 0, 23, colour_set({0, 7, 8})},
}};

// The spans view the arrays above and copy nothing. The hash is that of the painted picture, so
// editing hills or patches leaves it unchanged.
const std::array<Retouch, 3> kRetouches = {{
    {0xDDD8C848C468F2CDull, kHills0, kPatches0},
    {0x61658111DE986D61ull, kHills1, kPatches1},
    {0x59407C9AF545B84Aull, kHills2, kPatches2},
}};

}  // namespace zolta::enhanced
