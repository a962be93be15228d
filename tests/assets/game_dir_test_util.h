// Helpers of the game-folder and PC-98 tests: a game folder of stand-in files and
// running a tool without a shell, over the shared test support.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/paths.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zolta::test {

using zolta::testing::read_bytes;
using zolta::testing::TempDir;
using zolta::testing::write_text;

inline void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  zolta::testing::write_bytes(file, bytes);
}
inline std::vector<uint8_t> read_file(const std::filesystem::path& file) { return zolta::testing::read_bytes(file); }

// Fills `folder` with every required DOS file except those in `skip`; each holds its name.
inline void make_dos_folder(const std::filesystem::path& folder, const std::vector<std::string_view>& skip = {}) {
  std::filesystem::create_directories(folder);
  for (std::string_view name : kRequiredGameFiles) {
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    write_text(folder / std::string(name), std::string(name));
  }
}

// Runs a program from the system's program folders with the given arguments
// and extra environment entries; returns its exit status (-1 when it could not run).
inline int run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra = {},
                    bool quiet = true) {
  zolta::testing::RunOptions options;
  options.env = env_extra;
  options.timeout_ms = 120'000;
  const zolta::testing::RunResult result = zolta::testing::run_process(argv, options);
  if (!quiet) {
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
  }
  return result.exit_code;
}

}  // namespace zolta::test
