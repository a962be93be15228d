// The readers through which the art substitution reaches the other versions' files:
// DOS files by name without case, PC-98 files by name, Macintosh 'PICT' resources by id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/game_versions.h"

namespace zolta::graphics {

// A copyable bundle of three readers. A reader never fails: a file or resource that
// is not there reads as no bytes. An empty reader counts as one that returns nothing.
struct ArtFiles {
  std::function<std::vector<uint8_t>(const std::string& name)> dos;
  std::function<std::vector<uint8_t>(const std::string& name)> pc98;
  std::function<std::vector<uint8_t>(int16_t id)> mac_pict;
  // Whether the version was found and opened: without it the reader returns nothing (and
  // from_versions's note says why). from_folders takes any PC-98 folder, and a fork that parses.
  bool pc98_open = false;
  bool mac_open = false;

  // The readers of the versions a game-folder scan found. With `notes`, appends one
  // line on the PC-98 version and, when there is a Macintosh version, one on it.
  static ArtFiles from_versions(const GameVersions& versions, std::vector<std::string>* notes);
  // scan_game_folder(folder), then from_versions.
  static ArtFiles from_game_dir(const std::filesystem::path& folder, std::vector<std::string>* notes);
  // Readers over two plain folders and one file holding a Macintosh resource fork.
  static ArtFiles from_folders(const std::filesystem::path& dos_folder, const std::filesystem::path& pc98_folder,
                               const std::filesystem::path& mac_fork_file);
};

// The regular file in `folder` (links followed) whose name equals `name` with ASCII
// case ignored, the first listed when several do; empty when none. Never throws:
// a listing error ends the listing.
std::filesystem::path find_ci(const std::filesystem::path& folder, const std::string& name);

// Files above this size are not art and read as empty: the largest picture of either
// version is a few hundred KB.
inline constexpr uintmax_t kMaxArtFileBytes = 64u << 20;

// The whole file; empty for an empty path, a file that cannot be opened or read, one
// that isn't a regular file (a FIFO is never waited on), or one over kMaxArtFileBytes.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

}  // namespace zolta::graphics
