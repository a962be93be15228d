#include "app/link_config.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "assets/atomic_file.h"
#include "game/link_config.h"
#include "host/host_file.h"

namespace zolta {

namespace fs = std::filesystem;

std::string default_link_config(const GameDir& game, const fs::path& save_folder) {
  std::vector<uint8_t> original;
  try {
    original = game.read("CONFIG.BIN");
  } catch (const std::runtime_error&) {
    return {};
  }
  const fs::path target = save_folder / "CONFIG.BIN";
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (status.type() != fs::file_type::none && status.type() != fs::file_type::not_found) {
    // Read without waiting on anything that isn't a file, which is left alone, and no
    // further than the game's own length shows whether it is the game's copy.
    const std::shared_ptr<host::HostFile> saved = host::HostFile::open(target, ec);
    if (!saved) return {};
    const uint64_t size = saved->size();
    if (size >= original.size()) {
      std::vector<uint8_t> bytes(original.size() + 1);
      bytes.resize(saved->read_at(0, bytes.data(), bytes.size()));
      if (bytes != original) return {};  // the player's own, or seeded before
    }
    // Shorter than the game writes it: cut short by a full disk, not the player's.
  }
  const std::vector<uint8_t> bytes = game::link_config(original);
  if (bytes.empty()) return {};
  fs::create_directories(save_folder, ec);
  std::string error;
  int error_number = 0;
  if (replace_file(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644, error,
                   &error_number)) {
    return {};
  }
  return "Saves: couldn't write " + target.string() + ": " + std::generic_category().message(error_number);
}

}  // namespace zolta
