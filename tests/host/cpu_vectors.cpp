// cpu_vectors: runs single-instruction reference vectors (gzipped JSON arrays of
// tests, one file per instruction form) on the emulated CPU and compares the
// registers, memory and faults with the recorded results.
//
//   cpu_vectors [--quiet] <folder or file>...
//
// Prints every failing test with its differences, the differences that follow
// from this CPU's own design, and closes with "N passed, M failed". The exit
// status is 0 when every failure is one of the accepted differences.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "tests/host/cpu_json.h"

namespace {

using zolta::host::Cpu;
using zolta::host::IoBus;
using zolta::host::Memory;
using zolta::test::Json;
namespace fs = std::filesystem;

// The recording's port reads all returned FFh.
class FloatingBus : public IoBus {
 public:
  uint8_t in8(uint16_t) override { return 0xFF; }
  void out8(uint16_t, uint8_t) override {}
};

constexpr const char* kRegNames[14] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di",
                                       "es", "cs", "ss", "ds", "ip", "flags"};

uint16_t& reg(Cpu& cpu, int i) { return reinterpret_cast<uint16_t*>(&cpu.regs)[i]; }

std::string read_gzip(const fs::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    const int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(file);
      throw std::runtime_error("cannot decompress " + path.string());
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  gzclose(file);
  return out;
}

std::string read_plain(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  std::string out;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  std::fclose(file);
  return out;
}

// Where this CPU's own design differs from the recorded hardware.
struct Accepted {
  const char* rule;
  int count = 0;
};

class Runner {
 public:
  explicit Runner(bool quiet) : quiet_(quiet), cpu_(memory_, bus_) {}

  void run_path(const fs::path& path) {
    if (fs::is_directory(path)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(path)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".json.gz") == 0) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& f : files) run_file(f);
    } else {
      run_file(path);
    }
  }

  int passed() const { return passed_; }
  int failed() const { return failed_; }
  int accepted() const { return accepted_total_; }
  void print_accepted() const {
    for (const auto& [key, a] : accepted_) std::printf("accepted difference (%d tests): %s\n", a.count, a.rule);
  }

 private:
  const Json* load_metadata(const fs::path& folder) {
    const std::string key = folder.string();
    auto it = metadata_.find(key);
    if (it == metadata_.end()) {
      Json meta;
      const fs::path file = folder / "metadata.json";
      if (fs::exists(file)) meta = zolta::test::JsonReader(read_plain(file)).parse();
      it = metadata_.emplace(key, std::move(meta)).first;
    }
    return &it->second;
  }

  // The flags mask of the file's instruction form ("XX" or "XX.R").
  uint16_t flags_mask(const fs::path& file) {
    const Json* meta = load_metadata(file.parent_path());
    std::string stem = file.filename().string();
    stem = stem.substr(0, stem.size() - 8);  // without .json.gz
    std::string opcode = stem.substr(0, 2);
    std::string group = stem.size() > 3 ? stem.substr(3) : "";
    const Json* opcodes = meta->find("opcodes");
    const Json* entry = opcodes != nullptr ? opcodes->find(opcode) : nullptr;
    if (entry != nullptr && !group.empty()) {
      const Json* regs = entry->find("reg");
      entry = regs != nullptr ? regs->find(group) : nullptr;
    }
    const Json* mask = entry != nullptr ? entry->find("flags-mask") : nullptr;
    return mask != nullptr ? static_cast<uint16_t>(mask->as_int()) : 0xFFFF;
  }

  void run_file(const fs::path& file) {
    const uint16_t mask = flags_mask(file);
    Json tests;
    try {
      tests = zolta::test::JsonReader(read_gzip(file)).parse();
    } catch (const std::exception& e) {
      std::printf("%s: %s\n", file.filename().c_str(), e.what());
      ++failed_;
      return;
    }
    for (const Json& test : tests.items) run_test(file.filename().string(), test, mask);
  }

  void run_test(const std::string& file, const Json& test, uint16_t mask) {
    const Json& initial = *test.find("initial");
    const Json& final_state = *test.find("final");
    const Json* initial_regs = initial.find("regs");
    const Json* final_regs = final_state.find("regs");

    cpu_.reset();
    uint16_t expected[14];
    for (int i = 0; i < 14; ++i) {
      const Json* v = initial_regs->find(kRegNames[i]);
      uint16_t value = v != nullptr ? static_cast<uint16_t>(v->as_int()) : 0;
      if (i == 13) value &= 0x0FFF;
      reg(cpu_, i) = value;
      expected[i] = value;
      if (const Json* f = final_regs != nullptr ? final_regs->find(kRegNames[i]) : nullptr) {
        expected[i] = static_cast<uint16_t>(f->as_int());
      }
    }
    std::vector<uint32_t> touched;
    for (const Json& pair : initial.find("ram")->items) {
      const auto address = static_cast<uint32_t>(pair.items[0].as_int()) & Memory::kMask;
      memory_.data[address] = static_cast<uint8_t>(pair.items[1].as_int());
      touched.push_back(address);
    }

    std::vector<Memory::JournalEntry> journal;
    memory_.journal = &journal;
    for (int slice = 0; slice < 16 && !cpu_.halted; ++slice) cpu_.run(1 << 16);
    memory_.journal = nullptr;

    std::string differences;
    char line[160];
    if (!cpu_.halted) differences += " never reached the HLT;";
    for (int i = 0; i < 14; ++i) {
      const uint16_t m = i == 13 ? mask : 0xFFFF;
      const uint16_t got = reg(cpu_, i);
      if ((got & m) != (expected[i] & m)) {
        std::snprintf(line, sizeof line, " %s %04X (expected %04X);", kRegNames[i], got, expected[i]);
        differences += line;
      }
    }
    // A fault pushes FLAGS: its image on the stack (above the pushed CS and IP) is
    // compared under the same mask.
    uint32_t flags_at = 0xFFFFFFFF;
    uint32_t flags_high_at = 0xFFFFFFFF;
    if (test.find("exception") != nullptr) {
      const uint32_t ss = static_cast<uint32_t>(expected[10]) << 4;
      flags_at = (ss + static_cast<uint16_t>(expected[4] + 4)) & Memory::kMask;
      flags_high_at = (ss + static_cast<uint16_t>(expected[4] + 5)) & Memory::kMask;
    }
    for (const Json& pair : final_state.find("ram")->items) {
      const auto address = static_cast<uint32_t>(pair.items[0].as_int()) & Memory::kMask;
      const auto want = static_cast<uint8_t>(pair.items[1].as_int());
      uint8_t byte_mask = 0xFF;
      if (address == flags_at) byte_mask = static_cast<uint8_t>(mask & 0xFF);
      if (address == flags_high_at) byte_mask = static_cast<uint8_t>(mask >> 8);
      if (((memory_.data[address] ^ want) & byte_mask) != 0) {
        std::snprintf(line, sizeof line, " [%05X] %02X (expected %02X);", address, memory_.data[address], want);
        differences += line;
      }
    }

    // Leave memory all zero again for the next test.
    for (const auto& entry : journal) memory_.data[entry.address] = 0;
    for (uint32_t address : touched) memory_.data[address] = 0;

    if (differences.empty()) {
      ++passed_;
      return;
    }
    ++failed_;
    const Json* name = test.find("name");
    const std::string title = file + " #" + std::to_string(test.find("idx") ? test.find("idx")->as_int() : -1) + " " +
                              (name != nullptr ? name->text : std::string());
    if (const char* rule = accepted_rule(test)) {
      ++accepted_[rule].count;
      accepted_[rule].rule = rule;
      ++accepted_total_;
      if (!quiet_) std::printf("accepted: %s:%s\n", title.c_str(), differences.c_str());
      return;
    }
    std::printf("FAIL %s:%s\n", title.c_str(), differences.c_str());
  }

  // The rule of this CPU's design under which a recorded result does not apply, or null.
  static const char* accepted_rule(const Json& test) {
    // In real mode the recorded CPU raises interrupt 13 for exactly two things: an
    // operand or stack word that runs past offset FFFFh, and an instruction longer
    // than ten bytes. Here a word at offset FFFFh wraps to offset 0 of its segment,
    // and only a tenth prefix byte in a row faults.
    const Json* exception = test.find("exception");
    const Json* number = exception != nullptr ? exception->find("number") : nullptr;
    if (number == nullptr || number->as_int() != 13) return nullptr;
    const Json* bytes = test.find("bytes");
    if (bytes != nullptr && bytes->items.size() > 11) {  // the instruction and the HLT after it
      return "an instruction longer than ten bytes runs; only the tenth prefix byte in a row raises interrupt 13";
    }
    return "a word at offset FFFFh wraps to offset 0 of the same segment instead of raising interrupt 13";
  }

  bool quiet_;
  Memory memory_;
  FloatingBus bus_;
  Cpu cpu_;
  std::map<std::string, Json> metadata_;
  std::map<std::string, Accepted> accepted_;
  int passed_ = 0;
  int failed_ = 0;
  int accepted_total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "Usage: cpu_vectors [--quiet] <folder or file>...\n");
    return 2;
  }
  Runner runner(quiet);
  for (const auto& p : paths) {
    if (!fs::exists(p)) {
      std::fprintf(stderr, "cpu_vectors: %s does not exist\n", p.c_str());
      return 2;
    }
    try {
      runner.run_path(p);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cpu_vectors: %s\n", e.what());
      return 1;
    }
  }
  runner.print_accepted();
  std::printf("%d passed, %d failed\n", runner.passed(), runner.failed());
  return runner.failed() == runner.accepted() ? 0 : 1;
}
