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

// The two halves of replace_file for a writer that writes the new copy itself.
// create_beside makes an empty temporary file in path's folder, open for reading and
// writing, with path's permissions (new_mode when path doesn't exist); its descriptor
// and its name in `temp`, or -1 with errno set.
int create_beside(const std::filesystem::path& path, unsigned new_mode, std::filesystem::path& temp);
// Puts the temporary file written through fd in path's place: syncs it, renames it over
// path and syncs the folder, so that a crash at any moment leaves the old file or the
// new one whole. 0, or the system's error number of the step that failed (then path is
// as it was and temp is still there). fd stays open.
int put_in_place(int fd, const std::filesystem::path& temp, const std::filesystem::path& path);

}  // namespace zolta
