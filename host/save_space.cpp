#include "host/save_space.h"

#include <algorithm>
#include <system_error>

namespace zolta::host {
namespace fs = std::filesystem;

SaveSpace::SaveSpace(fs::path folder, uint64_t max_files, uint64_t max_bytes)
    : folder_(std::move(folder)), max_files_(max_files), max_bytes_(max_bytes) {}

// What the folder holds already: every entry is a file of the disk, and the regular
// ones count with their length (a link or anything else with none).
void SaveSpace::count() {
  if (counted_) return;
  counted_ = true;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    ++files_;
    std::error_code status_ec;
    if (it->symlink_status(status_ec).type() != fs::file_type::regular) continue;
    const uintmax_t size = it->file_size(status_ec);
    if (!status_ec) bytes_ += size;
  }
}

bool SaveSpace::take_file() {
  count();
  if (files_ >= max_files_) {
    full_ = true;
    return false;
  }
  ++files_;
  return true;
}

void SaveSpace::give_file() {
  count();
  if (files_ > 0) --files_;
}

uint64_t SaveSpace::take_bytes(uint64_t wanted) {
  count();
  const uint64_t room = bytes_ >= max_bytes_ ? 0 : max_bytes_ - bytes_;
  const uint64_t taken = std::min(wanted, room);
  if (taken < wanted) full_ = true;
  bytes_ += taken;
  return taken;
}

void SaveSpace::give_bytes(uint64_t bytes) {
  count();
  bytes_ -= std::min(bytes, bytes_);
}

void SaveSpace::force_bytes(uint64_t bytes) {
  count();
  bytes_ += bytes;
}

}  // namespace zolta::host
