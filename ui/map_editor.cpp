#include "ui/map_editor.h"

#include <SDL.h>

#include <array>
#include <vector>

#include "platform/gamepad.h"
#include "platform/presenter.h"
#include "platform/quit_signal.h"
#include "enhanced/topdown.h"
#include "ui/map_editor_city.h"
#include "ui/map_editor_screen.h"

namespace zolta::ui {

namespace {

constexpr uint32_t kThumbnailBackground = 0x2E3A5C;
constexpr uint32_t kHiddenDelayMs = 10;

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

  // Text arrives only while a name is typed, so that the key that opens the prompt
  // doesn't type itself into it.
  SDL_StopTextInput();
  MapEditorScreen screen(presenter, gamepad, edits, std::move(types), counts, name, pixel_density(presenter));
  Canvas canvas;
  while (true) {
    const uint64_t start_ms = SDL_GetTicks64();
    screen.layout(canvas);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (std::optional<std::string> result = screen.handle(event)) return *result;
    }
    screen.draw(canvas);
    if (!presenter.visible()) {
      SDL_Delay(kHiddenDelayMs);
    } else if (SDL_GetTicks64() - start_ms < 5) {
      SDL_Delay(5);  // a display without vertical sync paces nothing
    }
  }
}

}  // namespace zolta::ui
