// The horizon backdrop on panoramas written into EGA memory by the test: the band checks
// of apply, its match threshold and reload rhythm, and the retouching on synthetic
// panoramas (none of which carries a real panorama's hash).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enhanced/backdrop.h"
#include "tests/enhanced/panorama_support.h"

namespace zolta::enhanced {
namespace {

using testing::write_panoramas;

// Drives the backdrop along two paths. The Backdrop tests put panoramas into an emulated EGA card,
// build a back picture showing one band of them and hand both to apply, then look at the picture,
// painted, hills and retry_in. The Retouch tests skip the card and pass a synthetic panorama with
// a handmade Hill or Patch straight to retouch_panorama. Addresses count groups of 8 pixels, 400
// to a panorama row and 40 to a screen row, hence the factor 8 wherever one becomes a pixel index.
// EGA memory has to be written before the load or apply that should see it.
constexpr size_t kAll = kPanoramaBytes * kPanoramaCount;

// A panorama of sky over ground in colour 2 with a skyline row per column.
std::vector<uint8_t> landscape(int skyline_row, uint8_t ground = 2) {
  // Starts as solid ground and paints sky from the top, so skyline_row is the first ground row:
  // landscape(12) has sky in rows 0 to 11, and sky_rows then gives 12.
  std::vector<uint8_t> p(kPanoramaBytes, ground);
  for (int j = 0; j < skyline_row; ++j) std::fill_n(p.begin() + j * kPanoramaWidth, kPanoramaWidth, kSkyColour);
  return p;
}

// Three distinct panoramas, each with a column pattern so that bands can be told apart.
std::vector<uint8_t> three_panoramas() {
  std::vector<uint8_t> all(kAll);
  for (size_t i = 0; i < kAll; ++i) {
    // The second remainder makes the columns past the circle repeat the first ones, as a
    // panorama's wrap columns must: column 2880 gets the value of column 0.
    const size_t column = i % kPanoramaWidth % kPanoramaCircle;
    // Adding 5 for each panorama keeps the three apart at equal columns: column 0 is 0, 5 and 10.
    // The remainder keeps values within the 16 EGA colours.
    all[i] = static_cast<uint8_t>((column / 7 + i / kPanoramaBytes * 5) % 16);
  }
  return all;
}

// A 320 x 200 back picture whose rows from dst show the band of the panorama area at src.
std::vector<uint8_t> back_showing(const std::vector<uint8_t>& area, int rows, uint32_t src, uint32_t dst) {
  std::vector<uint8_t> back(320 * 200, 0);
  for (int r = 0; r < rows; ++r) {
    // One row further is 400 addresses on in the panorama but 40 in the picture, and the window is
    // 40 addresses, or 320 pixels, wide.
    std::copy_n(area.begin() + (src + 400 * r) * 8, 320, back.begin() + (dst + 40 * r) * 8);
  }
  return back;
}

// Counts unbroken sky from the top of a column and stops at the first other colour, so sky showing
// below an object is not counted. A column of nothing but sky gives kPanoramaRows.
int sky_rows(const uint8_t* panorama, int column) {
  int n = 0;
  while (n < kPanoramaRows && panorama[n * kPanoramaWidth + column] == kSkyColour) ++n;
  return n;
}

// Each case breaks one bound. Address 361 plus a 40-wide window ends at 401, past the 400 of a
// row; 9200 is row 23 of the first panorama, so its second row would start at 9600 in the next
// one; 28400 is the last row of the third.
TEST(Backdrop, RefusesBandsOutsideThePanoramasWithoutLoading) {
  host::Ega ega;
  write_panoramas(ega, three_panoramas());
  // Sized for the 640-wide case, so the buffer matches the largest picture size passed to apply.
  std::vector<uint8_t> back(640 * 200, 0);
  const struct {
    const char* what;
    int rows;
    uint32_t src;
    uint32_t dst;
    int width;
    int height;
  } cases[] = {
      {"no rows", 0, 0, 0, 320, 200},
      {"a picture 640 wide", 2, 0, 0, 640, 200},
      {"no picture rows", 2, 0, 0, 320, 0},
      {"a window past the row's end", 2, 361, 0, 320, 200},
      {"a band from one panorama into the next", 2, 9200, 0, 320, 200},
      {"a band past the third panorama", 2, 28400, 0, 320, 200},
      {"a band below the picture", 2, 0, 40 * 199, 320, 200},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that an empty painted and a zero retry_in prove that this
    // very call stopped before it tried to load.
    Backdrop backdrop;
    EXPECT_FALSE(backdrop.apply(ega, c.rows, c.src, c.dst, back.data(), c.width, c.height)) << c.what;
    EXPECT_TRUE(backdrop.painted.empty()) << c.what;
    EXPECT_EQ(backdrop.retry_in, 0) << c.what;
  }
  Backdrop backdrop;
  const std::vector<uint8_t> area = three_panoramas();
  // The largest source and target still allowed: window 360 to 399 of row 23, shown on screen row
  // 199. An off-by-one in the bounds checks would refuse it.
  std::vector<uint8_t> last = back_showing(area, 1, 360 + 400 * 23, 40 * 199);
  EXPECT_TRUE(backdrop.apply(ega, 1, 360 + 400 * 23, 40 * 199, last.data(), 320, 200)) << "the last row's last window";
}

TEST(Backdrop, LoadsThePanoramasFromEgaMemory) {
  host::Ega ega;
  const std::vector<uint8_t> area = three_panoramas();
  write_panoramas(ega, area);
  Backdrop backdrop;
  backdrop.load(ega);
  ASSERT_EQ(backdrop.painted.size(), kAll);
  EXPECT_EQ(backdrop.painted, area);
  EXPECT_EQ(backdrop.hills, area) << "unknown panoramas are kept as painted";

  host::Ega text;  // a text mode renders no 320 x 200 page
  backdrop.load(text);
  // A failed load drops the panoramas loaded before it, so a stale set cannot be matched
  // afterwards.
  EXPECT_TRUE(backdrop.painted.empty());
}

TEST(Backdrop, RepaintsFromThreeQuartersOfTheBandAndKeepsWhatTheGameDrewOver) {
  host::Ega ega;
  const std::vector<uint8_t> area = three_panoramas();
  write_panoramas(ega, area);
  const int rows = 3;
  // Second panorama, row 4, 12 addresses or 96 pixels in, so that the panorama, row and column
  // parts of the address are all nonzero.
  const uint32_t src = 9600 + 400 * 4 + 12;
  const uint32_t dst = 40 * 20;
  // Three rows hold 960 pixels. With 240 changed, 720 still match, exactly three quarters; with
  // 241 changed, 719 match and the band is refused.
  for (const int differing : {80 * rows, 80 * rows + 1}) {
    Backdrop backdrop;
    backdrop.load(ega);
    // Bit 4 lies above the colours 0 to 15, so a pixel taken from hills can't be mistaken for a
    // painted one.
    for (uint8_t& h : backdrop.hills) h = static_cast<uint8_t>(h ^ 0x10);  // a retouch that shows
    std::vector<uint8_t> back = back_showing(area, rows, src, dst);
    for (int k = 0; k < differing; ++k) {
      // Spreads the changes evenly: k % rows picks the row and k / rows the column, so 240 changes
      // cover columns 0 to 79 of each row, and the 241st falls on column 80 of the first.
      const size_t at = (dst + 40 * (k % rows)) * 8 + static_cast<size_t>(k / rows);
      back[at] = static_cast<uint8_t>(back[at] ^ 1);
    }
    const std::vector<uint8_t> before = back;
    const bool repainted = backdrop.apply(ega, rows, src, dst, back.data(), 320, 200);
    if (differing == 80 * rows) {
      EXPECT_TRUE(repainted) << "exactly 240 per row match";
      for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < 320; ++x) {
          const size_t at = (dst + 40 * r) * 8 + static_cast<size_t>(x);
          const uint8_t painted = area[(src + 400 * r) * 8 + static_cast<size_t>(x)];
          // Matching is decided for the band as a whole but repainting pixel by pixel: a pixel
          // that still has its painted colour takes the one from hills, a different one is taken
          // as drawn over and stays.
          if (before[at] == painted) EXPECT_EQ(back[at], painted ^ 0x10) << r << "," << x;
          else EXPECT_EQ(back[at], before[at]) << "overdrawn pixel " << r << "," << x;
        }
      }
    } else {
      EXPECT_FALSE(repainted) << "one fewer";
      EXPECT_EQ(back, before);
      // EGA memory still holds the same panoramas, so reloading them cannot improve the match, and
      // the wait before the next reload begins.
      EXPECT_EQ(backdrop.retry_in, 60) << "a reload was tried and failed";
    }
  }
}

TEST(Backdrop, ReloadsOnTheSixtiethCallAfterAFailedReload) {
  host::Ega ega;
  const std::vector<uint8_t> old_area = three_panoramas();
  write_panoramas(ega, old_area);
  std::vector<uint8_t> new_area = old_area;
  // Shifting each colour by 3 leaves no pixel equal to the old panorama at the same place, so the
  // first apply can't match by chance.
  for (uint8_t& p : new_area) p = static_cast<uint8_t>((p + 3) % 16);
  std::vector<uint8_t> back = back_showing(new_area, 2, 400, 0);

  Backdrop backdrop;
  EXPECT_FALSE(backdrop.apply(ega, 2, 400, 0, back.data(), 320, 200)) << "the game shows another panorama";
  EXPECT_EQ(backdrop.retry_in, 60);
  write_panoramas(ega, new_area);  // the game puts the new panorama in EGA memory
  // The matching panorama is already in EGA memory, yet these calls must fail: each lowers
  // retry_in by one, from 60 down to 1, without loading.
  for (int call = 1; call <= 59; ++call) {
    ASSERT_FALSE(backdrop.apply(ega, 2, 400, 0, back.data(), 320, 200)) << "call " << call;
  }
  EXPECT_EQ(backdrop.retry_in, 1);
  EXPECT_TRUE(backdrop.apply(ega, 2, 400, 0, back.data(), 320, 200)) << "the 60th call reloads";
  EXPECT_EQ(backdrop.painted, new_area);
  EXPECT_TRUE(backdrop.apply(ega, 2, 400, 0, back.data(), 320, 200)) << "no reload needed now";
}

TEST(Backdrop, UnknownPanoramaIsRepaintedWithItself) {
  host::Ega ega;
  const std::vector<uint8_t> area = three_panoramas();
  write_panoramas(ega, area);
  // Address 19200 is the start of the third panorama, and 24 rows are its full height.
  std::vector<uint8_t> back = back_showing(area, 24, 19200, 0);
  const std::vector<uint8_t> before = back;
  Backdrop backdrop;
  EXPECT_TRUE(backdrop.apply(ega, 24, 19200, 0, back.data(), 320, 200));
  EXPECT_EQ(back, before);
  std::vector<uint8_t> copy(kPanoramaBytes);
  // False says that the hash is in no table, but the output is filled all the same, so a caller
  // can use the copy without looking at the result.
  EXPECT_FALSE(landscape_panorama(area.data(), copy.data()));
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), area.begin()));
}

// A baseline hill over columns first to end - 1. Fields at -1 stay so unless a test overwrites
// them, as the kept-columns test does with keep_tolerance, band_row, edge_colour and tile_first.
// Zero would not do as the unset value, since it is a real colour, row and column.
Hill plain_hill(int first, int end) {
  Hill h{};
  h.first = first;
  h.end = end;
  h.keep_tolerance = -1;
  // A colour set has one bit for each colour number; this one holds just colour 2, the ground of
  // landscape.
  h.colours = 1u << 2;
  h.keep_rows = 3;
  h.keep_limit = 24;
  h.band_row = -1;
  h.texture_first = -1;
  h.texture_depth = 2;
  h.edge_colour = -1;
  h.detail_first = -1;
  h.tile_first = -1;
  // Differs from the ground 2, the tower 7 and the stripe 10 used below, so a rebuilt body is easy
  // to tell from what was painted.
  h.fill_colour = 6;
  return h;
}

TEST(Retouch, HillWithoutProfileRunsStraightBetweenTheSkylinesBesideIt) {
  std::vector<uint8_t> painted = landscape(10);
  for (int c = 1000; c < 3200; ++c) {  // the land right of column 1000 lies lower
    for (int j = 10; j < 14; ++j) painted[j * kPanoramaWidth + c] = kSkyColour;
  }
  for (int c = 950; c < 970; ++c) {  // a tower
    for (int j = 0; j < 10; ++j) painted[j * kPanoramaWidth + c] = 7;
  }
  std::vector<uint8_t> out(kPanoramaBytes);
  // The tower lies inside the stretch and must not affect the line, which is drawn from the
  // columns just outside it.
  const Hill h = plain_hill(900, 1100);  // guard columns 899 (skyline 10) and 1100 (skyline 14)
  retouch_panorama(painted.data(), out.data(), std::span(&h, 1), {});
  for (const int c : {900, 950, 1000, 1050, 1099}) {
    // A drop of 4 rows over 201 columns. At column 950 that is 10 + 204 / 201 = 11.01, rounded to
    // 11; at 1099 it is 13.98, rounded to 14.
    const double expected = 10 + 4.0 * (c - 899) / (1100 - 899);
    EXPECT_EQ(sky_rows(out.data(), c), static_cast<int>(std::floor(expected + 0.5))) << c;
  }
  EXPECT_EQ(out[23 * kPanoramaWidth + 950], 6) << "the body takes the fill colour";
  EXPECT_EQ(out[23 * kPanoramaWidth + 899], 2) << "outside the stretch nothing changes";
}

TEST(Retouch, StretchPastTheCircleWrapsToItsStart) {
  const std::vector<uint8_t> painted = landscape(12);
  std::vector<uint8_t> out(kPanoramaBytes);
  // Profile columns run on past 2880 just as the hill's end does, so a stretch across the seam
  // needs no splitting: 2866 to 2899 covers 2866 to 2879 and then 0 to 19.
  static constexpr HillPoint kFlat[] = {{2860, 5}, {2910, 5}};
  Hill h = plain_hill(2866, 2900);
  h.profile = kFlat;
  retouch_panorama(painted.data(), out.data(), std::span(&h, 1), {});
  for (const int c : {2866, 2879, 0, 19}) EXPECT_EQ(sky_rows(out.data(), c), 5) << c;
  for (const int c : {2865, 20}) EXPECT_EQ(sky_rows(out.data(), c), 12) << c;
  // The wrap columns must show the retouched start of the circle, including columns 0 to 19 raised
  // here, or the seam would be visible.
  for (int j = 0; j < kPanoramaRows; ++j) {
    for (int c = 0; c < 320; ++c) {
      ASSERT_EQ(out[j * kPanoramaWidth + 2880 + c], out[j * kPanoramaWidth + c]) << "wrap column " << c;
    }
  }
}

TEST(Retouch, KeptColumnsBandsEdgesAndTiles) {
  // Ground of colour 2 with a stripe of colour 10 at row 20; the skyline at row 12.
  std::vector<uint8_t> painted = landscape(12);
  std::fill_n(painted.begin() + 20 * kPanoramaWidth, kPanoramaWidth, 10);
  std::vector<uint8_t> out(kPanoramaBytes);

  // The profile row equals the painted skyline, a difference of 0 within the tolerance of 1, so
  // the columns are kept: rows 12 and 13 stay and the fill begins at row 14.
  static constexpr HillPoint kNear[] = {{0, 12}, {500, 12}};  // within tolerance everywhere
  Hill kept = plain_hill(100, 200);
  kept.profile = kNear;
  kept.keep_tolerance = 1;
  kept.keep_rows = 2;
  retouch_panorama(painted.data(), out.data(), std::span(&kept, 1), {});
  EXPECT_EQ(sky_rows(out.data(), 150), 12);
  EXPECT_EQ(out[12 * kPanoramaWidth + 150], 2) << "kept rows under the skyline";
  EXPECT_EQ(out[14 * kPanoramaWidth + 150], 6) << "below the kept rows the fill";

  static constexpr HillPoint kLow[] = {{0, 8}, {500, 8}};
  Hill edged = plain_hill(100, 200);
  edged.profile = kLow;
  edged.edge_colour = 0;
  edged.band_row = 19;
  edged.band_first = 300;
  edged.band_end = 310;
  edged.band_source_row = 20;
  // The tile is columns 400 to 403 of rows 20 and 21, its ends exclusive: the stripe of colour 10
  // over ground of colour 2. It takes the place of the fill colour.
  edged.tile_first = 400;
  edged.tile_end = 404;
  edged.tile_top = 20;
  edged.tile_bottom = 22;
  retouch_panorama(painted.data(), out.data(), std::span(&edged, 1), {});
  EXPECT_EQ(sky_rows(out.data(), 150), 8);
  EXPECT_EQ(out[8 * kPanoramaWidth + 150], 0) << "edge on the top pixel";
  // Tiling alone would give row 19 the colour 2 of row 21, so a 10 here can come just from the
  // band.
  EXPECT_EQ(out[19 * kPanoramaWidth + 150], 10) << "band rows from the source row";
  EXPECT_EQ(out[12 * kPanoramaWidth + 150], (12 - 20) % 2 == 0 ? 10 : 2) << "body tiled from rows 20-21";
  EXPECT_EQ(out[13 * kPanoramaWidth + 150], 2);
  EXPECT_EQ(out[8 * kPanoramaWidth + 99], kSkyColour) << "outside the stretch nothing changes";
}

TEST(Retouch, PatchErasesABuildingAndFillsItFromBesideIt) {
  // Ground rows 12-23 in a two-colour pattern of period 2, a building of colour 7 on it.
  std::vector<uint8_t> painted = landscape(12);
  // The two colours alternate by column, so a fill copied from an odd distance would put 2 where
  // 10 belongs.
  for (int j = 12; j < kPanoramaRows; ++j) {
    for (int c = 0; c < kPanoramaWidth; ++c) painted[j * kPanoramaWidth + c] = (c % 2 == 0) ? 2 : 10;
  }
  for (int c = 500; c < 520; ++c) {
    for (int j = 4; j < 18; ++j) painted[j * kPanoramaWidth + c] = 7;
  }
  std::vector<uint8_t> out(kPanoramaBytes);
  // Columns 496 to 523 leave a margin of four on either side of the building, and the mask names
  // its colour 7 as the one to erase.
  const Patch patch{496, 524, 0, 24, 1u << 7};
  retouch_panorama(painted.data(), out.data(), {}, std::span(&patch, 1));
  for (int c = 500; c < 520; ++c) {
    EXPECT_EQ(sky_rows(out.data(), c), 12) << "sky down to the skyline beside it, column " << c;
    for (int j = 12; j < kPanoramaRows; ++j) {
      ASSERT_EQ(out[j * kPanoramaWidth + c], (c % 2 == 0) ? 2 : 10) << "ground pattern at " << j << "," << c;
    }
  }
  // Comparing the full picture also catches a change outside the building, which the loop above
  // doesn't look at.
  EXPECT_EQ(out, [&] {
    std::vector<uint8_t> clean = painted;
    for (int c = 500; c < 520; ++c) {
      for (int j = 4; j < 12; ++j) clean[j * kPanoramaWidth + c] = kSkyColour;
      for (int j = 12; j < 18; ++j) clean[j * kPanoramaWidth + c] = (c % 2 == 0) ? 2 : 10;
    }
    for (int j = 0; j < kPanoramaRows; ++j) {
      std::copy_n(clean.begin() + j * kPanoramaWidth, 320, clean.begin() + j * kPanoramaWidth + 2880);
    }
    return clean;
  }());
}

// Pins the retouch tables to known values, so that an accidental edit or a reordering of their
// records is noticed.
TEST(Retouch, TablesHoldTheirRecords) {
  EXPECT_EQ(kRetouches[0].hash, 0xDDD8C848C468F2CDull);
  EXPECT_EQ(kRetouches[1].hash, 0x61658111DE986D61ull);
  EXPECT_EQ(kRetouches[2].hash, 0x59407C9AF545B84Aull);
  // Comparing addresses shows that the record refers to this very table and not to another with
  // equal contents.
  EXPECT_EQ(kRetouches[0].hills.data(), kHills0.data());
  EXPECT_EQ(kRetouches[1].patches.size(), 15u);
  EXPECT_EQ(kRetouches[2].patches.data(), kPatches2.data());
  // Every hill's profile starts at or before its first column and ends at or after its last.
  for (const Retouch& r : kRetouches) {
    for (const Hill& h : r.hills) {
      // retouch_panorama accepts a hill without a profile, but the tables must not hold one;
      // stopping here also keeps front and back off an empty span.
      ASSERT_FALSE(h.profile.empty());
      EXPECT_LE(h.profile.front().column, h.first);
      EXPECT_GE(h.profile.back().column, h.end);
      EXPECT_EQ(h.texture_depth, 2);
      // Columns must rise strictly, as a repeated one would give two skyline rows for the same
      // place.
      for (size_t i = 1; i < h.profile.size(); ++i) EXPECT_LT(h.profile[i - 1].column, h.profile[i].column);
    }
  }
  const Hill& h = kHills1[1];
  EXPECT_EQ(h.first, 873);
  EXPECT_EQ(h.end, 976);
  EXPECT_EQ(h.keep_tolerance, 1);
  EXPECT_EQ(h.colours, (1u << 0) | (1u << 2) | (1u << 8));
  EXPECT_EQ(h.keep_rows, 4);
  EXPECT_EQ(h.keep_limit, 19);
  EXPECT_EQ(h.band_row, 19);
  EXPECT_EQ(h.noise_period, 5);
  EXPECT_EQ(h.tile_first, 928);
  EXPECT_EQ(h.tile_bottom, 19);
  EXPECT_EQ(kHills2[2].fill_weights.size(), 3u);
  EXPECT_EQ(kHills2[2].fill_weights[1].colour, 3);
  EXPECT_EQ(kHills2[2].fill_weights[1].weight, 60);
  EXPECT_EQ(kHills0[0].texture_end, 400);
  EXPECT_EQ(kPatches1[3].colours, 0x4555);  // 0, 2, 4, 6, 8, 10, 14
  EXPECT_EQ(kPatches0[4].colours, 0x0183);  // 0, 1, 7, 8
}

}  // namespace
}  // namespace zolta::enhanced
