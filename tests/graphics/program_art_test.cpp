// zolta2026 with --graphics pc98 and mac on a fake game that shows the kit's garage
// picture and draws a line of its own: the other version's art in the shot with the
// game's line on top, the start-up's logs, and the DOS screens when no art is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "support/window_support.h"
#include "art_kit.h"
#include "support/program.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kArtGame = fs::path(ZOLTA_FIXTURE_DIR) / "ART_GAME.EXE";

class ProgramArtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  // The kit's DOS, PC-98 and Macintosh files in the game folder (with_art), and the
  // garage picture as the planes the fake game loads.
  void prepare(bool with_art, bool first_item_selected = false) {
    test_art::ArtKit kit;
    const fs::path from = kit.game(test_art::MacForm::hfs_image);
    for (const auto& item : fs::directory_iterator(from)) {
      const bool other_version = item.path().filename() == "PC98" || item.path().filename() == "MAC";
      if (other_version && !with_art) continue;
      fs::copy(item.path(), folder.game / item.path().filename(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    test_art::Bytes garage = test_art::kit_pixels(640, 200, 9);
    // The garage's first menu item selected: its area {0, 0, 82, 10} in colour 4.
    for (int y = 0; first_item_selected && y < 10; ++y) std::fill_n(garage.begin() + y * 640, 82, uint8_t{4});
    write_bytes(folder.game / "SCREEN.RAW", test::encode_planar(garage, 640, 200));
  }

  // The race frame instead: 320x200 with the kit's dashboard in rows 120-199, drawn by
  // the game and kept packed in its program image.
  void prepare_dashboard() {
    const test_art::Bytes dash = test_art::kit_pixels(320, 80, 40);
    test_art::Bytes frame(320 * 200, 0);
    std::copy(dash.begin(), dash.end(), frame.begin() + 120 * 320);
    write_bytes(folder.game / "SCREEN.RAW", test::encode_planar(frame, 320, 200));
    write_bytes(folder.game / "DASH.BIN", test_art::kit_packed(320, 80, 40));
  }

  ProgramResult race(const std::string& graphics, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--game", folder.game.string(), "--no-launcher", "--graphics", graphics,
                                     "--shot", "1", "--quit-after", "1.2"};
    args.insert(args.end(), more.begin(), more.end());
    return run_program(folder, args, Video::x11);
  }

  // The shot's colour at frame pixel (x, y) of a 320x200 frame.
  static uint32_t colour_at_320(const Shot& shot, double x, double y) { return colour_at(shot, 2 * x, y); }

  // The shot's colour at frame pixel (x, y) of the 640x200 frame in its 4:3 box.
  static uint32_t colour_at(const Shot& shot, double x, double y) {
    double w = shot.width();
    double h = shot.height();
    if (w * 3 > h * 4) w = h * 4 / 3;
    else h = w * 3 / 4;
    const double left = (shot.width() - w) / 2;
    const double top = (shot.height() - h) / 2;
    return shot.at(static_cast<int>(left + (x + 0.5) / 640.0 * w), static_cast<int>(top + (y + 0.5) / 200.0 * h));
  }

  static bool not_yet_names(const std::string& err, const std::string& word) {
    const size_t at = err.find("Not in this build yet");
    return at != std::string::npos && err.substr(at, err.find('\n', at) - at).find(word) != std::string::npos;
  }

  ProgramFolder folder{kArtGame};
};

TEST_F(ProgramArtTest, Pc98ArtWithTheGamesLineOnTop) {
  prepare(true);
  const ProgramResult run = race("pc98");
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Graphics: PC-98 art for 16 screens"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ms per frame to compose"), std::string::npos) << run.err;
  EXPECT_FALSE(not_yet_names(run.err, "art")) << run.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  // GARAGE.PIC in the generated palette, stretched over the frame.
  const test_art::Bytes pc98 = test_art::kit_pixels(640, 200, 31);
  for (const auto& [x, y] : {std::pair{300, 100}, std::pair{500, 150}, std::pair{20, 190}}) {
    EXPECT_EQ(colour_at(shot, x, y), test_art::kit_pc98_rgb(pc98[static_cast<size_t>(y * 640 + x)])) << x << "," << y;
  }
  // The game's line, in the PC-98 colour of its index.
  EXPECT_EQ(colour_at(shot, 80, 64), test_art::kit_pc98_rgb(15));
}

TEST_F(ProgramArtTest, MacintoshArtWithTheGamesLineOnTop) {
  prepare(true, true);
  const ProgramResult run = race("mac");
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Graphics: Mac art for 22 screens"), std::string::npos) << run.err;
  EXPECT_FALSE(not_yet_names(run.err, "art")) << run.err;
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  // PICT 17313 contained in the frame: its colour inside, the game's line in white on it.
  EXPECT_EQ(colour_at(shot, 6, 100), test_art::kit_pict_colour(17313));
  EXPECT_EQ(colour_at(shot, 80, 64), 0xFFFFFFu);
  // The selection's frame at art {266, 37, 47, 24}: frame x 332.5-391.25, y 30.2-42.7.
  EXPECT_EQ(colour_at(shot, 333.2, 36), 0xFFD020u);
  EXPECT_NE(colour_at(shot, 340, 36), 0xFFD020u);  // inside the frame
  // Below the contained art (it ends at row 189): black.
  EXPECT_EQ(colour_at(shot, 600, 195), 0u);
}

TEST_F(ProgramArtTest, APokedSpeedFillsTheMacintoshSpeedometer) {
  prepare(true);
  prepare_dashboard();
  const ProgramResult still = race("mac");
  ASSERT_EQ(still.exit_code, 0) << still.err;
  EXPECT_NE(still.err.find("Graphics: Mac art for 22 screens"), std::string::npos) << still.err;
  const Shot before((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(before.ok()) << still.err;
  // The speed at 224A:3AA1 becomes 200 half a second in.
  const ProgramResult fast = race("mac", {"--poke", "0.5:3AA1:00C8"});
  ASSERT_EQ(fast.exit_code, 0) << fast.err;
  const Shot after((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(after.ok()) << fast.err;
  // The dashboard art stretched over rows 120-199: its speedometer (art 120-176 x 75-136)
  // lies at frame x 75-110, y 161-194; the digits end at art x 176, y 108-121.
  EXPECT_EQ(colour_at_320(before, 200, 190), colour_at_320(after, 200, 190));  // the art away from the gauges
  EXPECT_NE(colour_at_320(before, 80, 164), colour_at_320(after, 80, 164));    // the bar, lit
  int digit_changes = 0;
  for (int x = 96; x < 110; ++x) digit_changes += colour_at_320(before, x, 182) != colour_at_320(after, x, 182);
  EXPECT_GT(digit_changes, 0);  // "200" in place of "00"
}

// The garage stands still: the art composed from it is shown as it comes and again for the
// window's own events, not at every refresh.
TEST_F(ProgramArtTest, StillArtIsShownOnlyWhenItChanges) {
  prepare(true);
  const ProgramResult run = run_program(
      folder, {"--game", folder.game.string(), "--no-launcher", "--graphics", "pc98", "--quit-after", "3"},
      Video::x11);
  ASSERT_FALSE(run.timed_out) << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const size_t at = run.err.find("Display: ");
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_LE(std::stoul(run.err.substr(at + 9)), 12u) << run.err;
}

TEST_F(ProgramArtTest, WithoutArtTheDosScreensAreShown) {
  prepare(false);
  // Without that version one line says why, and no line comes for each picture it lacks.
  struct Case {
    const char* graphics;
    const char* line;
  };
  const Case cases[] = {
      {"pc98", "Graphics: no PC-98 art found (the PC-98 version wasn't found); the DOS screens are shown\n"},
      {"mac", "Graphics: no Mac art found (the Macintosh version wasn't found); the DOS screens are shown\n"}};
  ProgramResult run;
  for (const Case& c : cases) {
    run = race(c.graphics);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    size_t lines = 0;
    for (size_t at = run.err.find("Graphics: "); at != std::string::npos; at = run.err.find("Graphics: ", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 1u) << run.err;
  }
  const Shot shot((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(shot.ok()) << run.err;
  constexpr uint32_t kEga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const test_art::Bytes dos = test_art::kit_pixels(640, 200, 9);
  EXPECT_EQ(colour_at(shot, 300, 100), kEga[dos[100 * 640 + 300]]);
  EXPECT_EQ(colour_at(shot, 80, 64), 0xFFFFFFu);
}

}  // namespace
}  // namespace zolta::testing
