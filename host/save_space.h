// The save folder seen by the game as a disk of its own: at most so many files and so
// many bytes, counted from the folder when first needed, so that a game that writes
// without end finds a full disk instead of filling the player's.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zolta::host {

class SaveSpace {
 public:
  // Far above what the game writes (a handful of small saves, high scores and its
  // configuration): the 512 entries of a DOS hard disk's root folder, and the 32 MiB
  // that a DOS 3 partition held.
  static constexpr uint64_t kMaxFiles = 512;
  static constexpr uint64_t kMaxBytes = 32 * 1024 * 1024;

  explicit SaveSpace(std::filesystem::path folder, uint64_t max_files = kMaxFiles, uint64_t max_bytes = kMaxBytes);

  // Room for one more file; false (and `full`) when the folder holds max_files.
  bool take_file();
  void give_file();
  // Takes as many of `wanted` more bytes as there is room for and says how many.
  uint64_t take_bytes(uint64_t wanted);
  // Gives bytes back, or takes them whatever the room (a file put back as it was).
  void give_bytes(uint64_t bytes);
  void force_bytes(uint64_t bytes);

  // True once a request found no room.
  bool full() const { return full_; }
  uint64_t max_files() const { return max_files_; }
  uint64_t max_bytes() const { return max_bytes_; }

 private:
  void count();

  std::filesystem::path folder_;
  uint64_t max_files_;
  uint64_t max_bytes_;
  bool counted_ = false;
  bool full_ = false;
  uint64_t files_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace zolta::host
