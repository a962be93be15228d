// Test code run where a folder can't be written, as on a read-only disk: in a child
// process whose own mount namespace holds the folder as a read-only bind mount (root
// writes through permissions), or, for other users, with the folder's write permission off.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace zolta::testing {

// What `body` returned, run in a child process where `folder` is read-only (programs it
// starts see the same); empty with `problem` set when that can't be arranged here.
std::string with_read_only_folder(const std::filesystem::path& folder, const std::function<std::string()>& body,
                                  std::string& problem);

}  // namespace zolta::testing
