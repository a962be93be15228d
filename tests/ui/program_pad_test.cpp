// A player with only a gamepad, on every screen a pad reaches in both programs, each run
// on an X display of its own with the program's test pad: the typed game folder chosen
// and left, both editors left with their "Save your changes?" answered, the race's key
// sheet opened and closed, and zolta_sfx changed, saved and left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/models/model_pack.h"
#include "sound/sfx_bank.h"
#include "sound/sfx_bank_file.h"
#include "support/display.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_support.h"
#include "ui/key_sheet.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGold = 0xFFC23C;
constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kWarning = 0xFF6464;
constexpr uint32_t kGridColour = 0x3A4256;

class ProgramPad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    ASSERT_FALSE(find_program("xdotool").empty());
    ASSERT_FALSE(find_program("import").empty());
  }

  // The program on `folder`, with the test pad, kept running.
  void start(const ProgramFolder& folder, const std::vector<std::string>& args, const std::string& program = "zolta2026",
             const std::vector<std::string>& env = {}) {
    const std::vector<std::string> argv = with_env(with_test_pad(background_program(folder, args, program)), env);
    log_ = folder.dir / "stderr.txt";
    child_ = std::make_unique<ChildProcess>(argv, log_.string());
    ASSERT_TRUE(child_->started());
  }

  // Presses and lets go of the pad's buttons, each once the program has seen the one before.
  void press(const std::vector<std::string>& buttons) {
    for (const std::string& button : buttons) {
      ASSERT_TRUE(child_->write_line(button));
      ASSERT_EQ(child_->line_starting("Test pad: ", kHangBound_ms), "Test pad: " + button) << read_text(log_);
    }
  }

  // The exit code once the program has ended (-1 after a hang).
  int finish() {
    const bool ended = wait_for([&] { return !child_->running(); }, kHangBound_ms, std::chrono::milliseconds(50));
    EXPECT_TRUE(ended) << read_text(log_);
    return ended ? child_->exit_code() : -1;
  }

  std::unique_ptr<Shot> photo(const ProgramFolder& folder, const std::string& id, const std::string& name,
                              const std::function<bool(const Shot&)>& ready) {
    return photograph(id, folder.dir / (name + ".bmp"), name, ready);
  }

  static bool menu_drawn(const Shot& s) { return count(s, kGold) > 200 && count(s, kBackground) > 100000; }

  OwnDisplay display_;
  std::unique_ptr<ChildProcess> child_;
  fs::path log_;
};

// Without a folder dialog the game folder's path is typed; a pad walks it instead. Back
// leaves the field; A opens it again, Down goes to the next folder beside the one the
// program runs in, which is the game's, and A takes it.
TEST_F(ProgramPad, TheTypedGameFolderChosenAndLeft) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE");
  const fs::path no_dialog = folder.dir / "bin";  // a search path without zenity
  fs::create_directories(no_dialog);
  const fs::path missing = folder.dir / "missing";
  // The folders beside the working folder "run", by name: "Game", "bin", "home", "run".
  start(folder, {"--game", missing.string()}, "zolta2026", {"PATH=" + no_dialog.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(folder, id, "pad_folder_missing", menu_drawn)));

  const std::string typing = "Type the game folder's path: Enter takes it, Esc drops it.";
  const auto typed = [&](const Shot& s) { return text_row(s, 2, 16, typing, kWarning) > 0; };
  press({"a"});  // row 0, selected without a game folder
  ASSERT_TRUE(typed(*photo(folder, id, "pad_folder_typing", typed)));
  press({"back"});
  const auto left = [&](const Shot& s) { return menu_drawn(s) && !typed(s) && count(s, kWarning) > 1000; };
  ASSERT_TRUE(left(*photo(folder, id, "pad_folder_left", left)));

  press({"a", "down", "a"});  // from "run" round the list to "Game"
  const auto found = [](const Shot& s) { return menu_drawn(s) && count(s, kWarning) == 0; };
  ASSERT_TRUE(found(*photo(folder, id, "pad_folder_found", found)));
  press({"back", "back"});  // Quit selected, then taken
  EXPECT_EQ(finish(), 0) << read_text(log_);
  const std::string settings = read_text(folder.settings_file());
  EXPECT_NE(settings.find("game_folder = " + folder.game.string() + "\n"), std::string::npos) << settings;
}

// The map editor, entered with A on the Map row, is left with Back; with a change made
// its "Save your changes?" is answered with A, and the name offered taken with A.
TEST_F(ProgramPad, TheMapEditorLeftAndItsQuestionAnswered) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "MAP_GAME.EXE");
  start(folder, {"--game", folder.game.string()});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(menu_drawn(*photo(folder, id, "pad_map_launcher", menu_drawn)));
  press({"up", "up", "up", "up", "up", "up", "a"});  // from Play up to the Map row
  const auto editing = [](const Shot& s) { return count(s, kGridColour) > 2000; };
  const auto first = photo(folder, id, "pad_map_editor", editing);
  ASSERT_TRUE(editing(*first));

  // A change: the big tile under the pointer in the middle of the map becomes water.
  ASSERT_EQ(run_command({"xdotool", "mousemove", "--window", id, std::to_string(first->width() / 3),
                         std::to_string(first->height() / 2)}),
            0);
  // Once the editor says which cell the pointer is over, W acts on its big tile.
  const auto pointing = [](const Shot& s) { return text_at(s, 2, 6, s.height() / 2 - 24, "Cell", 0xEEF0F4); };
  ASSERT_TRUE(pointing(*photo(folder, id, "pad_map_pointing", pointing)));
  ASSERT_EQ(run_command({"xdotool", "key", "w"}), 0);
  const auto changed = [](const Shot& s) { return text_at(s, 2, 6, 3, "Map editor: a copy of the original (changed)", kGold); };
  ASSERT_TRUE(changed(*photo(folder, id, "pad_map_changed", changed)));

  press({"back", "a", "a"});  // the question, Y, then the name "My map" taken
  ASSERT_TRUE(menu_drawn(*photo(folder, id, "pad_map_back", menu_drawn)));
  EXPECT_TRUE(fs::exists(folder.preferences() / "maps" / "My map.zmap")) << read_text(log_);
  press({"back", "back"});
  EXPECT_EQ(finish(), 0) << read_text(log_);
  EXPECT_NE(read_text(folder.settings_file()).find("map = My map\n"), std::string::npos);
}

// The object editor: Back lets go of what's picked, then closes; its question is
// answered with A and the name offered taken with A.
TEST_F(ProgramPad, TheObjectEditorLeftAndItsQuestionAnswered) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "OBJECT_EDITOR_GAME.EXE");
  const fs::path edited = folder.work / "edited.bmp";
  // An edit by script (slot 1's faces coloured 5), and a picture once it is made.
  start(folder, {"--game", folder.game.string(), "--object-editor", "--editor-key", "0.5:Tab", "--editor-key",
                 "0.7:ctrl+a", "--editor-key", "0.9:5", "--editor-shot", "1.2:" + edited.string()});
  ASSERT_TRUE(wait_for([&] { return fs::exists(edited); }, kHangBound_ms, std::chrono::milliseconds(50)))
      << read_text(log_);
  press({"back", "back", "a", "a"});
  EXPECT_EQ(finish(), 0) << read_text(log_);
  const std::string text = read_text(folder.preferences() / "objects" / "My objects.zobj");
  std::string error;
  const auto pack = game::ModelPack::parse(text, error);
  ASSERT_TRUE(pack) << error << read_text(log_);
  ASSERT_EQ(pack->models.count(1), 1u);
  for (const auto& face : pack->models.at(1).faces) EXPECT_EQ(face.colour, 5);
}

// In the race the pad's Y opens the key sheet and closes it again.
TEST_F(ProgramPad, TheKeySheetInTheRace) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE");
  start(folder, {"--game", folder.game.string(), "--no-launcher"});
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  const auto racing = [](const Shot& s) { return count(s, 0x0000AA) > 10000; };
  ASSERT_TRUE(racing(*photo(folder, id, "pad_race", racing)));
  press({"y"});
  const std::string pad_line = "Gamepad: Y opens and closes this; Start or Back closes it.";
  const auto sheet = [&](const Shot& s) {
    const int scale = ui::key_sheet_scale(s.width(), s.height());
    const int w = s.width() / scale;
    const int h = s.height() / scale;
    return text_at(s, scale, (w - 488) / 2 + 12, (h - 298) / 2 + 275, pad_line, 0x7C8396);
  };
  ASSERT_TRUE(sheet(*photo(folder, id, "pad_key_sheet", sheet)));
  press({"y"});
  ASSERT_TRUE(racing(*photo(folder, id, "pad_key_sheet_closed", racing)));
  ASSERT_EQ(run_command({"xdotool", "key", "--window", id, "alt+q"}), 0);
  EXPECT_EQ(finish(), 0) << read_text(log_);
}

// zolta_sfx: B to the settings, Right changes the first, Y saves, Back twice quits.
TEST_F(ProgramPad, TheSoundEditorChangedSavedAndLeft) {
  const ProgramFolder folder(fs::path(ZOLTA_FIXTURE_DIR) / "SHOW_GAME.EXE");
  const fs::path bank = folder.work / "pad.ini";
  start(folder, {"--bank", bank.string()}, "zolta_sfx");
  const std::string id = find_window("ZOLTA! 2026 Sound Editor");
  ASSERT_FALSE(id.empty());
  press({"b", "right", "y"});
  ASSERT_TRUE(wait_for([&] { return fs::exists(bank); }, kHangBound_ms, std::chrono::milliseconds(50)))
      << read_text(log_);
  press({"back", "back"});
  EXPECT_EQ(finish(), 0) << read_text(log_);
  std::string error;
  const std::optional<sound::SfxBank> saved = sound::load_sfx_bank(bank, error, nullptr);
  ASSERT_TRUE(saved) << error;
  EXPECT_FALSE(*saved == sound::SfxBank::defaults());
}

}  // namespace
}  // namespace zolta::testing
