#include "ui/map_files.h"

#include <fstream>
#include <iterator>

#include "assets/paths.h"
#include "ui/clean_name.h"
#include "ui/name_list.h"

namespace zolta::ui {

std::vector<std::string> list_maps(const std::filesystem::path& folder) { return list_names(folder, ".zmap"); }

std::filesystem::path map_path(const std::filesystem::path& folder, const std::string& name) {
  return folder / path_from_utf8(name + ".zmap");
}

std::optional<game::CityMap> load_map(const std::filesystem::path& folder, const std::string& name,
                                      std::string& error) {
  // A name with a folder separator or a NUL would reach another file, or none.
  std::ifstream in;
  if (names_a_file(name)) in.open(map_path(folder, name), std::ios::binary);
  if (!in.is_open()) {
    error = "there's no map called \"" + name + "\"";
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<game::CityMap> map = game::CityMap::parse(text, error);
  if (map && map->name.empty()) map->name = name;
  return map;
}

}  // namespace zolta::ui
