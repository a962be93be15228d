// Gathering the Macintosh files under a folder (or of one file): pairing plain
// files with their ".rsrc", ".data" and AppleDouble companions, decoding the
// single-file containers and mounting HFS disk images.
#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/mac_containers.h"
#include "assets/mac_files.h"
#include "assets/paths.h"

namespace zolta::assets {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxEntriesPerFolder = 4096;
constexpr uint64_t kMaxEntriesInScan = 50000;
constexpr int kMaxRecursionDepth = 7;        // folders at depth 8 are read, not entered
constexpr uint64_t kMinDiskImageSize = 1186;  // two blocks of boot code and a master directory block
constexpr uint64_t kMaxBinHexSize = 67108863;

std::string join(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

std::string utf8(const fs::path& path) { return path_to_utf8(path); }

// Changes only the ASCII letters, so the bytes of multi-byte UTF-8 characters stay as they are.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool ends_with_folded(const std::string& name, std::string_view suffix) {
  // The size test comes first because substr would get a wrapped, huge offset from a name shorter
  // than the suffix.
  return name.size() >= suffix.size() && same_file_name(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// True when the file is text up to a BinHex marker: read a piece at a time, and given
// up at the first NUL, so that a large file that only starts as text (a sparse file,
// a binary file with a text header) costs one piece, not its whole length in memory.
bool holds_binhex_marker(const ByteSource& source) {
  static constexpr std::string_view kMarker = "(This file must be converted with BinHex";
  static constexpr size_t kPiece = 65536;
  const uint64_t size = source.size();
  std::array<uint8_t, 64> head{};
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, head.size()));
  if (n == 0 || !source.read(0, head.data(), n)) return false;
  const bool text_head = std::all_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n), [](uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r';
  });
  if (!text_head) return false;
  std::string window;  // the piece, after the end of the one before it that could start the marker
  for (uint64_t at = 0; at < size;) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kPiece, size - at));
    const size_t kept = window.size();
    window.resize(kept + length);
    if (!source.read(at, window.data() + kept, length)) return false;
    // Looked for before the NUL test, so a marker counts even when its own piece also holds a NUL.
    if (window.find(kMarker) != std::string::npos) return true;
    // The kept bytes were searched in the previous round, so only the new ones need a look.
    if (window.find('\0', kept) != std::string::npos) return false;
    at += length;
    // Keeps the last 39 bytes, one less than the 40-byte marker. A marker split between two pieces
    // is then whole in the next window, and the window never grows past one piece plus 39 bytes.
    window.erase(0, window.size() - std::min(window.size(), kMarker.size() - 1));
  }
  return false;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A path that can't be opened gives a default fork, which counts as absent. Callers test source to
// tell that from an existing but empty file.
MacFiles::Fork whole_file(const fs::path& path) {
  MacFiles::Fork fork;
  if (auto source = ByteSource::from_file(path)) {
    fork.length = source->size();
    fork.source = std::move(source);
  }
  return fork;
}

std::optional<Decoded> decode_apple_double(const fs::path& file) {
  bool is_double = false;
  auto decoded = decode_apple_single(ByteSource::from_file(file), &is_double);
  // AppleSingle decodes too but carries a whole file of its own, so it is refused as a companion.
  if (!decoded || !is_double) return std::nullopt;
  return decoded;
}

// Fills one MacFiles. scan_dir sorts a folder's files into groups by base name, letting classify
// first take those that stand alone: disk images, archives and containers. add_group then merges
// each group into one file, and mount and add_decoded handle images and containers. Listed files
// all pass through add, which keeps files and forks in step. The result is in scan order; open
// sorts it afterwards.
class MacScanner {
 public:
  // The pieces of one name within one folder.
  struct Group {
    // The file that carries the group's name itself; add_group prefers it to data_named.
    fs::path data;
    // The "name.data" file, set only when a "name.rsrc" lies beside it.
    fs::path data_named;
    fs::path rsrc;
    fs::path apple;
  };

  // `count` holds the entries seen so far, shared by the scans of one search.
  MacScanner(MacFiles& files, fs::path root, uint64_t& count) : files_(files), root_(std::move(root)), count_(count) {}

  void scan_dir(const fs::path& dir, const std::string& prefix, int depth);
  // True when the file is dealt with, by adding it or by a note, and must not be listed again.
  // False leaves it to the caller as a plain file or companion.
  bool classify(const fs::path& file, const std::string& prefix, const std::string& name);
  void add_group(const std::string& name, const Group& group, const std::string& prefix);

 private:
  bool mount(const std::shared_ptr<const ByteSource>& source, const std::string& label);
  void add_double(std::map<std::string, Group>& groups, const std::string& name, const fs::path& file);
  void add_decoded(Decoded decoded, const std::string& prefix, const std::string& name, const std::string& label);
  void add(MacFile file, MacFiles::Fork data, MacFiles::Fork rsrc);
  void note(const std::string& label, const std::string& text) { files_.notes.push_back(label + ": " + text); }

  MacFiles& files_;
  fs::path root_;
  // A reference to the caller's counter, which must outlive the scanner.
  uint64_t& count_;
};

void MacScanner::scan_dir(const fs::path& dir, const std::string& prefix, int depth) {
  std::vector<fs::path> file_paths;
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Counts every entry, also those that are neither file nor folder.
    ++count_;
    // A folder keeps 4096 files and folders and stops at the next entry; the whole search stops at
    // entry 50001. As count_ never goes down, each folder visited after that stops at its first
    // entry with its own note. What was gathered before the break is still processed.
    if (file_paths.size() + folders.size() > kMaxEntriesPerFolder - 1 || count_ >= kMaxEntriesInScan + 1) {
      note(prefix.empty() ? "." : prefix, "too many files, the rest are skipped");
      break;
    }
    std::error_code status_ec;
    // status follows symbolic links, so a link to a folder is scanned like a folder. The depth
    // limit is what ends a cycle of links.
    const auto status = fs::status(it->path(), status_ec);
    if (status_ec) continue;
    if (fs::is_directory(status)) {
      folders.push_back(it->path());
    } else if (fs::is_regular_file(status)) {
      file_paths.push_back(it->path());
    }
  }
  // Directory iteration has no defined order; sorting makes the order of groups, volumes and notes
  // repeatable.
  std::sort(file_paths.begin(), file_paths.end());
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> lower_names;
  lower_names.reserve(file_paths.size());
  for (const auto& file : file_paths) lower_names.push_back(ascii_lower(utf8(file.filename())));
  auto holds = [&lower_names](const std::string& lower) {
    return std::find(lower_names.begin(), lower_names.end(), lower) != lower_names.end();
  };

  // Keyed by the name without its companion prefix or suffix, so that "Foo", "._Foo", "%Foo" and
  // "Foo.rsrc" all land in the group "Foo".
  std::map<std::string, Group> groups;
  for (const auto& file : file_paths) {
    const std::string name = utf8(file.filename());
    if (name == "Icon\r" || name == ".DS_Store") continue;
    // The prefixes are tested before the suffixes: "._Foo.rsrc" is the companion of a file
    // "Foo.rsrc", not the raw fork of "._Foo".
    if (name.size() > 2 && name.starts_with("._")) {
      add_double(groups, name.substr(2), file);
    } else if (name.size() > 1 && name.starts_with("%")) {
      add_double(groups, name.substr(1), file);
    } else if (name.size() > 5 && ends_with_folded(name, ".rsrc")) {
      groups[name.substr(0, name.size() - 5)].rsrc = file;
    } else if (name.size() > 5 && ends_with_folded(name, ".data") &&
               holds(ascii_lower(name.substr(0, name.size() - 5) + ".rsrc"))) {
      groups[name.substr(0, name.size() - 5)].data_named = file;
    } else if (classify(file, prefix, name)) {
      continue;
    } else if (decode_apple_single(ByteSource::from_file(file), nullptr)) {
      groups[name].apple = file;
    } else {
      groups[name].data = file;
    }
  }

  // "__MACOSX" at the root mirrors the folder tree, so the folder "Game/Data" has its companions
  // in "__MACOSX/Game/Data". It is read last, and its companion replaces one already found for the
  // same name.
  const std::array<fs::path, 2> side_folders = {dir / ".AppleDouble", root_ / "__MACOSX" / path_from_utf8(prefix)};
  for (const auto& side : side_folders) {
    if (!is_folder(side)) continue;
    std::error_code side_ec;
    fs::directory_iterator entry(side, fs::directory_options::skip_permission_denied, side_ec);
    for (; !side_ec && entry != fs::directory_iterator(); entry.increment(side_ec)) {
      std::string name = utf8(entry->path().filename());
      // Strips the "._" prefix where there is one, so both kinds of side folder give the name of
      // the file they belong to.
      if (name.size() >= 3 && name.starts_with("._")) name.erase(0, 2);
      add_double(groups, name, entry->path());
    }
  }

  for (const auto& [name, group] : groups) add_group(name, group, prefix);

  // The root has depth 0, so folders at depths 0 to 7 are entered further and those at depth 8
  // only have their files read.
  if (depth > kMaxRecursionDepth) return;
  for (const auto& folder : folders) {
    const std::string name = utf8(folder.filename());
    // The two side folders were read above as companions; scanning them here would list their
    // contents as files of their own.
    if (name == "__MACOSX" || name == ".AppleDouble" || (name.size() >= 2 && name.front() == '.')) continue;
    scan_dir(folder, join(prefix, name), depth + 1);
  }
}

// The order of the tests matters: a file goes to the first format that claims it. Disk images come
// first, the exact signatures next, and BinHex last because its marker may lie deep in the file
// and needs a longer read.
bool MacScanner::classify(const fs::path& file, const std::string& prefix, const std::string& name) {
  const std::string label = join(prefix, name);
  std::string reason;
  const auto source = ByteSource::from_file(file, &reason);
  if (!source) {
    // Reported as handled, so that a file that can't be read isn't listed as an empty plain file.
    note(label, "can't be read (" + reason + ")");
    return true;
  }
  const uint64_t size = source->size();
  if (size >= kMinDiskImageSize && mount(source, label)) return true;

  std::array<uint8_t, 7> head{};
  const bool have_head = source->read(0, head.data(), std::min<uint64_t>(size, head.size()));
  auto starts = [&](std::string_view magic) {
    // The size test keeps a short file from being compared through the zero fill of head.
    return have_head && size >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts("SIT!") || starts("StuffIt")) {
    note(label, "StuffIt archive (not supported; expand it first)");
    return true;
  }
  if (starts("PK\x03\x04")) {
    note(label, "zip archive (unzip it first)");
    return true;
  }
  std::array<uint8_t, 4> trailer{};
  // A disk image of this kind ends in a 512-byte trailer that starts with "koly". mount has had
  // its turn by now, so an image in which an HFS volume was located doesn't get this far.
  if (size >= 512 && source->read(size - 512, trailer.data(), trailer.size()) &&
      std::string_view(reinterpret_cast<const char*>(trailer.data()), 4) == "koly") {
    note(label, "compressed .dmg (not supported; convert it to a raw image)");
    return true;
  }
  bool is_double = false;
  if (auto decoded = decode_apple_single(source, &is_double)) {
    // An AppleDouble file holds only part of a file. It is left for the caller to pair with its
    // data.
    if (is_double) return false;
    add_decoded(std::move(*decoded), prefix, name, label);
    return true;
  }
  if (auto decoded = decode_macbinary(source)) {
    add_decoded(std::move(*decoded), prefix, name, label);
    return true;
  }
  // The marker search is the cheap test and runs before the decoder.
  if (size <= kMaxBinHexSize && holds_binhex_marker(*source)) {
    std::string error;
    auto decoded = decode_binhex(*source, &error);
    if (!error.empty()) note(label, error);
    if (decoded) {
      add_decoded(std::move(*decoded), prefix, name, label);
      return true;
    }
    // A failed decode with an error has its note and is done with. Without one, the text merely
    // mentions BinHex and stays a plain file.
    return !error.empty();
  }
  return false;
}

// False only when the source isn't HFS at all. A volume that is recognized but unusable gets a
// note and true, so that the image isn't listed as a plain file too.
bool MacScanner::mount(const std::shared_ptr<const ByteSource>& source, const std::string& label) {
  std::string error;
  if (!locate_hfs(*source, &error)) {
    if (error.empty()) return false;
    note(label, error);
    return true;
  }
  auto volume = HfsVolume::open(source, &error);
  if (!volume) {
    note(label, "damaged HFS volume (" + error + ")");
    return true;
  }
  // The position the volume will take at the push_back below. Nothing may return or add another
  // volume in between, or the forks would point to the wrong one.
  const int32_t index = static_cast<int32_t>(files_.volumes.size());
  size_t added = 0;
  for (size_t i = 0; i < volume->entries.size(); ++i) {
    const HfsEntry& entry = volume->entries[i];
    if (entry.folder) continue;
    MacFile file;
    // Starts at the volume name, not at the folder that holds the image; only origin tells where
    // the image lies.
    file.path = volume->name + "/" + entry.path;
    file.name = entry.name;
    file.type = entry.type;
    file.creator = entry.creator;
    file.data_size = entry.data_size;
    file.rsrc_size = entry.rsrc_size;
    file.origin = "HFS image " + label;
    MacFiles::Fork fork;
    fork.volume = index;
    // An index into all entries, folders included, so it can run ahead of added.
    fork.entry = i;
    // One fork serves for both, since add sets the flag that tells data from resource.
    add(std::move(file), fork, fork);
    ++added;
  }
  note(label, "HFS volume '" + volume->name + "' (" + volume->layout + "), " + std::to_string(added) + " files");
  for (const auto& warning : volume->warnings) note(label, warning);
  // Must stay last: the notes above still read the volume, and this moves its contents away.
  files_.volumes.push_back(std::move(*volume));
  return true;
}

void MacScanner::add_double(std::map<std::string, Group>& groups, const std::string& name, const fs::path& file) {
  // The group is touched only after a successful decode, as groups[name] would otherwise create an
  // empty one and list a file that doesn't exist.
  if (decode_apple_double(file)) groups[name].apple = file;
}

void MacScanner::add_decoded(Decoded decoded, const std::string& prefix, const std::string& name,
                             const std::string& label) {
  // A container can wrap a disk image. Its data fork is then mounted in place as a slice, and the
  // container itself isn't listed.
  if (decoded.data.source && decoded.data.length > kMinDiskImageSize - 1 &&
      mount(ByteSource::slice(decoded.data.source, decoded.data.offset, decoded.data.length),
            label + " (" + decoded.kind + ")")) {
    return;
  }
  if (decoded.type == fourcc("SIT!") || decoded.type == fourcc("SIT5") || decoded.type == fourcc("SITD")) {
    note(label, "StuffIt archive (not supported; expand it first)");
    return;
  }
  MacFile file;
  // The name stored inside the container wins over the host's, which may be shortened or carry a
  // suffix.
  file.name = decoded.name.empty() ? name : decoded.name;
  file.path = join(prefix, file.name);
  file.type = decoded.type;
  file.creator = decoded.creator;
  file.origin = decoded.kind;
  add(std::move(file), std::move(decoded.data), std::move(decoded.rsrc));
}

// The resource fork comes from the first source that has one: a ".rsrc" file, the AppleDouble
// companion, then the host's own fork. Type and creator come only from the companion and stay 0
// without one.
void MacScanner::add_group(const std::string& name, const Group& group, const std::string& prefix) {
  MacFile file;
  std::vector<std::string> origins;
  MacFiles::Fork data;
  MacFiles::Fork rsrc;
  if (!group.data.empty()) {
    data = whole_file(group.data);
  } else if (!group.data_named.empty()) {
    data = whole_file(group.data_named);
  }
  if (!group.rsrc.empty()) {
    rsrc = whole_file(group.rsrc);
    origins.push_back("raw resource fork");
  }
  if (!group.apple.empty()) {
    if (auto decoded = decode_apple_single(ByteSource::from_file(group.apple), nullptr)) {
      // Even when a ".rsrc" file has supplied the fork, the companion still gives type and
      // creator. The origin then reads "raw resource fork + AppleDouble".
      if (!rsrc.source) rsrc = decoded->rsrc;
      if (!data.source && decoded->data.source) data = decoded->data;
      file.type = decoded->type;
      file.creator = decoded->creator;
      origins.push_back("AppleDouble");
    }
  }
  if (!rsrc.source && !group.data.empty()) {
    // On macOS this path opens a file's resource fork. Elsewhere it normally names nothing, and
    // whole_file returns an absent fork.
    MacFiles::Fork host = whole_file(group.data / "..namedfork" / "rsrc");
    // An empty fork is ignored, so the file keeps the origin "plain file".
    if (host.source && host.length > 0) {
      rsrc = std::move(host);
      origins.push_back("resource fork");
    }
  }
  if (origins.empty()) {
    file.origin = "plain file";
  } else {
    file.origin = origins.front();
    for (size_t i = 1; i < origins.size(); ++i) file.origin += " + " + origins[i];
  }
  file.path = join(prefix, name);
  file.name = name;
  add(std::move(file), std::move(data), std::move(rsrc));
}

// The two push_backs belong together: every lookup finds a file's forks by its index.
void MacScanner::add(MacFile file, MacFiles::Fork data, MacFiles::Fork rsrc) {
  data.resource = false;
  rsrc.resource = true;
  // Forks on a volume have length 0 here; their sizes were set by mount from the volume's entries.
  if (data.volume < 0) file.data_size = data.length;
  if (rsrc.volume < 0) file.rsrc_size = rsrc.length;
  files_.files.push_back(std::move(file));
  files_.forks.emplace_back(std::move(data), std::move(rsrc));
}

}  // namespace

MacFiles MacFiles::open(const std::filesystem::path& path) {
  uint64_t entries = 0;
  return open(path, entries);
}

MacFiles MacFiles::open(const std::filesystem::path& path, uint64_t& entries) {
  MacFiles files;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!ec && fs::is_directory(status)) {
    MacScanner(files, path, entries).scan_dir(path, "", 0);
  } else if (!ec && fs::is_regular_file(status)) {
    MacScanner scanner(files, path.parent_path(), entries);
    std::string name = utf8(path.filename());
    // A file opened alone isn't paired with neighbours in its folder, but add_group still looks
    // for its host resource fork.
    if (!scanner.classify(path, "", name)) {
      MacScanner::Group group;
      if (decode_apple_double(path)) {
        // "._Foo" opened directly is listed as "Foo", as in a folder scan.
        if (name.size() >= 3 && name.starts_with("._")) name.erase(0, 2);
        if (name.size() >= 2 && name.starts_with("%")) name.erase(0, 1);
        group.apple = path;
      } else if (name.size() > 5 && ends_with_folded(name, ".rsrc")) {
        name.resize(name.size() - 5);
        group.rsrc = path;
      } else {
        group.data = path;
      }
      scanner.add_group(name, group, "");
    }
  } else {
    files.notes.push_back(utf8(path) + ": not found");
  }

  // Sorts indices rather than files, so that files and forks can be moved by the same order: paths
  // "b", "a" give {1, 0}. Volumes stay where they are, because the forks hold indices into them.
  // Files with equal paths keep their scan order.
  std::vector<size_t> order(files.files.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&files](size_t a, size_t b) { return files.files[a].path < files.files[b].path; });
  std::vector<MacFile> sorted_files;
  std::vector<std::pair<Fork, Fork>> sorted_forks;
  sorted_files.reserve(order.size());
  sorted_forks.reserve(order.size());
  for (size_t i : order) {
    sorted_files.push_back(std::move(files.files[i]));
    sorted_forks.push_back(std::move(files.forks[i]));
  }
  files.files = std::move(sorted_files);
  files.forks = std::move(sorted_forks);
  return files;
}

}  // namespace zolta::assets
