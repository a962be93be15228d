#include "ui/name_list.h"

#include <algorithm>
#include <system_error>

#include "assets/paths.h"

namespace zolta::ui {

std::vector<std::string> list_names(const std::filesystem::path& folder, std::string_view extension) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;  // follows links
    const std::filesystem::path& file = it->path();
    if (file.extension() != extension) continue;
    names.push_back(path_to_utf8(file.stem()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zolta::ui
