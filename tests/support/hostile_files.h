// What a player's bad day leaves where a program expects one of its files (a FIFO, a link
// to /dev/zero, a folder, a file far too large), and a way to run a reader on them so that
// one that blocks or reads without end fails its test instead of holding up the suite.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zolta::testing {

enum class Hostile { fifo, dev_zero, folder, oversized };
inline constexpr Hostile kHostileKinds[] = {Hostile::fifo, Hostile::dev_zero, Hostile::folder, Hostile::oversized};

// "a FIFO", "a link to /dev/zero", "a folder", "an oversized file".
const char* hostile_name(Hostile kind);

// Puts one at `path` in place of whatever is there, its folders made first. An oversized
// file is a sparse file of `size` bytes, which takes no room on the disk.
void make_hostile(const std::filesystem::path& path, Hostile kind, uint64_t size = 0);

// What the readers say of each: "not a regular file" for a FIFO and a device, "Is a
// directory" for a folder, "larger than <limit_text>" for an oversized file.
std::string hostile_reason(Hostile kind, const std::string& limit_text);

// Runs `read` in a child process and gives back its text, or nothing when the child was
// still busy after `limit` (it is killed then) or died.
std::optional<std::string> in_child(const std::function<std::string()>& read,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace zolta::testing
