// The map editor's map and its edits: the original and the working city, the top-down
// picture kept in step with every change, strokes with undo and redo, and saving by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "enhanced/topdown.h"
#include "enhanced/world.h"
#include "game/city_map.h"

namespace zolta::ui {

// One undoable edit.
struct Change {
  int32_t kind = 0;   // 0 a cell of a design, 1 the design of a big tile, 2 the ground of a big tile
  int32_t index = 0;  // kind 0: design x 256 + cell; kinds 1 and 2: the big tile (0-24)
  uint16_t old_cell = 0;
  uint16_t new_cell = 0;  // low byte the type, high byte the height level
  uint8_t old_byte = 0;
  uint8_t new_byte = 0;  // design number or ground value
};

// The name a new map is offered under, and kept under when it has none.
inline constexpr const char* kNewMapName = "My map";

class MapEdits {
 public:
  static constexpr int kPixelsPerCell = 32;
  static constexpr uint8_t kLand = 7;
  static constexpr uint8_t kWater = 9;

  // Where the picture's pixels go: the whole picture, then changed rectangles of it.
  struct Sink {
    std::function<void(const std::vector<uint32_t>& pixels, int w, int h)> whole;
    std::function<void(const std::vector<uint32_t>& pixels, int x, int y, int w, int h)> part;
  };

  // The working map starts as a copy of the original; nothing is drawn until repaint.
  MapEdits(const game::CityMap& original, const enhanced::World& world, std::filesystem::path maps_folder,
           Sink sink);

  // Opens the named map file over the working map; a failure keeps the original, clears
  // the current name and says why.
  void open(const std::string& name);

  // Rebuilds and uploads the whole picture from the working map.
  void repaint();
  void apply(const Change& change, bool use_new);
  void record(const Change& change);
  void commit();

  // The left button: a press on a cell, moves to cells (a straight line from the last
  // one), the release that makes the stroke one undo step. A move off the map ends the
  // line (paint_off_map); the next cell painted starts a new one, in the same stroke.
  void paint_start(int row, int column);
  void paint_to(int row, int column);
  void paint_off_map();
  void paint_end();

  // The big tile's design one up or down (wrapping over the 12), and land or water, each
  // an undo step. A `repeat` of a held key adds to the newest step instead when that step
  // is the same key's edit of the same tile and nothing came after it; repeats that come
  // back to where the key's step began leave no step.
  void step_design(int tile, int step, bool repeat = false);
  void flip_ground(int tile, bool repeat = false);

  void undo();
  void redo();
  // The original map again, as one unsaved change that can't be undone.
  void start_again();
  // Writes the working map under the name; false (still dirty) when it can't.
  bool save(const std::string& name);
  // Keeps the unsaved working map as a copy beside its file, never over a file
  // ("Downtown (unsaved)", kNewMapName's for a map without a name), and logs where or
  // why not; for a quit the player wasn't asked about.
  void keep_unsaved() const;
  // Where the next start says what keep_unsaved kept for the map `name` and not dealt
  // with since: a message for the status line, or empty.
  static std::string kept_note(const std::filesystem::path& maps_folder, const std::string& name);
  // A message for the status line; `path`, when the message names a file, is what may
  // be cut from it to fit.
  void say(std::string text, std::string path = {});

  // The working map's cell as the 16-bit form of a Change.
  uint16_t cell_word(int row, int column) const;

  game::CityMap original;
  game::CityMap working;
  std::filesystem::path maps_folder;
  std::string current_name;
  // Whether the working map's cells, designs or ground differ from the map as it was
  // opened or last saved.
  bool dirty = false;
  std::string message;
  std::string message_path;
  uint64_t message_ns = 0;
  uint8_t brush_type = 0;
  uint8_t brush_height = 0;
  std::vector<Change> stroke;
  std::vector<std::vector<Change>> undo_stack;
  std::vector<std::vector<Change>> redo_stack;
  bool painting = false;
  int last_row = -1;
  int last_column = -1;
  enhanced::TopDown picture;

 private:
  void paint_cell(int row, int column);
  void render_and_upload(int row0, int column0, int row1, int column1);
  void note_changes();
  // Records a key's edit of a big tile: a step of its own, or added to the held key's.
  void key_edit(const Change& change, int step, bool repeat);

  // The newest step when a key's edit of a big tile made it and nothing came after: its
  // kind, tile and step (the design's direction).
  struct KeyStep {
    int32_t kind = 0;
    int32_t tile = 0;
    int step = 0;
  };
  std::optional<KeyStep> key_step_;

  game::CityMap saved_;  // the map as opened or last saved

  Sink sink_;
};

// Nanoseconds of the monotonic clock.
uint64_t monotonic_ns();

}  // namespace zolta::ui
