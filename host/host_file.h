// One file of the emulated DOS on the host, shared by every handle open on its name: a
// file read as it stands, or the new copy of a file being written, made beside it, which
// takes its place only when its writers are done and every write went through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/save_space.h"

namespace zolta::host {

class HostFile {
 public:
  // The largest file DOS can hold; a bigger one is not copied for writing.
  static constexpr uint64_t kMaxBytes = 0xFFFF'FFFF;

  // The regular file at path, for reading. It is opened without blocking, so that a
  // FIFO or a device put in its place is refused (EACCES) instead of waited on.
  static std::shared_ptr<HostFile> open(const std::filesystem::path& path, std::error_code& ec);
  // A new copy of target, made beside it: empty, or holding the bytes of `from` when
  // that is given (a regular file of at most kMaxBytes). Null with the reason when the
  // copy can't be made, and then nothing is left of it. With a `space`, the copy is
  // held to its room: a new file takes one of its files, and the copy what it adds to
  // the target's length (no room: ENOSPC); the draft is counted at its length while it
  // is written, and what it took goes back when it doesn't take the target's place.
  static std::shared_ptr<HostFile> draft(const std::filesystem::path& target, const std::filesystem::path& from,
                                         std::error_code& ec, SaveSpace* space = nullptr);
  // An unfinished draft is removed; the target stays as it was.
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool drafting() const { return !temp_.empty(); }
  const std::filesystem::path& target() const { return target_; }
  uint64_t size() const;
  // Up to n bytes from `at`; fewer at the end, none on an error.
  size_t read_at(uint64_t at, uint8_t* out, size_t n) const;
  // The count of the n bytes that the disk took at `at` (none past kMaxBytes, nor past
  // the room of the draft's space); a shortfall, with its reason in ec, dooms the draft.
  size_t write_at(uint64_t at, const uint8_t* bytes, size_t n, std::error_code& ec);
  // Sets the length to `at` (the way DOS cuts a file); a failure dooms the draft.
  bool cut_at(uint64_t at, std::error_code& ec);
  // Ends a draft: a changed one whose writes all went through takes the target's place
  // (synced, so that a crash leaves the old file or the new one); an unchanged one is
  // removed. False with the reason when the draft was doomed or couldn't take the
  // target's place: then it is removed and the target is whole. The file stays readable
  // for the handles that share it.
  bool finish(std::error_code& ec);

 private:
  HostFile() = default;
  void doom(const std::error_code& ec);
  // The draft's length in its space becomes `length`, as far as there is room; false
  // (and the count unchanged) when there isn't.
  bool account(uint64_t length);
  // Gives the space back what the draft took, as when it never was.
  void unaccount();

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;  // the draft's name; empty when not drafting
  bool changed_ = false;
  std::error_code failed_;  // the first failure of the draft
  SaveSpace* space_ = nullptr;  // not owned; outlives the draft
  bool new_file_ = false;       // the target wasn't there: the draft took a file of the space
  uint64_t target_bytes_ = 0;   // the target's length before
  uint64_t counted_bytes_ = 0;  // the draft's length as the space counts it
};

}  // namespace zolta::host
