// The race's two-player markers object: what draw_pixels paints into the plain
// picture, and Tab's toggle with its banner time.
#include <gtest/gtest.h>

#include <vector>

#include "app/player_markers.h"

namespace zolta {
namespace {

// Stores the low byte first, so 1600 (0x0640) becomes 0x40 and then 0x06. The cast on offset + 1
// wraps 0xFFFF round to 0, which keeps the second write inside a 65,536-byte block.
void put16(std::vector<uint8_t>& ds, uint16_t offset, int value) {
  ds[offset] = static_cast<uint8_t>(value & 0xFF);
  ds[static_cast<uint16_t>(offset + 1)] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The camera behind the own car at (1000, 1000), the other car 600 ahead, the window
// 0-319 by 0-99.
std::vector<uint8_t> race_ds() {
  // One byte for each 16-bit offset, so put16 cannot run off the end. What the list below leaves
  // out stays zero.
  std::vector<uint8_t> ds(65'536, 0);
  for (const auto& [offset, value] : {std::pair{0x2C71, 800}, {0x2C73, 1000}, {0x2C75, 60}, {0x315E, 0}, {0x315A, 0},
                                      {0x3160, 319}, {0x315C, 99}, {0x3169, 160}, {0x316B, 50}, {0x2D35, 1000},
                                      {0x2D37, 1000}, {0x2F09, 1600}, {0x2F0B, 1000}}) {
    put16(ds, static_cast<uint16_t>(offset), value);
  }
  return ds;
}

// Fills the picture with index 2, the value changed() takes as untouched; anything painted in
// index 2 would go uncounted.
Framebuffer picture(int width) {
  Framebuffer f;
  f.width = width;
  f.height = 200;
  f.pixels.assign(static_cast<size_t>(width) * 200, 2);
  f.palette = kEgaPalette;
  return f;
}

// Counts pixels in rows top to bottom - 1, which lets a test look at the arrow, tag and banner
// bands separately.
int changed(const Framebuffer& f, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < f.width; ++x) n += f.pixels[static_cast<size_t>(y * f.width + x)] != 2 ? 1 : 0;
  }
  return n;
}

// One object goes through shown, banner only, and neither. Each step draws into a new picture so
// that earlier paint cannot add to the count.
TEST(PlayerMarkersObject, DrawsIntoThePlainPictureOnlyWhenShownOrBannered) {
  host::Machine machine(host::MachineConfig{});
  PlayerMarkers markers(machine, true);
  markers.other_name = "Racer7";
  const std::vector<uint8_t> ds = race_ds();

  Framebuffer wide = picture(640);
  markers.draw_pixels(ds.data(), false, wide, 0);
  EXPECT_EQ(changed(wide, 0, 200), 0) << "a 640-wide picture is not the game's";

  Framebuffer shown = picture(320);
  markers.draw_pixels(ds.data(), false, shown, 0);
  EXPECT_GT(changed(shown, 0, 24), 40) << "the arrow";
  EXPECT_GT(changed(shown, 50, 64), 100) << "the tag";

  // The banner ends two seconds after the given time: 1,000 + 2,000,000,000 ns. The end is
  // exclusive, so 2,000,000,999 still draws it and 2,000,001,000 does not.
  markers.toggle(1'000);
  EXPECT_FALSE(markers.shown);
  EXPECT_EQ(markers.banner_until_ns, 2'000'001'000u);
  EXPECT_STREQ(markers.banner_text(), "Name tag and arrow: off");
  Framebuffer banner = picture(320);
  markers.draw_pixels(ds.data(), false, banner, 2'000'000'999);
  EXPECT_GT(changed(banner, 5, 15), 200) << "the banner";
  EXPECT_EQ(changed(banner, 50, 64), 0) << "no tag while off";
  Framebuffer later = picture(320);
  markers.draw_pixels(ds.data(), false, later, 2'000'001'000);
  EXPECT_EQ(changed(later, 0, 200), 0) << "off and the banner's time is over";
}

TEST(PlayerMarkersObject, LayeredPictureAtTheDisplaysResolution) {
  host::Machine machine(host::MachineConfig{});
  PlayerMarkers markers(machine, true);
  markers.other_name = "Racer7";
  std::vector<uint8_t> ds = race_ds();
  // The mirror looks back from the camera at the window 200-300 by 4-30.
  for (const auto& [offset, value] : {std::pair{0x35A3, 200}, {0x35A5, 4}, {0x35A7, 300}, {0x35A9, 30},
                                      {0x35AB, 17}, {0x35AD, 250}}) {
    put16(ds, static_cast<uint16_t>(offset), value);
  }
  enhanced::Scene scene;
  enhanced::Scene mirror;
  enhanced::Scene overlay;
  // Stale vertices left in on purpose: if the call only appended, the count below would be 17 and
  // not 14.
  overlay.vertices.resize(3);  // last frame's
  add_layered_markers(markers, ds.data(), true, 4, 4, true, scene, mirror, overlay, 0);
  EXPECT_EQ(overlay.vertices.size(), 14u) << "emptied, then the window arrow";
  EXPECT_FALSE(scene.vertices.empty()) << "the tag";
  EXPECT_TRUE(mirror.vertices.empty()) << "the other car is ahead, not in the mirror";
  const size_t tag = scene.vertices.size();

  markers.toggle(0);
  // A new scene, so its vertex count comes from the second call alone. Time 1 lies within the
  // banner's two seconds, which began at 0.
  enhanced::Scene off;
  add_layered_markers(markers, ds.data(), true, 4, 4, true, off, mirror, overlay, 1);
  EXPECT_TRUE(overlay.vertices.empty());
  EXPECT_GT(off.vertices.size(), 8u) << "the banner alone";
  EXPECT_NE(off.vertices.size(), tag);
}

}  // namespace
}  // namespace zolta
