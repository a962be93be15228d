/*
 * Ties the shared folder listing and reading to city maps. A load passes the text from read_named
 * to CityMap::parse, and both put their failure in the same error string.
 */
#include "ui/map_files.h"

#include "assets/paths.h"
#include "assets/printable.h"
#include "ui/name_list.h"

namespace zolta::ui {

std::vector<std::string> list_maps(const std::filesystem::path& folder, std::vector<std::string>* left_out) {
  return list_names(folder, ".zmap", left_out);
}

std::filesystem::path map_path(const std::filesystem::path& folder, const std::string& name) {
  return folder / path_from_utf8(name + ".zmap");
}

std::optional<game::CityMap> load_map(const std::filesystem::path& folder, const std::string& name,
                                      std::string& error) {
  const std::optional<std::string> text =
      read_named(folder, name, ".zmap", kMapFileLimit, "there's no map called " + quoted_text(name, kNameBytes), error);
  if (!text) return std::nullopt;
  std::optional<game::CityMap> map = game::CityMap::parse(*text, error);
  // The map is tested first because parse can give nothing; that empty result is then returned
  // with the parser's error.
  if (map && map->name.empty()) map->name = name;
  return map;
}

}  // namespace zolta::ui
