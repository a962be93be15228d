/*
 * Builds the readers that fetch art from the DOS, PC-98 and Macintosh versions, either from the
 * result of a game-folder scan or from plain folders and a fork file. Folder readers look a name
 * up with find_ci and load it with read_file at each call, and an empty path passes through both
 * as no bytes. The opened PC-98 set and the Macintosh fork are held by shared pointers inside the
 * readers, so they live as long as any copy of a reader does.
 */
#include "graphics/art_files.h"

#include <cctype>
#include <memory>
#include <system_error>
#include <utility>

#include "assets/mac_files.h"
#include "assets/paths.h"
#include "assets/pc98_files.h"
#include "assets/resource_fork.h"
#include "assets/user_file.h"

namespace zolta::graphics {

namespace fs = std::filesystem;

namespace {

// The Macintosh application is the first of these whose fork holds the title picture.
constexpr const char* kMacApplications[] = {"Color ZOLTA!", "ZOLTA!"};
constexpr int16_t kTitlePict = 24592;
constexpr uint32_t kPict = assets::fourcc("PICT");

std::string lowered(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 7Fh are where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::function<std::vector<uint8_t>(const std::string&)> folder_reader(fs::path folder) {
  return [folder = std::move(folder)](const std::string& name) { return read_file(find_ci(folder, name)); };
}

std::function<std::vector<uint8_t>(int16_t)> pict_lookup(std::shared_ptr<const assets::ResourceFork> fork) {
  return [fork = std::move(fork)](int16_t id) {
    if (!fork) return std::vector<uint8_t>{};
    const std::span<const uint8_t> data = fork->get(kPict, id);
    // Copied out, so the caller's bytes don't depend on the fork staying alive.
    return std::vector<uint8_t>(data.begin(), data.end());
  };
}

}  // namespace

fs::path find_ci(const fs::path& folder, const std::string& name) {
  if (folder.empty()) return {};
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || ec) return {};
  const std::string wanted = lowered(name);
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A separate error code: an entry whose status can't be read is skipped, while an error in ec
    // would end the whole listing.
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec) || status_ec) continue;
    if (lowered(path_to_utf8(it->path().filename())) == wanted) return it->path();
  }
  return {};
}

std::vector<uint8_t> read_file(const fs::path& path) {
  if (path.empty()) return {};
  std::vector<uint8_t> bytes;
  FileError error;
  if (!read_user_file(path, kMaxArtFileBytes, bytes, error)) return {};
  return bytes;
}

ArtFiles ArtFiles::from_versions(const GameVersions& versions, std::vector<std::string>* notes) {
  ArtFiles files;
  // Without a separate DOS folder, the scanned folder itself serves as the DOS folder.
  files.dos = folder_reader(versions.dos ? *versions.dos : versions.folder);

  std::string pc98_note = "PC-98: ";
  std::string error;
  if (std::optional<assets::Pc98Files> set = open_pc98(versions, error)) {
    pc98_note += set->source;
    files.pc98_open = true;
    // std::function requires a copyable callable; the shared pointer lets copies of the reader use
    // one opened set.
    auto shared = std::make_shared<const assets::Pc98Files>(std::move(*set));
    files.pc98 = [shared](const std::string& name) {
      std::vector<uint8_t> out;
      shared->read(name, out);
      return out;
    };
  } else {
    pc98_note += error;
    files.pc98 = [](const std::string&) { return std::vector<uint8_t>{}; };
  }

  std::string mac_note;
  std::shared_ptr<const assets::ResourceFork> fork;
  if (versions.mac) {
    const assets::MacFiles mac = open_mac(versions);
    for (const char* application : kMacApplications) {
      // A file with the right name but no readable fork, or a fork without the title picture, is
      // passed over and the search goes on. All files of the first name are tried before the
      // second name.
      for (const assets::MacFile* file : mac.find_all(application)) {
        std::optional<assets::ResourceFork> resources = mac.resources(*file);
        if (!resources || !resources->find(kPict, kTitlePict)) continue;
        mac_note = "Mac: " + file->name + " (" + file->origin + ")";
        fork = std::make_shared<const assets::ResourceFork>(std::move(*resources));
        break;
      }
      // The break above leaves just the inner loop; this one keeps the second name from replacing
      // a fork already found.
      if (fork) break;
    }
    if (!fork) mac_note = "Mac: no Color ZOLTA! application found";
  }
  // Must come before the move in the next statement, which leaves fork null.
  files.mac_open = fork != nullptr;
  files.mac_pict = pict_lookup(std::move(fork));

  if (notes) {
    notes->push_back(std::move(pc98_note));
    if (versions.mac) notes->push_back(std::move(mac_note));
  }
  return files;
}

ArtFiles ArtFiles::from_game_dir(const fs::path& folder, std::vector<std::string>* notes) {
  return from_versions(scan_game_folder(folder), notes);
}

ArtFiles ArtFiles::from_folders(const fs::path& dos_folder, const fs::path& pc98_folder, const fs::path& mac_fork_file) {
  ArtFiles files;
  files.dos = folder_reader(dos_folder);
  files.pc98 = folder_reader(pc98_folder);
  files.pc98_open = true;
  std::shared_ptr<const assets::ResourceFork> fork;
  auto parsed = std::make_shared<assets::ResourceFork>();
  // A fork that doesn't parse leaves the pointer null, so mac_open is false and the Macintosh
  // reader returns no bytes.
  if (parsed->parse(read_file(mac_fork_file), nullptr)) fork = std::move(parsed);
  files.mac_open = fork != nullptr;
  files.mac_pict = pict_lookup(std::move(fork));
  return files;
}

}  // namespace zolta::graphics
