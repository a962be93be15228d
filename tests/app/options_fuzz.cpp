// Command lines: the input is split at zero bytes into arguments; parsing either
// gives options or writes one message, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"zolta2026"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  static FILE* const quiet = std::freopen("/dev/null", "w", stderr);
  (void)quiet;
  zolta::parse_args(static_cast<int>(args.size()), argv.data());
  return 0;
}
