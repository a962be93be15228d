// The object editor's whole state for one run: the game's models and city objects as
// read at start-up, the user's pack of edits with undo and redo, picks, tools and views.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/editor_script.h"
#include "platform/frame_pacer.h"
#include "enhanced/city_objects.h"
#include "enhanced/scene.h"
#include "game/models/mirror.h"
#include "game/models/model_change.h"
#include "game/models/model_data.h"
#include "game/models/model_names.h"
#include "game/models/model_pack.h"
#include "game/models/shapes.h"
#include "ui/object_editor/cmd.h"
#include "ui/object_editor/hit.h"
#include "ui/object_editor/view.h"
#include "ui/object_editor/viewport.h"

namespace zolta {
class GameDir;
class Gamepad;
class Presenter;
}  // namespace zolta

namespace zolta::ui {

struct MenuItem;
struct ToolButton;

// Item ids: 0-58 a model slot; kCityItem + routine a city object; kHeaderRow the list's
// header row in front of the city objects.
// The name a new set is offered under, and kept under when it has none.
inline constexpr const char* kNewPackName = "My objects";
inline constexpr int kCityItem = 0x10000;
inline constexpr int kHeaderRow = -2;

enum class Mode : int { Vertices = 0, Faces = 1 };
enum class Tool : int { Move = 0, Turn = 1, Size = 2 };
enum class ViewTool : int { None = 0, Pan = 1, Orbit = 2 };
enum class Prompt : int { None = 0, SaveAsName = 1, SaveChanges = 2, RevertObject = 3, RevertAll = 4, VertexPlace = 5 };

// What start-up reads out of the game: the model table's originals, the city objects
// that gave a model, and why model 1 is missing when it is.
struct GameObjects {
  std::array<std::optional<game::ModelData>, game::kModelSlots> originals;
  std::map<uint16_t, game::ModelData> city_originals;
  std::vector<enhanced::CityObject> city_objects;
  // The slot whose model installing city objects moves into the model area, or -1.
  int moved_slot = -1;
  std::string error;  // "it didn't start", the boot message, or empty
};

// Boots a private emulated PC on the game, runs it to its start point and reads every
// model and the city's objects; the PC and its temporary save folder are gone after.
GameObjects read_game_objects(const GameDir& game_dir);

// The pack's entry for an item, or null.
const game::ModelData* edited(const game::ModelPack& pack, int id);
// The pack's entry for an item, created empty when missing.
game::ModelData& edit_slot(game::ModelPack& pack, int id);
// Removes the item's entry, if any.
void unedit(game::ModelPack& pack, int id);

class Editor {
 public:
  // One undo step: what an edit changed in an item's pack entry. It holds one side of
  // the change, the entry before the edit while it waits in `undo` and after it while it
  // waits in `redo`; undo and redo swap that side with the pack's.
  struct Edit {
    int slot = 0;
    bool entry = false;  // whether the item has an entry on the side held
    // That side's model (the original's when it has no entry) against the pack's.
    game::ModelChange change;
  };

  // A key press as the key table acts on it: the key, Shift, Ctrl and Alt, and whether
  // it is a repeat of a held key.
  struct KeyPress {
    SDL_Keycode key = 0;
    uint16_t mods = 0;
    bool repeat = false;
  };

  // The undo step a held key's repeats add to: the key, the item and the picks after its
  // last edit, and the number of steps then.
  struct KeyRun {
    SDL_Keycode key = 0;
    uint16_t mods = 0;
    int slot = 0;
    Mode mode = Mode::Vertices;
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> faces;
    std::size_t steps = 0;
  };

  // A snap guide of a live drag: on the vertex (line_axis -1) or in line with it on
  // axis 0 x, 1 y, 2 z.
  struct Guide {
    int vertex = 0;
    int line_axis = -1;
  };

  // A vertex drag and, beside it, a box pick.
  struct Drag {
    bool armed = false;
    bool moved = false;
    int view = 0;
    int grab = -1;  // the grabbed vertex, -1 for none
    std::array<double, 3> pivot{0, 0, 0};
    double depth = 1.0;
    bool clear_on_click = false;
    int pick_on_click = -1;
    std::vector<std::pair<uint16_t, game::ModelData::Vertex>> start;  // ascending by vertex
    std::vector<game::MirrorPair> twins;
    std::vector<Guide> guides;
    std::string note;

    bool box = false;
    int box_view = -1;
    std::array<float, 2> box_from{0, 0};
    std::array<float, 2> box_to{0, 0};
    bool box_add = false;
  };

  Editor(Presenter& presenter, Gamepad& gamepad, const GameDir& game_dir, std::filesystem::path objects_dir,
         std::string start_name, const EditorScript* script);

  // ---- start-up and state ----

  // The whole start-up up to the loop: the loading page, reading the game through
  // `read` (read_game_objects, or what a test hands in), the failure page (false: return
  // start_name), lists, pack, viewports, framing, clock and density.
  bool start_up(const std::function<GameObjects()>& read);
  // Start-up after the game was read: false with the failure page's text when model 1
  // is missing. Shows no page.
  bool open(GameObjects objects, std::string& failure);

  void notice(const std::vector<std::string>& lines, bool wait);
  // A status message; `path`, when the message names a file, is what may be cut from it
  // to fit.
  void say(std::string text, std::string path = {});
  void frame_model();
  void step_model(int delta);
  std::string item_name(int id) const;
  // The model the editor shows and edits for `current`.
  const game::ModelData& shown() const;
  std::string leave();

  // ---- undo, redo, saving ----

  const game::ModelData& original_of(int id) const;
  // Opens one undo step on the current item (ending an armed drag first, kept).
  game::ModelData& begin_edit();
  // Closes the step: false when it was taken back because the pack no longer fits the
  // model area (the status says so). A repeat of the held key whose edit made the newest
  // step, on the same item and picks, adds to that step instead.
  bool end_edit();
  void put(int id, const std::optional<game::ModelData>& model);
  void undo_edit();
  void redo_edit();
  // The answers Y to the RevertObject and RevertAll questions; both close the question.
  void revert_object();
  void revert_all();
  void end_drag(bool keep);
  bool save(const std::string& name);
  // Keeps the unsaved pack as a copy beside its file, never over a file ("Trees
  // (unsaved)", kNewPackName's for a set without a name), and logs where or why not;
  // for a quit the player wasn't asked about.
  void keep_unsaved() const;
  void start_save_as(bool then_close);
  // `unsaved` from whether the pack differs from the one last opened or saved.
  void note_changes();

  // ---- the game's limits ----

  // The bytes the pack takes in the game's 64 KB model area, with `model` as the current
  // item's when given: every entry, and the model that city objects move out of the
  // table's way.
  std::size_t pack_area_bytes(const game::ModelData* model = nullptr) const;
  // Empty when `trial`, in place of the shown model, keeps within the game's face and
  // model-area limits or grows nothing past them; else the limit's sentence.
  std::string room_fault(const game::ModelData& trial) const;

  // ---- commands ----

  void run_cmd(Cmd cmd, int arg);
  bool enabled(Cmd cmd) const;
  // The view commands act on: the open view menu's, else the hovered, else the active.
  int target_view() const;
  void clear_picks();

  // ---- model operations ----

  std::set<uint16_t> selected_vertices() const;
  std::array<double, 3> selection_centre() const;
  std::vector<uint16_t> with_mirrors(game::ModelData model, std::vector<uint16_t> faces) const;
  void nudge(const std::array<double, 3>& delta);
  void turn_by(const std::array<double, 3>& axis_unit, double degrees);
  void size_by(double factor);
  void transform_picked(const std::array<double, 3>& place);
  void delete_picked();
  void set_mode(Mode new_mode);
  void mirror_copy();
  void extrude_picked();
  void new_vertex();
  void new_face();
  void flip_picked();
  void add_shape(game::Shape shape);
  void toggle_flag(uint16_t bit);
  void set_colour(uint8_t new_colour);

  // ---- the screen: input, views, scene, interface and the per-frame loop ----

  // The loop, once start_up succeeded; returns the pack name to show.
  std::string run();
  std::optional<std::string> handle(const SDL_Event& e);
  std::optional<std::string> on_key(const SDL_Event& e);
  int view_at(float x, float y) const;
  void arm_drag(int view, int grab);
  void build_scene();
  void draw_ui();
  bool checked(Cmd cmd, int arg) const;
  void add_hit(int x, int y, int w, int h, Cmd cmd, int arg, std::string tip);
  void icon_button(int x, int y, const ToolButton& b);
  void text_button(int x, int y, int w, const std::string& label, Cmd cmd, int arg, std::string tip);
  void check_box(int x, int y, int w, const std::string& label, Cmd cmd);
  void draw_dropdown(int x, int y, const std::vector<MenuItem>& items);
  void draw_prompts();
  // One frame of the loop; a name when the editor ends.
  std::optional<std::string> frame();
  // Canvas, scale and views for an output of that size.
  void lay_out(int output_w, int output_h);
  // The hit, view, vertex and face under the pointer, from last frame's hits and caches.
  void find_hover();
  // Pushes the script's due keys and mouse events and asks for its due screenshots, all
  // in time order: one mouse event a frame at most, a screenshot in a frame of its own;
  // true when its quit time has come and everything went out before.
  bool play_script(uint64_t t_ms);
  // Drops picks the shown model no longer has.
  void clean_picks();
  void on_text(const char* text);
  void on_motion(float x, float y);
  void on_press(float x, float y, uint8_t button);
  void on_release(uint8_t button);
  void on_wheel(float amount);
  void key_table(SDL_Keycode key, bool shift, bool ctrl, bool alt);
  // The corner of a face visible in the view that lands nearest to (x, y), or -1.
  int nearest_corner(int view, int face, float x, float y) const;
  // One pointer movement of an armed drag.
  void drag_step(float x, float y, bool ctrl, bool alt);
  void move_step(game::ModelData& model, float x, float y, bool alt);
  void snap_target(const game::ModelData& model, std::array<double, 3>& target);
  // The interface pixel under the pointer.
  void pointer_cell(int& px, int& py) const;
  void frame_box(int x, int y, int w, int h, uint32_t colour);
  void draw_tooltip(const std::string& tip, int px, int py);
  void prompt_box(const std::vector<std::pair<std::string, uint32_t>>& lines);
  void draw_panel();
  void panel_heading(const std::string& text, int y);

  // ---- fields ----

  Presenter& presenter;
  Gamepad& gamepad;
  const GameDir& game_dir;
  std::filesystem::path objects_dir;
  std::string start_name;
  const EditorScript* script = nullptr;
  Canvas canvas;
  int window_w = 0;
  int window_h = 0;
  int ui_scale = 1;
  int ui_w = 640;
  int ui_h = 400;
  float ui_x = 0;
  float ui_y = 0;
  std::vector<uint8_t> pad_keys;
  float density = 1.0f;
  uint64_t started_ns = 0;
  size_t next_key = 0;
  size_t next_shot = 0;
  size_t next_mouse = 0;
  std::array<std::optional<game::ModelData>, game::kModelSlots> originals;
  std::map<uint16_t, game::ModelData> city_originals;
  std::vector<enhanced::CityObject> city_objects;
  std::vector<int> item_order;
  std::vector<int> list_rows;
  game::ModelPack pack;
  game::ModelPack saved_pack;  // the pack as opened or last saved
  int moved_slot = -1;
  std::string pack_name;
  std::string status;
  std::string status_path;
  uint64_t status_ns = 0;
  static constexpr uint64_t kStatusNs = 4'000'000'000;  // how long a status message stays
  FramePacer pacer;
  int current = 1;
  std::vector<Edit> undo;
  std::vector<Edit> redo;
  std::optional<KeyPress> pressing;  // while the key table acts on a key
  bool key_stepped = false;          // that key's edit made or added to a step
  std::optional<KeyRun> key_run;
  bool unsaved = false;
  bool leaving = false;
  std::optional<game::ModelData> before;
  Mode mode = Mode::Vertices;
  Tool tool = Tool::Move;
  ViewTool view_tool = ViewTool::None;
  std::vector<uint16_t> picked_vertices;
  std::vector<uint16_t> picked_faces;
  bool symmetry = false;
  bool snap = true;
  bool four_views = true;
  bool shading = true;
  bool edges = false;
  bool show_keys = false;
  std::string keys_altgr;  // the key sheet's line on the shortcut characters AltGr types here
  char axis = 0;  // 'x', 'y', 'z' or 0
  int grid_base = 1;
  int grid = 1;
  int shape_size = 16;
  double radius = 40.0;
  uint8_t colour = 15;
  int panel_tab = 0;
  std::array<Viewport, 4> viewports;
  std::array<View, 4> views;
  std::array<ViewBox, 4> view_boxes{};
  std::array<bool, 4> view_shown{};
  std::array<ScreenCache, 4> screen;
  int active_view = 3;
  Prompt prompt = Prompt::None;
  std::string prompt_text;
  bool quit_after = false;
  bool close_after_save = false;
  // The name of other objects saved already that a first Enter in the name box gave: a
  // second Enter replaces them.
  std::string replace_asked;
  int list_scroll = 0;
  bool scroll_to_current = false;
  int open_menu = -1;
  int view_menu = -1;
  std::array<int, 8> menu_x{};
  float mouse_x = -1;
  float mouse_y = -1;
  float press_x = 0;
  float press_y = 0;
  bool orbiting = false;
  bool panning = false;
  int nav_view = 0;
  Drag drag;
  int hover_view = -1;
  int hover_vertex = -1;
  int hover_face = -1;
  int hover_hit = -1;
  std::vector<Hit> hits;
  enhanced::Scene scene;

 private:
  // The item current becomes, with the picks cleared, the views framed and the list
  // scrolled to it; a drag still armed ends first, kept, on the item it began on.
  void choose(int id);
  // Swaps the step's side of its item with the pack's: undo and redo.
  void swap_step(Edit& step);
  // Records the edit just closed on the current item, from `was` (the entry before it;
  // empty: none) to its entry now: a step of its own, or added to the held key's step.
  void record_step(std::optional<game::ModelData> was);
  // The moving rule of nudge, turn, size and place: one edit over the selection, each
  // vertex taken to the point `move` gives, rounded and clamped, twins kept mirrored.
  template <typename Move>
  void move_selected(Move&& move);
};

// The object editor's screen: reads the game, then runs until the user leaves; the
// name of the pack to show.
std::string run_object_editor(Presenter& presenter, Gamepad& gamepad, const GameDir& game_dir,
                              const std::filesystem::path& objects_dir, const std::string& start_name,
                              const EditorScript* script);

// The editor's rounding of a computed coordinate: half away from zero, within +-32000.
int16_t model_coordinate(double value);

}  // namespace zolta::ui
