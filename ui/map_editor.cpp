#include "ui/map_editor.h"

#include <SDL.h>

#include <array>
#include <vector>

#include "platform/display_loss.h"
#include "platform/gamepad.h"
#include "platform/paced_screen.h"
#include "platform/presenter.h"
#include "platform/quit_signal.h"
#include "enhanced/topdown.h"
#include "ui/map_editor_city.h"
#include "ui/map_editor_screen.h"

namespace zolta::ui {

namespace {

constexpr uint32_t kThumbnailBackground = 0x2E3A5C;
constexpr uint64_t kRestNs = 1'000'000'000;  // nothing goes on between events

// Window pixels per window point, at least one half.
float pixel_density(Presenter& presenter) {
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(presenter.window.get(), &ww, &wh);
  int pw = 0;
  int ph = 0;
  presenter.output_size(pw, ph);
  const float density = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
  return std::max(density, 0.5f);
}

}  // namespace

std::string run_map_editor(Presenter& presenter, Gamepad& gamepad, const GameDir& game,
                           const std::filesystem::path& maps_folder, const std::string& name) {
  notice(presenter, gamepad, {"Loading the city..."}, false);
  game::CityMap city;
  enhanced::World world;
  std::string error;
  if (!read_city(game.path, city, world, error)) {
    if (quit_signalled()) return name;  // asked to quit while reading: no notice
    notice(presenter, gamepad, {"The map editor couldn't read the city from ZOLTA.EXE: " + error}, true);
    return name;
  }
  MapEdits edits(city, world, maps_folder,
                 {[&presenter](const std::vector<uint32_t>& pixels, int w, int h) {
                    presenter.set_picture(pixels, w, h);
                  },
                  [&presenter](const std::vector<uint32_t>& pixels, int x, int y, int w, int h) {
                    presenter.update_picture(pixels, x, y, w, h);
                  }});
  if (!name.empty()) edits.open(name);
  // Edits the player hasn't saved outlive a display that goes away.
  const KeepOnDisplayLoss keep([&edits] {
    if (edits.dirty) edits.keep_unsaved();
  });

  notice(presenter, gamepad, {"Drawing the map..."}, false);
  edits.repaint();
  std::array<int, 256> counts{};
  for (int row = 0; row < game::kCityCells; ++row) {
    for (int column = 0; column < game::kCityCells; ++column) ++counts[city.cell(row, column).type];
  }
  std::vector<TypeItem> types;
  for (int type = 0; type < 256; ++type) {
    if (!world.types[type].used) continue;
    types.push_back({static_cast<uint8_t>(type),
                     enhanced::TopDown::thumbnail(world, type, MapEditorScreen::kThumbnail, kThumbnailBackground)});
  }
  const game::CityMap::Cell brush = city.designs[city.layout[0]][18];
  edits.brush_type = brush.type;
  edits.brush_height = brush.elevation;

  // Text input stays on: the shortcuts are matched on the character a key types, and a
  // key taken as a shortcut takes its text along, so that it never types into a prompt.
  SDL_StartTextInput();
  MapEditorScreen screen(presenter, gamepad, edits, std::move(types), counts, name, pixel_density(presenter));
  // Changes kept at the last quit are said once the map shows, unless the map's opening
  // has its own word.
  if (edits.message.empty()) {
    if (std::string note = MapEdits::kept_note(maps_folder, edits.current_name); !note.empty()) edits.say(note);
  }
  Canvas canvas;
  FramePacer pacer(display_refresh_ns(presenter.window.get()));
  const FrameTally tally("Map editor", pacer);
  while (true) {
    screen.layout(canvas);
    SDL_Event event;
    for (bool first = true; paced_event(pacer, presenter, event, kRestNs, first); first = false) {
      if (std::optional<std::string> result = screen.handle(event)) return *result;
    }
    // The picture changes by an event or when a message's time is up.
    const uint64_t now_ns = ticks_ns();
    if (pacer.due(now_ns, presenter.visible())) {
      screen.layout(canvas);  // where the events left the pointer and the window
      screen.draw(canvas);
      pacer.drew(now_ns);
      // A message goes when its time is up.
      if (const uint64_t left_ns = screen.message_left_ns(); left_ns > 0) pacer.change_at(now_ns + left_ns);
    }
  }
}

}  // namespace zolta::ui
