/*
 * Holds the map being edited, its undo history and the picture drawn from it. An edit is described
 * as a Change with its old and new value and applied to both map and picture; the redrawn part is
 * then passed to the sink. Changes gather in a stroke, which becomes one undo step when committed,
 * and undo and redo replay the same changes with one value or the other. The unsaved flag comes
 * from comparing the map with the last saved or opened one. Neither constructing nor opening draws
 * the picture: a full repaint has to do that.
 */
#include "ui/map_edits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <SDL.h>

#include "assets/atomic_file.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "platform/kept_copy.h"
#include "ui/clean_name.h"
#include "ui/map_files.h"

namespace zolta::ui {

namespace {

// Packs a cell into one word, type in the low byte and elevation in the high one: type 5 at
// elevation 2 is 0x0205.
uint16_t word_of(const game::CityMap::Cell& cell) {
  return static_cast<uint16_t>(cell.type | (cell.elevation << 8));
}

enhanced::Cell picture_cell(uint16_t word) {
  return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

}  // namespace

// Uses the steady clock, so changes to the system time don't affect how long a message stays.
uint64_t monotonic_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

MapEdits::MapEdits(const game::CityMap& original_map, const enhanced::World& world, std::filesystem::path folder,
                   Sink sink)
    : original(original_map),
      working(original_map),
      maps_folder(std::move(folder)),
      picture(world, kPixelsPerCell, game::kCityCells, game::kCityCells),
      saved_(original_map),
      sink_(std::move(sink)) {
  picture.ground.assign(game::kBigTiles, kLand);
}

// On failure the working map is left as it was and the name is cleared, so that the next save asks
// for one instead of writing over the file that couldn't be read.
void MapEdits::open(const std::string& name) {
  current_name = name;
  std::string error;
  if (std::optional<game::CityMap> loaded = load_map(maps_folder, name, error)) {
    working = std::move(*loaded);
    saved_ = working;
    note_changes();
    return;
  }
  // Short, for the message line of the smallest window: the title says the map is a copy
  // of the original.
  say("Couldn't open " + quoted_text(name) + ": " + error + ".");
  current_name.clear();
}

uint16_t MapEdits::cell_word(int row, int column) const { return word_of(working.cell(row, column)); }

// Rebuilds the whole picture from the working map, for when the map is replaced rather than edited
// through apply.
void MapEdits::repaint() {
  for (int row = 0; row < game::kCityCells; ++row) {
    for (int column = 0; column < game::kCityCells; ++column) {
      picture.set_cell(row, column, picture_cell(cell_word(row, column)));
    }
  }
  for (int t = 0; t < game::kBigTiles; ++t) picture.set_ground(t, working.ground[t]);
  picture.render();
  if (sink_.whole) sink_.whole(picture.pixels, picture.width, picture.height);
}

// The end row and column are exclusive. render_cells reports the pixel area it drew, and an empty
// one isn't passed on.
void MapEdits::render_and_upload(int row0, int column0, int row1, int column1) {
  int left = 0;
  int top = 0;
  int w = 0;
  int h = 0;
  picture.render_cells(row0, column0, row1, column1, left, top, w, h);
  if (sink_.part && w > 0 && h > 0) sink_.part(picture.pixels, left, top, w, h);
}

// The one place where a Change reaches the map and the picture. Kind 0 sets a cell of a design,
// kind 1 the design a big tile uses, and kind 2 a big tile's ground. An index out of range is
// ignored.
void MapEdits::apply(const Change& change, bool use_new) {
  if (change.kind == 0) {
    const int design = change.index / game::kDesignCells;
    const int cell = change.index % game::kDesignCells;
    if (design < 0 || design >= game::kDesigns || cell < 0) return;
    const uint16_t value = use_new ? change.new_cell : change.old_cell;
    working.designs[design][cell] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    // Big tiles share designs, so one changed cell shows up in every tile with that design. Cell
    // 37 is row 2, column 5 of its tile; in tile 7 that is row 2 + 16 = 18, column 5 + 32 = 37 of
    // the map.
    for (int t = 0; t < game::kBigTiles; ++t) {
      if (working.layout[t] != design) continue;
      const int row = cell / 16 + 16 * (t / 5);
      const int column = cell % 16 + 16 * (t % 5);
      picture.set_cell(row, column, picture_cell(value));
      // Redraws the neighbouring cells as well, one on each side.
      render_and_upload(row - 1, column - 1, row + 2, column + 2);
    }
    return;
  }
  if (change.index < 0 || change.index >= game::kBigTiles) return;
  const uint8_t value = use_new ? change.new_byte : change.old_byte;
  const int row0 = 16 * (change.index / 5);
  const int column0 = 16 * (change.index % 5);
  if (change.kind == 1) {
    if (value >= game::kDesigns) return;
    working.layout[change.index] = value;
    for (int c = 0; c < game::kDesignCells; ++c) {
      picture.set_cell(row0 + c / 16, column0 + c % 16, picture_cell(word_of(working.designs[value][c])));
    }
    render_and_upload(row0 - 1, column0 - 1, row0 + 17, column0 + 17);
  } else if (change.kind == 2) {
    working.ground[change.index] = value;
    picture.set_ground(change.index, value);
    render_and_upload(row0, column0, row0 + 16, column0 + 16);
  }
}

// The change stays in the open stroke and can't be undone as a step until commit.
void MapEdits::record(const Change& change) {
  apply(change, true);
  stroke.push_back(change);
  note_changes();
}

// Compares contents instead of counting edits, so undoing back to the saved map clears the flag.
void MapEdits::note_changes() {
  dirty = working.layout != saved_.layout || working.ground != saved_.ground || working.designs != saved_.designs;
}

// An empty stroke makes no step and leaves the redo steps alone. A real one drops them, since they
// were made from a map that no longer exists.
void MapEdits::commit() {
  if (stroke.empty()) return;
  key_step_.reset();
  stroke.shrink_to_fit();  // the step keeps its changes, not the room a long stroke grew
  undo_stack.push_back(std::move(stroke));
  stroke.clear();
  redo_stack.clear();
}

// Merges the repeats of a held key into the step its first press made. Going from design 2 to 3
// and then 4 leaves one step from 2 to 4, so a single undo returns to 2. The merge needs the same
// kind, tile and direction and no open stroke; commit, undo, redo and save forget the key, so the
// newest step is still its own.
void MapEdits::key_edit(const Change& change, int step, bool repeat) {
  const KeyStep key{change.kind, change.index, step};
  if (repeat && key_step_ && key_step_->kind == key.kind && key_step_->tile == key.tile &&
      key_step_->step == key.step && stroke.empty() && !undo_stack.empty()) {
    apply(change, true);
    std::vector<Change>& last = undo_stack.back();
    last.front().new_byte = change.new_byte;
    // A held key that comes round to where it started has changed nothing, so its step is removed.
    // The next repeat then starts a new one.
    if (last.front().new_byte == last.front().old_byte) {
      undo_stack.pop_back();
      key_step_.reset();
    }
    note_changes();
    return;
  }
  // A key pressed in the middle of a stroke closes the stroke with its edit: that step is
  // not the key's alone, so the key's repeats start a step of their own.
  const bool alone = stroke.empty();
  record(change);
  commit();
  if (alone) key_step_ = key;
}

// Cells off the map are skipped, as are those that match the brush already, so crossing a cell
// twice with one brush records it once.
void MapEdits::paint_cell(int row, int column) {
  if (row < 0 || row >= game::kCityCells || column < 0 || column >= game::kCityCells) return;
  const uint16_t old_cell = cell_word(row, column);
  const uint16_t brush = static_cast<uint16_t>(brush_type | (brush_height << 8));
  if (old_cell == brush) return;
  const int design = working.layout[game::CityMap::tile_of(row, column)];
  record({0, design * game::kDesignCells + game::CityMap::cell_of(row, column), old_cell, brush, 0, 0});
}

void MapEdits::paint_start(int row, int column) {
  painting = true;
  last_row = row;
  last_column = column;
  paint_cell(row, column);
}

// Fills the gap between two pointer positions, which can be many cells apart in a fast stroke.
// From (10, 10) to (12, 14) there are four steps: (11, 11), (11, 12), (12, 13) and (12, 14). On
// the same cell n is 0, so the loop and its division don't run.
void MapEdits::paint_to(int row, int column) {
  if (!painting) return;
  if (last_row < 0) {  // back on the map: a new line starts here
    last_row = row;
    last_column = column;
    paint_cell(row, column);
    return;
  }
  const int dr = row - last_row;
  const int dc = column - last_column;
  const int n = std::max(std::abs(dr), std::abs(dc));
  for (int i = 1; i <= n; ++i) {
    paint_cell(last_row + static_cast<int>(std::lround(static_cast<double>(i) * dr / n)),
               last_column + static_cast<int>(std::lround(static_cast<double>(i) * dc / n)));
  }
  last_row = row;
  last_column = column;
}

// The stroke stays open, so what is painted before and after leaving the map is undone together.
void MapEdits::paint_off_map() {
  last_row = -1;
  last_column = -1;
}

void MapEdits::paint_end() {
  painting = false;
  last_row = -1;
  last_column = -1;
  commit();
}

void MapEdits::step_design(int tile, int step, bool repeat) {
  if (tile < 0 || tile >= game::kBigTiles) return;
  const uint8_t old_design = working.layout[tile];
  // Adding kDesigns - 1 steps back by one without going below zero, so design 0 wraps to the last.
  const auto new_design = static_cast<uint8_t>((old_design + (step > 0 ? 1 : game::kDesigns - 1)) % game::kDesigns);
  key_edit({1, tile, 0, 0, old_design, new_design}, step > 0 ? 1 : -1, repeat);
  say("Big tile " + std::to_string(tile / 5) + "," + std::to_string(tile % 5) + " now uses design " +
      std::to_string(new_design) + ".");
}

void MapEdits::flip_ground(int tile, bool repeat) {
  if (tile < 0 || tile >= game::kBigTiles) return;
  const uint8_t old_ground = working.ground[tile];
  key_edit({2, tile, 0, 0, old_ground, old_ground != kWater ? kWater : kLand}, 0, repeat);
}

// Closes a stroke in progress first, so that it is the step undone.
void MapEdits::undo() {
  commit();
  key_step_.reset();
  if (undo_stack.empty()) return;
  std::vector<Change> last = std::move(undo_stack.back());
  undo_stack.pop_back();
  // Runs backwards because one stroke can change a cell twice, if the brush changes on the way.
  // For 1 to 2 to 3, going back restores 2 and then 1; forwards would end at 2.
  for (auto it = last.rbegin(); it != last.rend(); ++it) apply(*it, false);
  redo_stack.push_back(std::move(last));
  note_changes();
}

void MapEdits::redo() {
  key_step_.reset();
  if (redo_stack.empty()) return;
  std::vector<Change> next = std::move(redo_stack.back());
  redo_stack.pop_back();
  for (const Change& change : next) apply(change, true);
  undo_stack.push_back(std::move(next));
  note_changes();
}

// Can't be undone, as the history is cleared. The map still counts as unsaved if the last saved
// one differs from the original, and the current name is kept.
void MapEdits::start_again() {
  working = original;
  repaint();
  stroke.clear();
  undo_stack.clear();
  redo_stack.clear();
  key_step_.reset();
  note_changes();
  say("This is the original map again.");
}

// The name is set on a copy, so a failed save leaves the working map, its name and the unsaved
// flag untouched. An empty or unusable name fails before anything is written, with no reason in
// the message.
bool MapEdits::save(const std::string& name) {
  game::CityMap copy = working;
  copy.name = name;
  const std::filesystem::path path = map_path(maps_folder, name);
  std::string reason;
  // Written whole or not at all: a failed save leaves the file that was there.
  if (name.empty() || !names_a_file(name) ||
      !replace_file(path, copy.serialize(), 0644, reason, nullptr, WriteTarget::Folders::make)) {
    const std::string shown = shown_path(path);
    say("Not saved: couldn't write " + shown + (reason.empty() ? "" : " (" + reason + ")"), shown);
    return false;
  }
  working.name = name;
  current_name = name;
  saved_ = working;
  dirty = false;
  key_step_.reset();  // an edit after a save is a step of its own
  // Short enough for the message line of the smallest window, whatever the name: the
  // title names the map.
  say("Saved: choose it as the launch menu's Map to play it.");
  return true;
}

void MapEdits::keep_unsaved() const {
  const std::string name = current_name.empty() ? kNewMapName : current_name;
  game::CityMap copy = working;
  copy.name = kept_name(name, 1);
  // The qualifier is needed: without it the name would find this method, not the function outside
  // the class.
  zolta::keep_unsaved("Map editor", "\"" + name + "\"", maps_folder, name, ".zmap", copy.serialize());
}

// Gives an empty string when no unsaved copy is found for the name.
std::string MapEdits::kept_note(const std::filesystem::path& maps_folder, const std::string& name) {
  const std::string kept = unsaved_copy(maps_folder, name.empty() ? kNewMapName : name, ".zmap");
  return kept.empty() ? std::string() : zolta::kept_note("\"" + kept + "\"");
}

// Replaces the message shown before, and its time starts again from now.
void MapEdits::say(std::string text, std::string path) {
  message = std::move(text);
  message_path = std::move(path);
  message_ns = monotonic_ns();
}

}  // namespace zolta::ui
