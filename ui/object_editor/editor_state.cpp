// The object editor's start-up, its message page, status line, framing and browsing.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/printable.h"
#include "platform/kept_copy.h"
#include "platform/paced_screen.h"
#include "platform/presenter.h"
#include "platform/quit_signal.h"
#include "platform/run_ticks.h"
#include "platform/key_chords.h"
#include "ui/object_editor/editor.h"
#include "ui/pack_files.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kBackground = 0x0E1324;
constexpr uint32_t kTitle = 0xFFC23C;
constexpr uint32_t kSubtitle = 0xB9BECB;
constexpr uint32_t kHelp = 0xD6DAE4;
constexpr uint32_t kHint = 0x7C8396;
constexpr uint64_t kNoticeRestNs = 1'000'000'000;  // a notice waits for a key and nothing else

// original_of() returns a reference to this when an id has no original, so it must live as long as
// the program rather than inside that function's call.
const game::ModelData kNoModel;

}  // namespace

Editor::Editor(Presenter& presenter_in, Gamepad& gamepad_in, const GameDir& game_dir_in,
               std::filesystem::path objects_dir_in, std::string start_name_in, const EditorScript* script_in)
    : presenter(presenter_in),
      gamepad(gamepad_in),
      game_dir(game_dir_in),
      objects_dir(std::move(objects_dir_in)),
      start_name(std::move(start_name_in)),
      script(script_in) {}

// The loading page is drawn once without waiting, because read() then runs to its end before
// anything else is drawn. False means either a quit during the read or a failure whose page has
// already been shown.
bool Editor::start_up(const std::function<GameObjects()>& read) {
  notice({"Loading the objects..."}, false);
  GameObjects objects = read();
  if (quit_signalled()) return false;  // asked to quit while reading: no failure page
  std::string failure;
  if (!open(std::move(objects), failure)) {
    notice({failure}, true);
    return false;
  }
  // A message already in status, such as open()'s about a set that wouldn't load, is kept; the
  // note about an unsaved copy would overwrite it.
  if (status.empty()) {
    const std::string kept = unsaved_copy(objects_dir, pack_name.empty() ? kNewPackName : pack_name, ".zobj");
    if (!kept.empty()) say(kept_note("\"" + kept + "\""));
  }
  started_ns = ticks_ns();
  int window_w_pt = 0;
  int window_h_pt = 0;
  SDL_GetWindowSize(presenter.window.get(), &window_w_pt, &window_h_pt);
  int out_w = 0;
  int out_h = 0;
  presenter.output_size(out_w, out_h);
  // Output pixels per window point: an output 2560 wide for a window of 1280 points gives 2.0. A
  // window width of 0 counts as 1.0 instead of dividing by zero, and the result never goes below
  // 0.5.
  const float pixel_density = window_w_pt > 0 ? static_cast<float>(out_w) / static_cast<float>(window_w_pt) : 1.0f;
  density = std::max(pixel_density, 0.5f);
  return true;
}

bool Editor::open(GameObjects objects, std::string& failure) {
  originals = std::move(objects.originals);
  city_originals = std::move(objects.city_originals);
  city_objects = std::move(objects.city_objects);
  moved_slot = objects.moved_slot;
  // Slot 1 decides whether the read worked. The early returns in read_game_objects() leave the
  // slots unfilled and the reason in objects.error.
  if (!originals[1]) {
    failure = "The object editor couldn't read the objects from ZOLTA.EXE: " + objects.error;
    return false;
  }

  // item_order holds only ids that can be chosen, which step_model() walks through. list_rows has
  // the same ids in the same order, plus a header row before the city objects if there are any.
  item_order.clear();
  for (int slot = 0; slot < game::kModelSlots; ++slot) {
    if (originals[slot]) item_order.push_back(slot);
  }
  list_rows = item_order;
  if (!city_objects.empty()) list_rows.push_back(kHeaderRow);
  for (const enhanced::CityObject& object : city_objects) {
    // Adding kCityItem keeps city objects apart from model slots: id >= kCityItem tells which kind
    // it is, and id & 0xFFFF gives the routine back.
    item_order.push_back(kCityItem + object.routine);
    list_rows.push_back(kCityItem + object.routine);
  }

  if (!start_name.empty()) {
    std::string error;
    if (std::optional<game::ModelPack> loaded = load_object_pack(objects_dir, start_name, error)) {
      pack = std::move(*loaded);
      pack_name = start_name;
    } else {
      // Short, for the status line of the smallest window: the title says the set is new.
      say("Couldn't open " + quoted_text(start_name) + ": " + error + ".");
    }
  }
  saved_pack = pack;

  const std::array<ViewKind, 4> kinds = {ViewKind::Top, ViewKind::Front, ViewKind::Left, ViewKind::Perspective};
  for (size_t i = 0; i < viewports.size(); ++i) {
    viewports[i] = Viewport{};
    viewports[i].set(kinds[i]);
    viewports[i].distance = 600;
    viewports[i].target = {0, 0, 0};
  }
  active_view = 3;
  // Replaces the distance and target set in the loop above with ones measured from the current
  // object, so the originals and the pack must be in place by now.
  frame_model();
  return true;
}

// With wait false this draws one page and returns, leaving it on screen while the caller works.
// With wait true it redraws as the pacer asks until a key, mouse button or pad button goes down,
// or a quit arrives.
void Editor::notice(const std::vector<std::string>& lines, bool wait) {
  FramePacer shown(display_refresh_ns(presenter.window.get()));
  for (;;) {
    const uint64_t now_ns = ticks_ns();
    if (!wait || shown.due(now_ns, presenter.visible())) {
      presenter.output_size(window_w, window_h);
      // Whole-number scale that leaves room for about 640 by 400: a 1920 by 1080 window gives
      // min(3, 2) = 2 and a canvas of 960 by 540. A smaller window would give 0, hence the floor
      // of 1.
      ui_scale = std::max(1, std::min(window_w / 640, window_h / 400));
      canvas.reset(std::max(1, window_w / ui_scale), std::max(1, window_h / ui_scale), ui_scale, kBackground);
      canvas.text(16, 12, "ZOLTA!", kTitle, 3, true);
      canvas.text(192, 14, "Object editor", kSubtitle, 1, false);
      int y = 64;
      // Characters to a line, at 8 pixels each with a margin of 16 on both sides: a canvas 640
      // wide takes 76.
      const size_t width = static_cast<size_t>(std::max(1, (canvas.width - 32) / 8));
      for (const std::string& line : lines) {
        for (const std::string& part : wrap(line, width)) {
          canvas.text(16, y, part, kHelp, 1, false);
          y += 12;
        }
      }
      if (wait) canvas.text(16, canvas.height - 14, "Press a key", kHint, 1, false);
      presenter.overlay_shown = false;
      presenter.present(canvas);
      shown.drew(now_ns);
    }
    if (!wait) return;
    SDL_Event e;
    for (bool first = true; paced_event(shown, presenter, e, kNoticeRestNs, first); first = false) {
      if (e.type == SDL_QUIT) {
        // The loop has taken the quit off the queue, so it is put back for later event handling to
        // find. Returning at once keeps this loop from reading it again.
        SDL_PushEvent(&e);
        return;
      }
      if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) return;
    }
  }
}

// The path is replaced together with the text, so one from an earlier message can't stay beside a
// new one.
void Editor::say(std::string text, std::string path) {
  status = std::move(text);
  status_path = std::move(path);
  status_ns = ticks_ns();
}

// Fits the views, the grid and the size of new shapes to the object shown. The box is measured
// from vertex 4 on, leaving the first four out; with fewer than five vertices it stays a point at
// the origin and the smallest radius applies.
void Editor::frame_model() {
  const game::ModelData& model = shown();
  std::array<double, 3> low{0, 0, 0};
  std::array<double, 3> high{0, 0, 0};
  if (model.vertices.size() >= 5) {
    for (int a = 0; a < 3; ++a) low[a] = high[a] = model.vertices[4][a];
    for (size_t i = 5; i < model.vertices.size(); ++i) {
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], static_cast<double>(model.vertices[i][a]));
        high[a] = std::max(high[a], static_cast<double>(model.vertices[i][a]));
      }
    }
  }
  const double dx = high[0] - low[0];
  const double dy = high[1] - low[1];
  const double dz = high[2] - low[2];
  // Half the box's diagonal, at least 40. A box of 300 by 400 by 0 has a diagonal of 500, so the
  // radius is 250 and each view stands 650 away.
  radius = std::max(40.0, std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
  for (Viewport& viewport : viewports) {
    viewport.target = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    viewport.distance = 2.6 * radius;
  }
  // The grid step is the largest power of two within radius / 24, but at least 1. For a radius of
  // 250 the limit is about 10.4, so the step is 8; shape_size is then 125 rounded to whole steps,
  // 16 * 8 = 128.
  int step = 1;
  while (2.0 * step <= radius / 24) step *= 2;
  grid_base = step;
  grid = grid_base;
  shape_size = std::max(2 * grid_base, grid_base * static_cast<int>(std::round(radius / 2 / grid_base)));
}

void Editor::step_model(int delta) {
  const int n = static_cast<int>(item_order.size());
  if (n == 0) return;
  int k = 0;
  auto it = std::find(item_order.begin(), item_order.end(), current);
  if (it != item_order.end()) k = static_cast<int>(it - item_order.begin());
  // Wraps at both ends. C++'s % keeps the sign of a negative number, so n is added before the
  // second %: with 10 items, going -1 from the first gives (-1 + 10) % 10 = 9, the last. If
  // current isn't in the list, counting starts at the first item.
  choose(item_order[static_cast<size_t>(((k + delta) % n + n) % n)]);
}

void Editor::choose(int id) {
  end_drag(true);  // a drag belongs to the item it began on
  current = id;
  // Picks are vertex and face numbers in the object being left, and would point at unrelated ones
  // in the new object.
  clear_picks();
  frame_model();
  scroll_to_current = true;
}

// A city object is named by its kind and its routine in four hex digits, such as the kind followed
// by 1A2B. A routine that isn't in city_objects gets the digits alone.
std::string Editor::item_name(int id) const {
  if (id < kCityItem) return game::model_name(id);
  const uint16_t routine = static_cast<uint16_t>(id & 0xFFFF);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", routine);
  for (const enhanced::CityObject& object : city_objects) {
    if (object.routine == routine) return object.kind + " " + hex;
  }
  return hex;
}

// An edited entry in the pack goes before the original. The reference may point into the pack, so
// it must not be used after unedit() removes that entry.
const game::ModelData& Editor::shown() const {
  if (const game::ModelData* entry = edited(pack, current)) return *entry;
  return original_of(current);
}

const game::ModelData& Editor::original_of(int id) const {
  if (id >= kCityItem) {
    auto it = city_originals.find(static_cast<uint16_t>(id & 0xFFFF));
    return it == city_originals.end() ? kNoModel : it->second;
  }
  // The range is tested before indexing, so a negative or too large id gives the empty model
  // instead of a read outside the array.
  if (id >= 0 && id < game::kModelSlots && originals[static_cast<size_t>(id)]) return *originals[static_cast<size_t>(id)];
  return kNoModel;
}

// Returns the name of the set in use. If pack_name is empty, as after a start set that couldn't be
// loaded, the caller gets back the name it passed in.
std::string Editor::leave() {
  presenter.overlay_shown = false;
  SDL_StopTextInput();
  if (quit_after) post_quit_event();
  return pack_name.empty() ? start_name : pack_name;
}

void Editor::clear_picks() {
  picked_vertices.clear();
  picked_faces.clear();
}

}  // namespace zolta::ui
