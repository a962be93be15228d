#include "app/link_config.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "assets/atomic_file.h"
#include "assets/printable.h"
#include "assets/user_file.h"
#include "game/link_config.h"
#include "host/dos.h"

namespace zolta {

namespace fs = std::filesystem;

std::string default_link_config(const GameDir& game, const fs::path& save_folder) {
  std::vector<uint8_t> original;
  try {
    original = game.read("CONFIG.BIN");
  } catch (const std::runtime_error&) {
    return {};
  }
  // The copy the emulated DOS reads and writes, whatever the case of its name; a name it
  // may not write (a link out of the save folder, something that isn't a file) is left.
  const fs::path target = host::dos_write_target(host::Dos::Paths{game.path, save_folder}, "CONFIG.BIN");
  if (target.empty()) return {};
  // Read no further than the game's own length shows whether it is the game's copy;
  // anything that isn't a file is left alone, never waited on.
  std::vector<uint8_t> saved;
  FileError failure;
  if (read_user_file(target, original.size(), saved, failure)) {
    // Shorter than the game writes it: cut short by a full disk, not the player's.
    if (saved.size() >= original.size() && saved != original) return {};  // the player's own, or seeded before
  } else if (!failure.missing()) {
    return {};  // larger than the game's (the player's own), or not a file at all
  }
  const std::vector<uint8_t> bytes = game::link_config(original);
  if (bytes.empty()) return {};
  std::string error;
  if (replace_file(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644, error,
                   nullptr, WriteTarget::Folders::make)) {
    return {};
  }
  return "Saves: couldn't write " + shown_path(target) + ": " + error;
}

}  // namespace zolta
