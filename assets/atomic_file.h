// Replaces a file's contents all at once: the text goes into a temporary file in the
// same folder, which takes the file's place only when it is complete and synced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zolta {

// A replaced file keeps its permissions; a new one gets new_mode. False with a
// sentence in `error` (and the system's error number in `error_number`, when given)
// when any step fails, and then the old file is untouched.
bool replace_file(const std::filesystem::path& path, std::string_view text, unsigned new_mode,
                  std::string& error, int* error_number = nullptr);

}  // namespace zolta
