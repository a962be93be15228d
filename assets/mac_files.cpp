// Lookups in the Macintosh file collection and reading its forks.
#include <algorithm>
#include <array>
#include <functional>

#include "assets/mac_files.h"
#include "assets/paths.h"

namespace zolta::assets {
namespace {

// The index of file in files, or -1 when it is not one of its elements.
std::ptrdiff_t index_of(const std::vector<MacFile>& files, const MacFile& file) {
  // An empty vector may return a null data(), so the range test below never sees one.
  if (files.empty()) return -1;
  const std::less<const MacFile*> before;
  // std::less orders pointers even into unrelated objects, where a plain < would be unspecified.
  // The subtraction further down is only defined once this test has placed file inside the array,
  // so a copy of an element gives -1.
  if (before(&file, files.data()) || !before(&file, files.data() + files.size())) return -1;
  return &file - files.data();
}

}  // namespace

// Whole-path matches come first, then paths that end in the name right after a "/". "Data/Foo"
// matches "Disk/Data/Foo", since 13 - 8 - 1 = 4 is the index of a "/", while "Foo" does not match
// "MyFoo". The pointers go stale when files changes.
std::vector<const MacFile*> MacFiles::find_all(std::string_view name) const {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  std::vector<const MacFile*> out;
  for (const MacFile& file : files) {
    if (same_file_name(file.path, name)) out.push_back(&file);
  }
  for (const MacFile& file : files) {
    const std::string_view path = file.path;
    if (path.size() > name.size() && path[path.size() - name.size() - 1] == '/' &&
        same_file_name(path.substr(path.size() - name.size()), name)) {
      out.push_back(&file);
    }
  }
  return out;
}

const MacFile* MacFiles::find(std::string_view name) const {
  const auto all = find_all(name);
  return all.empty() ? nullptr : all.front();
}

const MacFile* MacFiles::find_type(uint32_t type, uint32_t creator) const {
  for (const MacFile& file : files) {
    if (file.type == type && (creator == 0 || file.creator == creator)) return &file;
  }
  return nullptr;
}

// Every failure gives an empty vector, so a caller can't tell a damaged fork from an empty one.
std::vector<uint8_t> MacFiles::read(const Fork& fork) const {
  if (fork.volume >= 0 && static_cast<size_t>(fork.volume) < volumes.size()) {
    const HfsVolume& volume = volumes[static_cast<size_t>(fork.volume)];
    if (fork.entry >= volume.entries.size()) return {};
    std::vector<uint8_t> out;
    if (!volume.read_fork(volume.entries[fork.entry], fork.resource, out, nullptr)) return {};
    return out;
  }
  if (fork.source) return fork.source->read_all(fork.offset, fork.length, kForkReadLimit);
  return {};
}

std::vector<uint8_t> MacFiles::data_fork(const MacFile& file) const {
  const auto i = index_of(files, file);
  // forks runs parallel to files, so one index serves both.
  return i < 0 ? std::vector<uint8_t>() : read(forks[static_cast<size_t>(i)].first);
}

std::vector<uint8_t> MacFiles::resource_fork(const MacFile& file) const {
  const auto i = index_of(files, file);
  return i < 0 ? std::vector<uint8_t>() : read(forks[static_cast<size_t>(i)].second);
}

bool MacFiles::may_hold_type(const MacFile& file, uint32_t type) const {
  const auto i = index_of(files, file);
  if (i < 0) return false;
  const Fork& fork = forks[static_cast<size_t>(i)].second;
  // An absent fork has volume -1 and gives false.
  if (!fork.source) return fork.volume >= 0;  // on a volume the whole fork is read to know
  // The fork's header, then its map's type list: 16-bit offsets and count reach no
  // further than this into the map.
  constexpr uint64_t kTypeListReach = 65536 + 2 + 8 * 65536;
  std::array<uint8_t, 16> header{};
  if (fork.length < header.size() || !fork.source->read(fork.offset, header.data(), header.size())) return false;
  const uint64_t map_offset = be32(header.data() + 4);
  const uint64_t map_length = be32(header.data() + 12);
  // Both values are 32-bit, so their 64-bit sum can't wrap. At least 30 bytes also puts the 16-bit
  // read at map offset 24 in range.
  if (map_length < 30 || map_offset + map_length > fork.length) return false;
  std::vector<uint8_t> map(static_cast<size_t>(std::min(map_length, kTypeListReach)));
  if (!fork.source->read(fork.offset + map_offset, map.data(), map.size())) return false;
  const uint64_t type_list = be16(map.data() + 24);
  if (type_list + 2 > map.size()) return false;
  // The map stores the count less one, so 0xFFFF stands for no types: 65535 + 1, masked, is 0.
  const uint64_t count = (uint64_t{be16(map.data() + type_list)} + 1) & 0xFFFF;
  // Entries are 8 bytes with the type in the first 4. With the list at 28, the first type is read
  // at 30.
  for (uint64_t t = 0; t < count && type_list + 2 + 8 * t + 4 <= map.size(); ++t) {
    if (be32(map.data() + type_list + 2 + 8 * t) == type) return true;
  }
  return false;
}

std::optional<ResourceFork> MacFiles::resources(const MacFile& file) const {
  ResourceFork fork;
  if (!fork.parse(resource_fork(file), nullptr)) return std::nullopt;
  return fork;
}

// A match whose fork is empty or doesn't parse is passed over for the next one, so this may pick a
// different file from find().
std::optional<ResourceFork> MacFiles::resources(std::string_view name) const {
  for (const MacFile* file : find_all(name)) {
    if (file->rsrc_size == 0) continue;
    if (auto fork = resources(*file)) return fork;
  }
  return std::nullopt;
}

}  // namespace zolta::assets
