// What one candidate game folder holds: the DOS files (or which are missing), the
// PC-98 and Macintosh versions; the openers of those versions and ZOLTA.EXE's check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/mac_files.h"
#include "assets/pc98_files.h"

namespace zolta {

struct GameVersions {
  std::filesystem::path folder;               // the candidate folder, as given
  std::optional<std::filesystem::path> dos;   // the folder holding every required DOS file
  std::vector<std::string_view> missing;      // when dos is empty: what the most complete folder lacks
  std::optional<std::filesystem::path> pc98;  // a disk image or a folder
  std::string pc98_brief;
  std::optional<std::filesystem::path> mac;  // the folder under which the Macintosh files lie
  std::string mac_brief;
};

// Walks `folder` and up to three levels of its subfolders (64 folders at most).
GameVersions scan_game_folder(const std::filesystem::path& folder);

// The PC-98 files that the scan found; nothing with a reason in `error` otherwise.
std::optional<assets::Pc98Files> open_pc98(const GameVersions& versions, std::string& error);

// The Macintosh files that the scan found; an empty collection otherwise.
assets::MacFiles open_mac(const GameVersions& versions);

// What the check of ZOLTA.EXE found: its size and CRC-32, and whether they are those
// of the supported build (DOS v1.1); the caller logs them.
struct ExeIdentity {
  uint32_t size = 0;
  uint32_t crc = 0;
  bool known = false;
};

// Throws std::runtime_error when the bytes are not a DOS executable.
ExeIdentity identify_zolta_exe(std::span<const uint8_t> exe);

// The size and CRC-32 of the supported ZOLTA.EXE.
inline constexpr uint32_t kZoltaExeSize = 248173;
inline constexpr uint32_t kZoltaExeCrc = 0xC013A5B5;

}  // namespace zolta
