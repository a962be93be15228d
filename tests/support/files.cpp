/*
 * Reads and writes whole files in binary mode; the text versions go through the byte versions, so
 * line ends stay as they are.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zolta::testing {

Bytes read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& file) {
  const Bytes bytes = read_bytes(file);
  return std::string(bytes.begin(), bytes.end());
}

void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
  // A bare file name has no parent, and an empty path can't be created.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  out.close();
  if (!out) throw std::runtime_error("can't write " + file.string());
}

void write_text(const std::filesystem::path& file, std::string_view text) { write_bytes(file, bytes_of(text)); }

}  // namespace zolta::testing
