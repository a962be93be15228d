// Runs a fuzz target without libFuzzer: seed files first, then a fixed series of
// pseudo-random inputs and mutations of the seeds, so every build exercises it.
// Usage: <target> [--runs N] [--dict file.dict] [seed files or folders...]
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A target's set-up before the first input, as libFuzzer calls it; optional.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file of a folder, in name order, or the file itself.
void read_seeds(const char* path, std::vector<std::vector<uint8_t>>& seeds) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    seeds.push_back(read_file(path));
    return;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) seeds.push_back(read_file(file.c_str()));
}

// The entries of a libFuzzer dictionary: one quoted string per line, optionally
// named (name="..."), with \\, \" and \xNN escapes; comments start with #.
std::vector<std::vector<uint8_t>> read_dictionary(const char* path) {
  std::vector<std::vector<uint8_t>> entries;
  std::ifstream in(path);
  std::string line;
  const auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::vector<uint8_t> entry;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 3 < close && line[i + 1] == 'x') {
        entry.push_back(static_cast<uint8_t>(hex(line[i + 2]) * 16 + hex(line[i + 3])));
        i += 3;
      } else if (line[i] == '\\' && i + 1 < close) {
        entry.push_back(static_cast<uint8_t>(line[++i]));
      } else {
        entry.push_back(static_cast<uint8_t>(line[i]));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void run_one(const std::vector<uint8_t>& input) {
  // Copy into an exact-size heap block so that AddressSanitizer sees any overread.
  auto* block = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
  if (!input.empty()) std::memcpy(block, input.data(), input.size());
  LLVMFuzzerTestOneInput(block, input.size());
  std::free(block);
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 20000;
  // A wall-time cap keeps slow builds (sanitizers, a loaded machine) in bounds;
  // ZOLTA_FUZZ_SECONDS changes it.
  double seconds = 30.0;
  if (const char* env = std::getenv("ZOLTA_FUZZ_SECONDS")) seconds = std::strtod(env, nullptr);
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::vector<uint8_t>> seeds;
  std::vector<std::vector<uint8_t>> words;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--dict") == 0 && i + 1 < argc) {
      words = read_dictionary(argv[++i]);
    } else {
      read_seeds(argv[i], seeds);
    }
  }
  for (const auto& seed : seeds) run_one(seed);

  std::mt19937_64 rng(0x5a017a2026ULL);
  long n = 0;
  for (; n < runs; ++n) {
    if (n % 64 == 0 && std::chrono::steady_clock::now() > deadline) break;
    std::vector<uint8_t> input;
    if (!seeds.empty() && n % 2 == 0) {
      input = seeds[static_cast<size_t>(n / 2) % seeds.size()];
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && !input.empty(); ++e) {
        const size_t at = rng() % input.size();
        if (!words.empty() && rng() % 4 == 0) {  // splice in a keyword
          const auto& word = words[rng() % words.size()];
          input.insert(input.begin() + static_cast<long>(at), word.begin(), word.end());
          continue;
        }
        switch (rng() % 4) {
          case 0: input[at] = static_cast<uint8_t>(rng()); break;
          case 1: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 2: input.resize(at); break;
          default: input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
        }
      }
    } else {
      input.resize(rng() % 4096);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    run_one(input);
  }
  std::printf("fuzz driver: %zu seeds, %zu dictionary words and %ld generated inputs ran clean\n", seeds.size(),
              words.size(), n);
  return 0;
}
