// Whole-file reads and writes for tests: the bytes or text of a file in one call,
// and files written with their folders made first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::testing {

using Bytes = std::vector<uint8_t>;

// The file's bytes; empty when it cannot be read.
Bytes read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);

// Writes the whole file, making its folders; throws std::runtime_error when it fails.
void write_bytes(const std::filesystem::path& file, const Bytes& bytes);
void write_text(const std::filesystem::path& file, std::string_view text);

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace zolta::testing
