/*
 * Collects the files that lie beside ZOLTA.EXE, from a plain folder or from a disk image's FAT
 * volumes, and hands them out by name. A folder is tried for loose files first, then for images in
 * rank order; open goes on to its direct subfolders when both fail. Images from a file or from
 * memory end in from_source, which walks the volumes, picks one folder and copies its files. Image
 * sets fill names and data in step, folder sets names and paths; read tells them apart by whether
 * data is empty, so a set must not mix the two.
 */
#include "assets/pc98_files.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <set>
#include <system_error>

#include "assets/byte_source.h"
#include "assets/paths.h"
#include "assets/pc98_disk.h"
#include "assets/pc98_fat.h"
#include "assets/user_file.h"

namespace zolta::assets {

namespace fs = std::filesystem;
using pc98::DirEntry;
using pc98::Disk;
using pc98::FatVolume;

namespace {

// The largest file taken from an image or a folder: far beyond any of the game's, which
// came on floppies.
constexpr uint64_t kMaxFile = 16777216;
constexpr uint64_t kMaxTotal = 67108864;
constexpr uint64_t kMaxFolderBytes = 2097152;
// The loops stop once the listing exceeds this, so it holds at most 65536 entries over all volumes
// together.
constexpr size_t kMaxListed = 65535;
// A folder at this depth still queues its children, so the deepest folder read is at depth 15,
// with the root at 0.
constexpr uint32_t kMaxDepth = 14;

struct Pending {
  std::string path;
  uint32_t cluster = 0;  // 0: the root folder
  uint32_t depth = 0;
};

struct Found {
  int32_t volume = 0;
  std::string folder;
  std::vector<DirEntry> entries;
};

// The folder's bytes: the root region or a cluster chain; false when they can't be had.
bool folder_bytes(const FatVolume& volume, const Pending& folder, std::vector<uint8_t>& bytes) {
  if (folder.cluster == 0) {
    // The root of a FAT12 or FAT16 volume is a fixed region outside the clusters, 32 bytes per
    // entry: 112 entries make 3584 bytes.
    bytes.assign(uint64_t{volume.bpb.root_entries} * 32, 0);
    if (!volume.disk->read(volume.root_offset, bytes)) return false;
  } else if (!volume.read_chain(folder.cluster, kMaxFolderBytes, bytes)) {
    return false;
  }
  return bytes.size() >= 32;
}

// Walks every folder of every volume breadth first; records the first ZOLTA.EXE's folder.
std::optional<Found> list_volumes(const std::vector<FatVolume>& volumes,
                                  std::vector<Pc98Files::ImageEntry>& images) {
  std::optional<Found> found;
  for (size_t vi = 0; vi < volumes.size() && images.size() <= kMaxListed; ++vi) {
    const FatVolume& volume = volumes[vi];
    std::deque<Pending> queue{Pending{}};
    // Clusters already queued on this volume. A damaged folder that points back to one of them is
    // listed but not walked again, so the walk ends.
    std::set<uint32_t> queued;
    std::vector<uint8_t> bytes;
    while (!queue.empty() && images.size() <= kMaxListed) {
      const Pending folder = std::move(queue.front());
      queue.pop_front();
      if (!folder_bytes(volume, folder, bytes)) continue;
      const std::vector<DirEntry> entries = pc98::parse_folder(bytes);
      for (const DirEntry& entry : entries) {
        if (images.size() > kMaxListed) break;
        std::string path = folder.path.empty() ? entry.name : folder.path + "\\" + entry.name;
        images.push_back({path, entry.directory ? 0 : entry.size, entry.directory, static_cast<int32_t>(vi)});
        if (entry.directory) {
          if (folder.depth <= kMaxDepth && queued.insert(entry.cluster).second) {
            queue.push_back({std::move(path), entry.cluster, folder.depth + 1});
          }
        } else if (!found && same_file_name(entry.name, "ZOLTA.EXE")) {
          // Keeps the whole parsed folder, so from_source can take the neighbours without reading
          // it again. The walk goes on afterwards to complete the listing.
          found = Found{static_cast<int32_t>(vi), folder.path, entries};
        }
      }
    }
  }
  return found;
}

std::string hex_offset(uint64_t offset) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(offset));
  return text;
}

}  // namespace

std::optional<Pc98Files> Pc98FilesBuilder::from_source(const pc98::Source& source, std::string_view name,
                                                       std::string& error) {
  const std::string label(name);
  Disk disk;
  std::string reason;
  if (!pc98::recognise_disk(source, name, disk, reason)) {
    error = label + ": " + (reason.empty() ? "not a disk image" : reason);
    return std::nullopt;
  }
  const std::vector<FatVolume> volumes = pc98::find_volumes(disk);
  if (volumes.empty()) {
    error = label + ": " + disk.kind + " without a FAT file system";
    return std::nullopt;
  }
  Pc98Files files;
  std::optional<Found> found = list_volumes(volumes, files.images);
  if (!found) {
    error = label + ": no ZOLTA.EXE on the disk";
    return std::nullopt;
  }
  const FatVolume& volume = volumes[static_cast<size_t>(found->volume)];
  // Sorted so that names come out in the same order whatever their order on the disk; equal names
  // keep their disk order.
  std::stable_sort(found->entries.begin(), found->entries.end(),
                   [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  uint64_t total = 0;
  size_t unreadable = 0;
  for (const DirEntry& entry : found->entries) {
    // contains ignores case, so of two names that differ only in case the first one taken wins.
    if (entry.directory || files.contains(entry.name)) continue;
    std::vector<uint8_t> bytes;
    // Both limits are tested on the entry's stated size before anything is read. A file that
    // breaks either is counted as unreadable.
    bool taken = entry.size <= kMaxFile && total + entry.size <= kMaxTotal;
    // An empty file has no bytes to fetch, so it is taken without following a cluster chain.
    if (taken && entry.size > 0) {
      taken = volume.read_chain(entry.cluster, entry.size, bytes) && bytes.size() == entry.size;
    }
    if (!taken) {
      // The set is useless without its executable, so this one failure ends the whole attempt;
      // other files are just left out.
      if (same_file_name(entry.name, "ZOLTA.EXE")) {
        error = label + ": ZOLTA.EXE is damaged on the disk";
        return std::nullopt;
      }
      ++unreadable;
      continue;
    }
    total += entry.size;
    files.names.push_back(entry.name);
    files.data.push_back(std::move(bytes));
  }
  files.source = label + ": " + disk.kind + ", " + (volume.fat16 ? "FAT16" : "FAT12") + " volume at " +
                 hex_offset(volume.offset) + ", \\" + found->folder;
  if (unreadable > 0) files.source += " (" + std::to_string(unreadable) + " unreadable file(s) skipped)";
  return files;
}

std::optional<Pc98Files> Pc98FilesBuilder::from_folder(const fs::path& folder, std::vector<fs::path>* subfolders,
                                                       std::string& error) {
  std::vector<fs::path> found_files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    const fs::file_status status = it->status(status_ec);
    if (fs::is_regular_file(status)) {
      found_files.push_back(it->path());
    } else if (subfolders && fs::is_directory(status) && subfolders->size() <= 63) {
      subfolders->push_back(it->path());
    }
  }
  if (ec && found_files.empty()) {
    error = "no PC-98 folder at " + path_to_utf8(folder);
    return std::nullopt;
  }
  // Directory iteration has no fixed order. Sorting makes the result repeatable, and the stable
  // sort by rank below keeps this order within a rank.
  std::sort(found_files.begin(), found_files.end());
  const bool has_exe = std::any_of(found_files.begin(), found_files.end(), [](const fs::path& p) {
    return same_file_name(path_to_utf8(p.filename()), "ZOLTA.EXE");
  });
  if (has_exe) {
    Pc98Files files;
    files.source = path_to_utf8(folder) + ": files";
    // Names are taken before the paths are moved, so names[i] and paths[i] describe the same file.
    // The bytes stay on disk until read asks for them.
    for (const fs::path& p : found_files) files.names.push_back(path_to_utf8(p.filename()));
    files.paths = std::move(found_files);
    return files;
  }
  std::vector<std::pair<int, fs::path>> images;
  for (const fs::path& p : found_files) {
    const int rank = pc98::image_rank(pc98::extension(path_to_utf8(p.filename())));
    if (rank >= 0) images.emplace_back(rank, p);
  }
  if (images.empty()) {
    error = "no ZOLTA.EXE or disk image in " + path_to_utf8(folder);
    return std::nullopt;
  }
  std::stable_sort(images.begin(), images.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string reasons;
  for (const auto& [rank, image] : images) {
    std::string reason;
    if (auto files = Pc98Files::open_image(image, reason)) return files;
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  }
  error = reasons;
  return std::nullopt;
}

std::optional<Pc98Files> Pc98Files::open(const fs::path& folder, std::string& error) {
  std::vector<fs::path> subfolders;
  // A failure here leaves error set for the main folder; reasons from the subfolders go to scratch
  // and are dropped. from_folder fills subfolders even when it fails.
  if (auto files = Pc98FilesBuilder::from_folder(folder, &subfolders, error)) return files;
  std::sort(subfolders.begin(), subfolders.end());
  for (const fs::path& sub : subfolders) {
    std::string scratch;
    if (auto files = Pc98FilesBuilder::from_folder(sub, nullptr, scratch)) return files;
  }
  return std::nullopt;
}

std::optional<Pc98Files> Pc98Files::open_image(const fs::path& file, std::string& error) {
  const std::string name = path_to_utf8(file.filename());
  FileError failure;
  std::optional<ReadOnlyFile> opened = ReadOnlyFile::open(file, kDiskImageLimit, failure);
  if (!opened) {
    if (failure.number == EFBIG) {
      error = name + ": not a disk image (size)";
    } else {
      error = name + ": can't read the file" + (failure.missing() ? "" : " (" + failure.reason + ")");
    }
    return std::nullopt;
  }
  if (opened->size() < 1) {
    error = name + ": not a disk image (size)";
    return std::nullopt;
  }
  // The source takes over the open file and lives until from_source has copied the bytes, so the
  // result needs no open file.
  const pc98::FileSource source(std::move(*opened));
  return Pc98FilesBuilder::from_source(source, name, error);
}

std::optional<Pc98Files> Pc98Files::open_image(std::span<const uint8_t> bytes, std::string_view name,
                                               std::string& error) {
  const pc98::MemorySource source(bytes);
  return Pc98FilesBuilder::from_source(source, name, error);
}

int Pc98Files::index(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (same_file_name(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

bool Pc98Files::read(std::string_view name, std::vector<uint8_t>& out) const {
  const int i = index(name);
  if (i < 0) return false;
  const size_t at = static_cast<size_t>(i);
  // from_source never succeeds without at least ZOLTA.EXE in data, so empty data means a folder
  // set.
  if (!data.empty()) {
    if (at >= data.size()) return false;
    out = data[at];
    return true;
  }
  if (at >= paths.size()) return false;
  FileError failure;
  // Read into a local buffer first, so a failed read leaves out as it was.
  std::vector<uint8_t> bytes;
  if (!read_user_file(paths[at], kMaxFile, bytes, failure)) return false;
  out = std::move(bytes);
  return true;
}

std::optional<std::vector<uint8_t>> Pc98Files::read(std::string_view name) const {
  std::vector<uint8_t> out;
  if (!read(name, out)) return std::nullopt;
  return out;
}

}  // namespace zolta::assets
