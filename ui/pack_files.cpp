#include "ui/pack_files.h"

#include <fstream>
#include <iterator>

#include "assets/paths.h"
#include "ui/clean_name.h"
#include "ui/name_list.h"

namespace zolta::ui {

std::vector<std::string> list_object_packs(const std::filesystem::path& folder) { return list_names(folder, ".zobj"); }

std::filesystem::path pack_path(const std::filesystem::path& folder, const std::string& name) {
  return folder / path_from_utf8(name + ".zobj");
}

std::optional<game::ModelPack> load_object_pack(const std::filesystem::path& folder, const std::string& name,
                                                std::string& error) {
  // A name with a folder separator or a NUL would reach another file, or none.
  std::ifstream in;
  if (names_a_file(name)) in.open(pack_path(folder, name), std::ios::binary);
  if (!in.is_open()) {
    error = "there's no set of objects called \"" + name + "\"";
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return game::ModelPack::parse(text, error);
}

}  // namespace zolta::ui
