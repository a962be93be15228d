#include "app/link_config.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "game/link_config.h"

namespace zolta {

namespace fs = std::filesystem;

void default_link_config(const GameDir& game, const fs::path& save_folder) {
  std::vector<uint8_t> original;
  try {
    original = game.read("CONFIG.BIN");
  } catch (const std::runtime_error&) {
    return;
  }
  const fs::path target = save_folder / "CONFIG.BIN";
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  if (status.type() != fs::file_type::none && status.type() != fs::file_type::not_found) {
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad() || saved != original) return;  // the player's own, or seeded before
  }
  const std::vector<uint8_t> bytes = game::link_config(original);
  if (bytes.empty()) return;
  fs::create_directories(save_folder, ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zolta
