/*
 * Ties listing, paths and loading to the same .zobj suffix, leaving file reading to read_named and
 * the format to ModelPack::parse.
 */
#include "ui/pack_files.h"

#include "assets/paths.h"
#include "assets/printable.h"
#include "ui/name_list.h"

namespace zolta::ui {

std::vector<std::string> list_object_packs(const std::filesystem::path& folder, std::vector<std::string>* left_out) {
  return list_names(folder, ".zobj", left_out);
}

std::filesystem::path pack_path(const std::filesystem::path& folder, const std::string& name) {
  return folder / path_from_utf8(name + ".zobj");
}

std::optional<game::ModelPack> load_object_pack(const std::filesystem::path& folder, const std::string& name,
                                                std::string& error) {
  // Built before the read because read_named takes the missing-file wording as an argument; error
  // goes to both steps, so either can give the reason.
  const std::string missing = "there's no set of objects called " + quoted_text(name, kNameBytes);
  const std::optional<std::string> text = read_named(folder, name, ".zobj", kObjectPackFileLimit, missing, error);
  if (!text) return std::nullopt;
  return game::ModelPack::parse(*text, error);
}

}  // namespace zolta::ui
