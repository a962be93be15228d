/*
 * Lists a folder's files by extension and reads one of them by name. Listing puts each matching
 * stem in one of two groups, the names returned or those for left_out, which left_out_notice can
 * then turn into a sentence. Reading checks the name before building a path from it, and gives
 * either the text or a reason in error.
 */
#include "ui/name_list.h"

#include <algorithm>
#include <system_error>

#include "assets/paths.h"
#include "assets/printable.h"
#include "assets/user_file.h"
#include "platform/settings.h"
#include "ui/clean_name.h"

namespace zolta::ui {

std::vector<std::string> list_names(const std::filesystem::path& folder, std::string_view extension,
                                    std::vector<std::string>* left_out) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // Failing to open the folder or to step on ends the loop; names gathered before a failed step
  // are still returned.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    if (!it->is_regular_file(type_error)) continue;  // follows links
    const std::filesystem::path& file = it->path();
    // Just the last extension counts: "a.b.zmap" is listed as "a.b", while a file named only
    // ".zmap" has no extension and is skipped.
    if (file.extension() != extension) continue;
    std::string name = path_to_utf8(file.stem());
    if (setting_keeps_name(name)) names.push_back(std::move(name));
    else if (left_out != nullptr) left_out->push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  if (left_out != nullptr) std::sort(left_out->begin(), left_out->end());
  return names;
}

std::string left_out_notice(const std::vector<std::string>& left_out, std::string_view extension) {
  if (left_out.empty()) return {};
  // Short enough for the menu's status line at its smallest.
  std::string text = "Unlisted (names settings.ini can't keep): \"" + shown_text(left_out.front(), 16) +
                     std::string(extension) + "\"";
  // The first name is already in the text, so three left out read as "and 2 more".
  if (left_out.size() > 1) text += " and " + std::to_string(left_out.size() - 1) + " more";
  return text + ".";
}

std::optional<std::string> read_named(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view extension, uint64_t limit, const std::string& missing,
                                      std::string& error) {
  // A name with a folder separator or a NUL would reach another file, or none.
  if (!names_a_file(name)) {
    error = missing;
    return std::nullopt;
  }
  const std::filesystem::path file = folder / path_from_utf8(name + std::string(extension));
  std::string text;
  FileError failure;
  if (!read_user_file(file, limit, text, failure)) {
    error = failure.missing() ? missing : "couldn't read " + shown_path(file) + " (" + failure.reason + ")";
    return std::nullopt;
  }
  return text;
}

}  // namespace zolta::ui
