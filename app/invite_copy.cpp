#include "app/invite_copy.h"

#include <system_error>

#include "assets/paths.h"

namespace zolta {

std::vector<std::string> invite_copy_args(const Options& options, const std::filesystem::path& game_folder) {
  std::vector<std::string> args;
  if (!game_folder.empty()) {
    // Absolute: the folder then stays the same wherever the new copy runs.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(game_folder, ec);
    if (ec) absolute = game_folder;
    args = {"--game", path_to_utf8(absolute.lexically_normal())};
  }
  args.insert(args.end(), options.carried.begin(), options.carried.end());
  return args;
}

}  // namespace zolta
