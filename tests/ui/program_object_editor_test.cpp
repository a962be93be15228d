// zolta2026 --object-editor on a fake game: a model picked from the list, a cube added
// from the panel, dragged, nudged and coloured, undone and redone, saved as "My
// objects"; then the game played with that pack draws the edited model. And the close
// question answered with a name typed into the window, and an arrow key held down in it.
#include <gtest/gtest.h>

#include "support/wait.h"
#include "support/window_support.h"
#include "game/models/mirror.h"
#include "game/models/model_pack.h"
#include "game/models/model_table.h"
#include "host/memory.h"
#include "support/program.h"
#include "support/files.h"
#include "support/process.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <utility>
#include <future>
#include <thread>
#include <tuple>
#include <cstdio>

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kGame = fs::path(ZOLTA_FIXTURE_DIR) / "OBJECT_EDITOR_GAME.EXE";

// A scripted run of the editor: keys, pointer events and screenshots by the second. The
// window opens at 1280 x 960, so the interface is drawn at twice its size from the corner.
class Script {
 public:
  void key(double t, const std::string& name) { add("--editor-key", t, name); }
  void mouse(double t, const char* kind, int ui_x, int ui_y) {
    add("--editor-mouse", t, std::string(kind) + ":" + std::to_string(ui_x * 2 + 1) + "," + std::to_string(ui_y * 2 + 1));
  }
  void click(double t, int ui_x, int ui_y) {
    mouse(t, "move", ui_x, ui_y);
    mouse(t + 0.3, "down", ui_x, ui_y);
    mouse(t + 0.4, "up", ui_x, ui_y);
  }
  void shot(double t, const std::string& path) { add("--editor-shot", t, path); }
  std::vector<std::string> args;

 private:
  void add(const char* option, double t, const std::string& value) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f:", t);
    args.insert(args.end(), {option, time + value});
  }
};

class ProgramObjectEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }
  std::optional<game::ModelPack> load_pack(const std::string& name) {
    const fs::path path = folder.preferences() / "objects" / (name + ".zobj");
    std::string error;
    auto pack = game::ModelPack::parse(read_text(path), error);
    EXPECT_TRUE(pack) << path << ": " << error;
    return pack;
  }
  // The object editor run on the script until it quits at `quit_at` seconds.
  ProgramResult run_editor(const Script& script, const std::string& quit_at) {
    std::vector<std::string> args = {"--game", folder.game.string(), "--object-editor", "--editor-quit", quit_at};
    args.insert(args.end(), script.args.begin(), script.args.end());
    return run_program(folder, args, Video::x11);
  }
  // The same, then slot 1 of the pack it saved as "My objects" (empty when it did not
  // run to its end or saved no such slot).
  std::optional<game::ModelData> saved_slot_1(const Script& script, const std::string& quit_at) {
    const ProgramResult result = run_editor(script, quit_at);
    EXPECT_FALSE(result.timed_out) << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const auto pack = load_pack("My objects");
    if (!pack || pack->models.count(1) == 0) return std::nullopt;
    return pack->models.at(1);
  }
  ProgramFolder folder{kGame};
};

// The window's pixel at an interface pixel.
uint32_t ui_pixel(const Shot& shot, int x, int y) { return shot.at(x * 2 + 1, y * 2 + 1); }

TEST_F(ProgramObjectEditor, EditsSavesAndThePackPlays) {
  const std::string chosen = (folder.work / "chosen.bmp").string();
  const std::string edited = (folder.work / "edited.bmp").string();
  Script script;
  // Half a second between steps, so that a frame has found what lies under the pointer
  // even on a busy machine.
  script.click(0.5, 60, 84);  // the list's second row: slot 2, the cable car
  script.shot(1.0, chosen);
  script.click(1.2, 520, 93);  // Create: a cube, its faces picked
  // Sized twice as big by a drag from 20 to 40 pixels right of its centre in the Top
  // view (a Size drag needs nothing under the pointer, so it works however late the
  // frames come).
  script.key(1.8, "s");
  script.mouse(2.0, "move", 267, 152);
  script.mouse(2.3, "down", 267, 152);
  script.mouse(2.6, "move", 277, 152);
  script.mouse(2.9, "move", 287, 152);
  script.mouse(3.2, "up", 287, 152);
  script.key(3.5, "v");
  script.key(3.8, "Up");  // nudged north one grid step
  script.key(4.1, "3");   // cyan
  script.key(4.4, "ctrl+z");
  script.key(4.7, "ctrl+y");
  script.shot(5.5, edited);
  script.key(6.0, "ctrl+s");  // no name yet: the name prompt, "My objects"
  script.key(6.5, "Return");
  const std::string saved = (folder.work / "saved.bmp").string();
  script.shot(7.0, saved);
  const ProgramResult result = run_editor(script, "7.5");
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const Shot before(chosen);
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(ui_pixel(before, 150, 84), 0x28345Au);  // the chosen row
  EXPECT_EQ(ui_pixel(before, 150, 73), 0x161C30u);  // slot 1's row, no longer current
  const Shot after(edited);
  ASSERT_TRUE(after.ok());
  const uint32_t front = ui_pixel(after, 420, 150);  // the cube's south face in the Front view, shaded cyan
  EXPECT_LT(front >> 16, 8u) << std::hex << front;
  EXPECT_NEAR(static_cast<int>((front >> 8) & 0xFF), 135, 3) << std::hex << front;
  EXPECT_EQ((front >> 8) & 0xFF, front & 0xFF) << std::hex << front;
  // What to do with the saved set shows to its end on the status line (the title names it).
  const Shot said(saved);
  EXPECT_TRUE(text_at(said, 2, 6, 480 - 13, "Saved: choose it as the launch menu's Objects to play.", 0x62D96B));

  // Slot 2 as saved: its own 20 vertices, then the cube, 40 across round (116, -20, 34)
  // when added, sized to 80 and moved 2 north by the nudge, all six sides cyan.
  const auto pack = load_pack("My objects");
  ASSERT_TRUE(pack) << result.err;
  ASSERT_EQ(pack->models.size(), 1u);
  const game::ModelData& model = pack->models.at(2);
  ASSERT_EQ(model.vertices.size(), 28u);
  ASSERT_EQ(model.faces.size(), 7u);
  int16_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
  for (size_t v = 20; v < 28; ++v)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], model.vertices[v][a]);
      hi[a] = std::max(hi[a], model.vertices[v][a]);
    }
  EXPECT_EQ(std::vector<int>({lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]}), std::vector<int>({76, 156, -60, 20, -4, 76}));
  for (size_t f = 1; f < 7; ++f) EXPECT_EQ(model.faces[f].colour, 3) << f;

  // The game with that pack draws slot 2 with its 28 vertices: a bar of 28 rows.
  const ProgramResult game = run_program(
      folder, {"--game", folder.game.string(), "--no-launcher", "--objects", "My objects", "--shot", "1", "--quit-after", "1.3"},
      Video::x11);
  ASSERT_EQ(game.exit_code, 0) << game.err;
  EXPECT_NE(game.err.find("Objects: My objects (1 models, 0 of the city's objects)"), std::string::npos) << game.err;
  const Shot bars((folder.work / "shot_1.bmp").string());
  ASSERT_TRUE(bars.ok());
  EXPECT_EQ(bars.picture_at(24, 20 + 26), 0x00AA00u);  // the original's 20 rows end at 40
  EXPECT_EQ(bars.picture_at(24, 20 + 30), 0u);

  // And the model the game holds in slot 2, read back from its memory, is the one saved.
  const std::vector<uint8_t> image = read_bytes(folder.save_folder() / "MEMORY.BIN");
  ASSERT_EQ(image.size(), host::Memory::kSize);
  host::Memory memory;
  memory.data = image;
  const std::optional<game::ModelData> in_game = game::read_model(memory, 2);
  ASSERT_TRUE(in_game);
  EXPECT_EQ(in_game->vertices, model.vertices);
  // The game's table holds the faces in its drawing order: the same faces, in another order.
  auto sorted = [](std::vector<game::ModelData::Face> faces) {
    std::sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) {
      return std::tie(a.polygons, a.flags, a.colour) < std::tie(b.polygons, b.flags, b.colour);
    });
    return faces;
  };
  EXPECT_EQ(sorted(in_game->faces), sorted(model.faces));
}

// A set that can't be read, opened as from the launch menu: why shows whole on the
// status line of the window's first size (the title says the set is a new one).
TEST_F(ProgramObjectEditor, ASetThatCantBeReadSaysWhyWhole) {
  write_text(folder.preferences() / "objects" / "Broken.zobj", "not a pack\n");
  const std::string shot = (folder.work / "broken.bmp").string();
  const ProgramResult result = run_program(folder,
                                           {"--game", folder.game.string(), "--object-editor", "Broken",
                                            "--editor-shot", "0.3:" + shot, "--editor-quit", "0.6"},
                                           Video::x11);
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const Shot said(shot);
  const std::string why = "Couldn't open \"Broken\": not a ZOLTA! 2026 models file.";
  EXPECT_TRUE(text_at(said, 2, 6, 480 - 13, why, 0x62D96B));
  int after = 0;  // the line's pixels in the text's colour past its end
  for (int y = 480 - 13; y < 480 - 5; ++y)
    for (int x = 6 + 8 * static_cast<int>(why.size()); x < 640 - 23 * 6 - 4; ++x) after += ui_pixel(said, x, y) == 0x62D96Bu;
  EXPECT_EQ(after, 0);
}

// The editor opens on slot 1, which holds slot 2's model: the reference frame, vertices
// 4-19 at (10i, -i, 3i) and one triangle.
constexpr std::array<double, 3> kSlot1Centre = {115, -11.5, 34.5};

std::array<double, 3> centre_of(const game::ModelData& model) {
  std::array<double, 3> sum{0, 0, 0};
  for (size_t v = 4; v < model.vertices.size(); ++v)
    for (int a = 0; a < 3; ++a) sum[a] += model.vertices[v][a];
  for (double& s : sum) s /= static_cast<double>(model.vertices.size() - 4);
  return sum;
}

TEST_F(ProgramObjectEditor, AKeyInTheMiddleOfADragKeepsToTheDraggedModel) {
  // Every vertex picked and sized by a drag in the Top view; ] in the middle of it moves
  // on to slot 2, and the rest of the drag, Undo and Redo must not touch slot 2.
  Script script;
  script.key(0.5, "ctrl+a");
  script.key(0.8, "s");
  script.mouse(1.1, "move", 318, 202);  // empty space in the Top view's lower right corner
  script.mouse(1.4, "down", 318, 202);
  script.mouse(1.7, "move", 326, 210);  // away from the middle: bigger
  script.key(2.2, "]");
  script.mouse(2.7, "move", 340, 225);
  script.mouse(3.0, "up", 340, 225);
  script.key(3.4, "ctrl+z");
  script.key(3.8, "ctrl+y");
  script.key(4.2, "ctrl+s");
  script.key(4.7, "Return");
  const ProgramResult result = run_editor(script, "5.7");
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;

  const auto pack = load_pack("My objects");
  ASSERT_TRUE(pack) << result.err;
  EXPECT_TRUE(pack->objects.empty());
  ASSERT_EQ(pack->models.size(), 1u);
  ASSERT_EQ(pack->models.count(1), 1u);
  const game::ModelData& model = pack->models.at(1);
  ASSERT_EQ(model.vertices.size(), 20u);
  ASSERT_EQ(model.faces.size(), 1u);
  EXPECT_EQ(model.faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6}}));
  EXPECT_GT(model.vertices[19][0] - model.vertices[4][0], 150);  // sized up about its centre
  const auto centre = centre_of(model);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(centre[a], kSlot1Centre[a], 1.0) << a;
}

TEST_F(ProgramObjectEditor, AMirrorThatDoesNotFitLeavesNoStrayVertex) {
  // Shapes from the panel fill slot 1 to 127 vertices (20 + 3 x 26 + 16 + 9 + 4), all
  // east of the plane; the plane's mirror copy needs 4 and is refused, so Undo takes
  // the plane away again: 123 vertices, no face lost, nothing west of the plane.
  Script script;
  double t = 0.5;
  for (const auto& [x, y] : {std::pair{529, 110}, std::pair{529, 110}, std::pair{529, 110},  // spheres
                             std::pair{600, 110}, std::pair{600, 94}, std::pair{600, 126}}) {  // cylinder, cone, plane
    script.click(t, x, y);
    t += 0.6;
  }
  script.key(t, "m");
  script.key(t + 0.4, "ctrl+z");
  script.key(t + 0.8, "ctrl+s");
  script.key(t + 1.3, "Return");
  const std::optional<game::ModelData> saved = saved_slot_1(script, std::to_string(t + 2.3));
  ASSERT_TRUE(saved);
  const game::ModelData& model = *saved;
  EXPECT_EQ(model.vertices.size(), 20u + 3 * 26 + 16 + 9);
  EXPECT_EQ(model.faces.size(), 1u + 3 * 32 + 10 + 9);
  for (size_t v = 4; v < model.vertices.size(); ++v) EXPECT_GE(model.vertices[v][0], 0) << v;
}

TEST_F(ProgramObjectEditor, MirroringAMirroredModelAddsNothing) {
  // A cube from the panel on slot 1 (its triangle and the cube east of the plane), then
  // Ctrl+A and M six times: the first M mirrors all seven faces, the others find every
  // mirror there already.
  Script script;
  script.click(0.5, 520, 93);
  double t = 1.1;
  for (int press = 0; press < 6; ++press, t += 0.6) {
    script.key(t, "ctrl+a");
    script.key(t + 0.3, "m");
  }
  script.key(t, "ctrl+s");
  script.key(t + 0.5, "Return");
  const std::optional<game::ModelData> saved = saved_slot_1(script, std::to_string(t + 1.5));
  ASSERT_TRUE(saved);
  const game::ModelData& model = *saved;
  EXPECT_EQ(model.faces.size(), 2u * 7);
  EXPECT_EQ(model.vertices.size(), 20u + 8 + 3 + 8);  // the cube, then the triangle's and the cube's mirrors
  for (size_t f = 0; f < 7; ++f) EXPECT_EQ(game::mirror_face(model, static_cast<uint16_t>(f)), static_cast<int>(7 + f)) << f;
}

TEST_F(ProgramObjectEditor, UndoneBackToTheOpenedSetIsNotChanged) {
  // A cube, Ctrl+Z, Esc: the title has no "(changed)" and Esc leaves without asking, so
  // the program ends before the screenshot that the question would have waited for.
  const std::string before = (folder.work / "before.bmp").string();
  const std::string undone = (folder.work / "undone.bmp").string();
  const std::string asked = (folder.work / "asked.bmp").string();
  Script script;
  script.shot(0.4, before);
  script.click(0.6, 520, 93);
  script.key(1.2, "ctrl+z");
  script.shot(1.6, undone);
  script.key(2.0, "Escape");
  script.shot(3.0, asked);
  const ProgramResult result = run_editor(script, "4");
  ASSERT_FALSE(result.timed_out) << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string title = "Object editor: a new set  -  Falcora (yours)";
  for (const std::string& path : {before, undone}) {
    const Shot shot(path);
    ASSERT_TRUE(shot.ok()) << path;
    EXPECT_TRUE(text_at(shot, 2, 6, 3, title, 0xFFC23C)) << path;
  }
  EXPECT_FALSE(fs::exists(asked));
}

// A quit signal (a logout's SIGTERM) with unsaved edits waits on no question: the set
// is kept beside as "My objects (unsaved)", never over a file, the log says where, and
// the program ends; the editor's next start says so on its status line.
TEST_F(ProgramObjectEditor, AQuitSignalKeepsTheUnsavedSetBeside) {
  const fs::path edited = folder.work / "edited.bmp";
  Script script;
  script.click(0.6, 520, 93);  // Create: a cube
  script.shot(1.5, edited.string());
  std::vector<std::string> args = {"--game", folder.game.string(), "--object-editor"};
  args.insert(args.end(), script.args.begin(), script.args.end());
  const fs::path log = folder.dir / "log.txt";
  {
    ChildProcess program(background_program(folder, args), log.string());
    ASSERT_TRUE(wait_for([&] { return fs::exists(edited); }, kHangBound_ms)) << read_text(log);
    ::kill(program.pid(), SIGTERM);
    ASSERT_TRUE(wait_for([&] { return !program.running(); }, kHangBound_ms)) << read_text(log);
    EXPECT_EQ(program.exit_code(), 0) << read_text(log);
  }
  const fs::path kept = folder.preferences() / "objects" / "My objects (unsaved).zobj";
  EXPECT_NE(read_text(log).find("WARN: Object editor: kept the unsaved changes to \"My objects\" as " + kept.string() +
                                "."),
            std::string::npos)
      << read_text(log);
  const auto pack = load_pack("My objects (unsaved)");
  ASSERT_TRUE(pack);
  EXPECT_FALSE(*pack == game::ModelPack{});
  EXPECT_FALSE(fs::exists(folder.preferences() / "objects" / "My objects.zobj"));

  const fs::path next = folder.work / "next.bmp";
  Script again;
  again.shot(0.5, next.string());
  const ProgramResult result = run_editor(again, "1");
  ASSERT_FALSE(result.timed_out) << result.err;
  const Shot said(next.string());
  ASSERT_TRUE(said.ok());
  EXPECT_TRUE(text_at(said, 2, 6, said.height() / 2 - 13, "Changes kept at the last quit: \"My objects (unsaved)\".",
                      0x62D96B));
}

// On an X server of its own, so that the keys typed reach this program's window only.
class ProgramObjectEditorTyped : public ProgramObjectEditor {
 protected:
  OwnDisplay display_;
};

TEST_F(ProgramObjectEditorTyped, ClosingWithChangesAsksAndSavesUnderATypedName) {
  ASSERT_TRUE(display_.ready());
  // An edit by script (slot 1's faces coloured 5), then the player at the keyboard: Alt+Q
  // closes the window, Y answers the question, and the name is typed over the offered one.
  Script script;
  script.key(0.5, "Tab");
  script.key(0.7, "ctrl+a");
  script.key(0.9, "5");
  // A picture once the edit is made: the keyboard waits for it, however long the editor
  // took to start on a busy machine.
  const fs::path edited = folder.work / "edited.bmp";
  script.shot(1.2, edited.string());
  std::vector<std::string> args = {"--game", folder.game.string(), "--object-editor"};
  args.insert(args.end(), script.args.begin(), script.args.end());
  std::future<ProgramResult> run =
      std::async(std::launch::async, [&] { return run_program(folder, args, Video::x11); });
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for([&] { return fs::exists(edited); }, kHangBound_ms, std::chrono::milliseconds(50)));
  // Each key once the box it answers shows: Alt+Q's quit comes after the keys typed
  // behind it, and the name box drops the letters typed before it opened.
  EXPECT_TRUE(type_keys({"alt+q"}, 100));
  const auto question = [](const Shot& s) { return text_at(s, 2, 148, 229, "Save your changes?", 0xC5CAD6); };
  ASSERT_TRUE(question(*photograph(id, folder.dir / "question.bmp", "object_editor_close_question", question)));
  EXPECT_TRUE(type_keys({"y"}, 100));
  const auto asked = [](const Shot& s) { return text_at(s, 2, 220, 223, "Save the objects as:", 0xC5CAD6); };
  ASSERT_TRUE(asked(*photograph(id, folder.dir / "asked.bmp", "object_editor_name_prompt", asked)));
  std::vector<std::string> keys(10, "BackSpace");
  for (const char* k : {"T", "r", "u", "c", "k", "s", "Return"}) keys.emplace_back(k);
  EXPECT_TRUE(type_keys(keys, 60));
  const ProgramResult result = run.get();
  ASSERT_FALSE(result.timed_out) << result.err;
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto pack = load_pack("Trucks");
  ASSERT_TRUE(pack) << result.err;
  ASSERT_EQ(pack->models.count(1), 1u);
  for (const auto& face : pack->models.at(1).faces) EXPECT_EQ(face.colour, 5);
  EXPECT_FALSE(fs::exists(folder.preferences() / "objects" / "My objects.zobj"));
}

// The X server's own repeats of a held Right, however many, are one undo step: after a
// press of Right, the hold and one Ctrl+Z, the set saved is the one saved after the press.
TEST_F(ProgramObjectEditorTyped, AHeldArrowKeyIsOneUndoStep) {
  ASSERT_TRUE(display_.ready());
  Script script;
  script.key(0.5, "ctrl+a");  // every vertex picked
  const fs::path picked = folder.work / "picked.bmp";
  script.shot(0.9, picked.string());
  std::vector<std::string> args = {"--game", folder.game.string(), "--object-editor"};
  args.insert(args.end(), script.args.begin(), script.args.end());
  std::future<ProgramResult> run =
      std::async(std::launch::async, [&] { return run_program(folder, args, Video::x11); });
  const std::string id = find_window("ZOLTA! 2026");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for([&] { return fs::exists(picked); }, kHangBound_ms, std::chrono::milliseconds(50)));

  // The set as the next save writes it, once it differs from `previous`.
  const fs::path file = folder.preferences() / "objects" / "My objects.zobj";
  const auto next_save = [&](const std::string& previous) {
    std::string text;
    EXPECT_TRUE(wait_for(
        [&] {
          std::error_code ec;
          text = fs::exists(file, ec) ? read_text(file) : std::string();
          return !text.empty() && text != previous;
        },
        kHangBound_ms, std::chrono::milliseconds(50)));
    return text;
  };
  EXPECT_TRUE(type_keys({"Right"}, 100));
  EXPECT_TRUE(type_keys({"ctrl+s", "Return"}, 100));  // the name offered, "My objects"
  const std::string pressed = next_save("");

  ASSERT_TRUE(display_.repeat_keys(true));
  EXPECT_EQ(run_command({"xdotool", "keydown", "Right"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the repeat delay, many repeats
  EXPECT_EQ(run_command({"xdotool", "keyup", "Right"}), 0);
  ASSERT_TRUE(display_.repeat_keys(false));
  EXPECT_TRUE(type_keys({"ctrl+s"}, 100));
  const std::string held = next_save(pressed);
  EXPECT_TRUE(type_keys({"ctrl+z", "ctrl+s"}, 100));
  const std::string undone = next_save(held);
  EXPECT_TRUE(type_keys({"alt+q"}, 100));  // saved: the editor leaves without asking
  const ProgramResult result = run.get();
  ASSERT_FALSE(result.timed_out) << result.err;
  EXPECT_EQ(result.exit_code, 0) << result.err;

  EXPECT_EQ(undone, pressed);
  // The press moved every vertex one grid step; the hold moved them on the same way, a
  // step a repeat.
  std::string error;
  const auto after_press = game::ModelPack::parse(pressed, error);
  const auto after_hold = game::ModelPack::parse(held, error);
  ASSERT_TRUE(after_press && after_hold) << error;
  ASSERT_EQ(after_press->models.count(1), 1u);
  ASSERT_EQ(after_hold->models.count(1), 1u);
  const auto one = centre_of(after_press->models.at(1));
  const auto more = centre_of(after_hold->models.at(1));
  double step = 0, hold = 0;
  for (int a = 0; a < 3; ++a) {
    step += (one[a] - kSlot1Centre[a]) * (one[a] - kSlot1Centre[a]);
    hold += (more[a] - one[a]) * (one[a] - kSlot1Centre[a]);
  }
  EXPECT_GT(step, 0);
  EXPECT_GE(hold, 2 * step) << "the hold made fewer than two repeats";
}

}  // namespace
}  // namespace zolta::testing
