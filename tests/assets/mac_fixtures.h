// Test helpers for the Macintosh readers, over the shared test support: running the real
// tools (hfsutils, macutils, zip, sox, ImageMagick, netpbm), and builders of the
// formats that no tool on this machine writes (resource forks, sounds, AppleDouble).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zolta::test_mac {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using zolta::testing::bytes_of;
using zolta::testing::TempDir;

inline Bytes read_file(const fs::path& path) { return zolta::testing::read_bytes(path); }
inline void write_file(const fs::path& path, const Bytes& bytes) { zolta::testing::write_bytes(path, bytes); }
inline void write_file(const fs::path& path, std::string_view text) { zolta::testing::write_text(path, text); }

// Runs a program with HOME set to home (hfsutils keeps its state there), in
// cwd when given, with standard output to out (else discarded). Returns the
// exit status, or -1 when the program could not run.
inline int run(const std::vector<std::string>& argv, const fs::path& home, const fs::path& cwd = {},
               const fs::path& out = {}) {
  zolta::testing::RunOptions options;
  options.env = {"HOME=" + home.string()};
  options.cwd = cwd;
  options.out_file = out;
  options.timeout_ms = 120'000;
  return zolta::testing::run_process(argv, options).exit_code;
}

inline void put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}
inline uint16_t get16(const Bytes& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
inline uint32_t get32(const Bytes& b, size_t at) { return (uint32_t{get16(b, at)} << 16) | get16(b, at + 2); }
inline void push8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void push16(Bytes& b, uint32_t v) { put16(b, b.size(), v); }
inline void push32(Bytes& b, uint32_t v) { put32(b, b.size(), v); }
inline void push(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void push(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
inline uint32_t code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint8_t(t[3]);
}

// CRC-16/XMODEM, written out here so that the fixtures do not lean on the code under test.
inline uint16_t xmodem(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t{p[i]} << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return static_cast<uint16_t>(crc);
}

inline void pad_to_128(Bytes& b) { b.resize((b.size() + 127) / 128 * 128, 0); }

// A MacBinary II file (what hfsutils imports with hcopy -m).
inline Bytes make_macbinary2(std::string_view name, uint32_t type, uint32_t creator, const Bytes& data,
                             const Bytes& rsrc, uint16_t secondary = 0) {
  Bytes h(128, 0);
  h[1] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), h.begin() + 2);
  put32(h, 65, type);
  put32(h, 69, creator);
  put32(h, 83, static_cast<uint32_t>(data.size()));
  put32(h, 87, static_cast<uint32_t>(rsrc.size()));
  put16(h, 120, secondary);
  h[122] = 129;
  h[123] = 129;
  put16(h, 124, xmodem(h.data(), 124));
  Bytes out = h;
  out.resize(128 + (secondary + 127u) / 128 * 128, 0);
  push(out, data);
  pad_to_128(out);
  push(out, rsrc);
  pad_to_128(out);
  return out;
}

// AppleSingle (magic 0x00051600) or AppleDouble (0x00051607) from (id, bytes) entries.
inline Bytes make_apple_file(uint32_t magic, const std::vector<std::pair<uint32_t, Bytes>>& entries) {
  Bytes out(26, 0);
  put32(out, 0, magic);
  put32(out, 4, 0x00020000);
  put16(out, 24, static_cast<uint32_t>(entries.size()));
  size_t offset = 26 + 12 * entries.size();
  for (const auto& [id, bytes] : entries) {
    push32(out, id);
    push32(out, static_cast<uint32_t>(offset));
    push32(out, static_cast<uint32_t>(bytes.size()));
    offset += bytes.size();
  }
  for (const auto& entry : entries) push(out, entry.second);
  return out;
}

inline Bytes finder_info(uint32_t type, uint32_t creator) {
  Bytes info(32, 0);
  put32(info, 0, type);
  put32(info, 4, creator);
  return info;
}

inline Bytes make_apple_double(uint32_t type, uint32_t creator, const Bytes& rsrc) {
  return make_apple_file(0x00051607, {{9, finder_info(type, creator)}, {2, rsrc}});
}

// BinHex 4.0 text of an already run-length-encoded stream, split into lines.
inline std::string binhex_text(const Bytes& stream, size_t line = 64, std::string_view eol = "\n") {
  static constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  std::string chars;
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t b : stream) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      chars.push_back(kAlphabet[(bits >> count) & 63]);
    }
  }
  if (count > 0) chars.push_back(kAlphabet[(bits << (6 - count)) & 63]);
  std::string text = "(This file must be converted with BinHex 4.0)";
  text += eol;
  text += ":";
  size_t column = 1;
  for (char c : chars) {
    if (column == line) {
      text += eol;
      column = 0;
    }
    text.push_back(c);
    ++column;
  }
  text += ":";
  text += eol;
  return text;
}

// The decoded BinHex stream (header, forks and sums) before run-length encoding.
inline Bytes binhex_stream(std::string_view name, uint32_t type, uint32_t creator, const Bytes& data,
                           const Bytes& rsrc) {
  Bytes s;
  push8(s, static_cast<uint32_t>(name.size()));
  push(s, name);
  push8(s, 0);
  push32(s, type);
  push32(s, creator);
  push16(s, 0);
  push32(s, static_cast<uint32_t>(data.size()));
  push32(s, static_cast<uint32_t>(rsrc.size()));
  push16(s, xmodem(s.data(), s.size()));
  push(s, data);
  push16(s, xmodem(data.data(), data.size()));
  push(s, rsrc);
  push16(s, xmodem(rsrc.data(), rsrc.size()));
  return s;
}

// Escapes every 0x90 as 0x90 0x00, the run-length form of a literal marker.
inline Bytes escape_runs(const Bytes& raw) {
  Bytes out;
  for (uint8_t b : raw) {
    out.push_back(b);
    if (b == 0x90) out.push_back(0);
  }
  return out;
}

struct ResourceSpec {
  uint32_t type = 0;
  int16_t id = 0;
  std::optional<std::string> name;
  Bytes data;
  uint8_t attributes = 0;
};

// A resource fork holding the resources, types in order of first appearance.
inline Bytes make_resource_fork(const std::vector<ResourceSpec>& resources) {
  std::vector<uint32_t> types;
  for (const auto& r : resources) {
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  }
  Bytes data;
  Bytes names;
  std::vector<std::vector<Bytes>> refs(types.size());
  for (const auto& r : resources) {
    Bytes ref;
    push16(ref, static_cast<uint16_t>(r.id));
    if (r.name) {
      push16(ref, static_cast<uint32_t>(names.size()));
      push8(names, static_cast<uint32_t>(r.name->size()));
      push(names, *r.name);
    } else {
      push16(ref, 0xFFFF);
    }
    push8(ref, r.attributes);
    const uint32_t at = static_cast<uint32_t>(data.size());
    push8(ref, at >> 16);
    push16(ref, at & 0xFFFF);
    push32(ref, 0);
    push32(data, static_cast<uint32_t>(r.data.size()));
    push(data, r.data);
    const size_t t = static_cast<size_t>(std::find(types.begin(), types.end(), r.type) - types.begin());
    refs[t].push_back(ref);
  }
  Bytes map(28, 0);
  const size_t type_list = 28;
  put16(map, 24, type_list);
  Bytes list;
  push16(list, static_cast<uint32_t>(types.size() - 1));
  size_t ref_offset = 2 + 8 * types.size();
  Bytes ref_bytes;
  for (size_t t = 0; t < types.size(); ++t) {
    push32(list, types[t]);
    push16(list, static_cast<uint32_t>(refs[t].size() - 1));
    push16(list, static_cast<uint32_t>(ref_offset));
    for (const auto& ref : refs[t]) push(ref_bytes, ref);
    ref_offset += 12 * refs[t].size();
  }
  push(map, list);
  push(map, ref_bytes);
  put16(map, 26, static_cast<uint32_t>(map.size()));
  push(map, names);
  Bytes fork(256, 0);
  put32(fork, 0, 256);
  put32(fork, 4, static_cast<uint32_t>(256 + data.size()));
  put32(fork, 8, static_cast<uint32_t>(data.size()));
  put32(fork, 12, static_cast<uint32_t>(map.size()));
  push(fork, data);
  push(fork, map);
  return fork;
}

// A format 1 'snd ' with one sound command pointing at a standard header.
inline Bytes make_snd_standard(const Bytes& samples, uint32_t rate_16_16, uint32_t loop_start = 0,
                               uint32_t loop_end = 0, uint8_t base_note = 60) {
  Bytes s;
  push16(s, 1);           // format 1
  push16(s, 1);           // one data format
  push16(s, 5);           // sampled sound
  push32(s, 0x80);        // init options
  push16(s, 1);           // one command
  push16(s, 0x8051);      // bufferCmd with the data-offset flag
  push16(s, 0);
  push32(s, 20);          // the header follows the command
  push32(s, 0);           // sample pointer
  push32(s, static_cast<uint32_t>(samples.size()));
  push32(s, rate_16_16);
  push32(s, loop_start);
  push32(s, loop_end);
  push8(s, 0);            // standard encoding
  push8(s, base_note);
  push(s, samples);
  return s;
}

// A format 2 'snd ' with an extended header of 16-bit big-endian frames.
inline Bytes make_snd_extended(const Bytes& frames, uint32_t channels, uint32_t frame_count, uint32_t rate_16_16,
                               uint16_t bits = 16) {
  Bytes s;
  push16(s, 2);
  push16(s, 0);
  push16(s, 1);
  push16(s, 0x8051);
  push16(s, 0);
  push32(s, 14);
  const size_t header = s.size();
  push32(s, 0);
  push32(s, channels);
  push32(s, rate_16_16);
  push32(s, 0);
  push32(s, 0);
  push8(s, 0xFF);
  push8(s, 60);
  push32(s, frame_count);
  s.resize(header + 48, 0);
  push16(s, bits);
  s.resize(header + 64, 0);
  push(s, frames);
  return s;
}

inline Bytes make_inst(const Bytes& samples, uint16_t loop_start, uint16_t loop_end, uint8_t note,
                       uint16_t length, uint8_t reserved = 0) {
  Bytes s;
  push16(s, loop_start);
  push16(s, loop_end);
  push8(s, note);
  push8(s, reserved);
  push16(s, length);
  push(s, samples);
  return s;
}

// An HFS image made and filled by hfsutils, in its own HOME.
class HfsImage {
 public:
  HfsImage(const fs::path& image, std::string_view label) : image_(image) {
    write_file(image_, Bytes(800 * 1024, 0));
    check(run({"hformat", "-l", std::string(label), image_.string()}, home_.path()), "hformat");
  }
  ~HfsImage() { run({"humount", image_.string()}, home_.path()); }

  void mkdir(const std::string& hfs_path) { check(run({"hmkdir", hfs_path}, home_.path()), "hmkdir"); }
  // mode: "-r" raw data fork, "-m" MacBinary, "-b" BinHex, "-t" text.
  void put(const fs::path& host, const std::string& hfs_path, const std::string& mode = "-r") {
    check(run({"hcopy", mode, host.string(), hfs_path}, home_.path()), "hcopy into the image");
  }
  void put_bytes(const Bytes& bytes, const std::string& hfs_path, const std::string& mode = "-r") {
    const fs::path host = home_ / "put.tmp";
    write_file(host, bytes);
    put(host, hfs_path, mode);
  }
  void attrib(const std::string& hfs_path, const std::string& type, const std::string& creator) {
    check(run({"hattrib", "-t", type, "-c", creator, hfs_path}, home_.path()), "hattrib");
  }
  void remove(const std::string& hfs_path) { check(run({"hdel", hfs_path}, home_.path()), "hdel"); }
  Bytes get(const std::string& hfs_path, const std::string& mode) {
    const fs::path host = home_ / "get.tmp";
    check(run({"hcopy", mode, hfs_path, "-"}, home_.path(), {}, host), "hcopy out of the image");
    return read_file(host);
  }
  // Writes everything back to the image file.
  void flush() { run({"humount", image_.string()}, home_.path()); run({"hmount", image_.string()}, home_.path()); }

 private:
  static void check(int status, const char* what) {
    if (status != 0) throw std::runtime_error(std::string(what) + " failed");
  }
  TempDir home_;
  fs::path image_;
};

// A DiskCopy 4.2 image of a disk.
inline Bytes wrap_diskcopy(const Bytes& disk, std::string_view name = "Disk") {
  Bytes out(84, 0);
  out[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), out.begin() + 1);
  put32(out, 64, static_cast<uint32_t>(disk.size()));
  put16(out, 82, 0x0100);
  push(out, disk);
  return out;
}

struct Partition {
  std::string type;
  const Bytes* volume = nullptr;  // placed in the partition; null for an empty one
  uint32_t blocks = 16;           // size when empty, in device blocks
};

// A disk with a driver descriptor and an Apple partition map in device blocks
// of device_block bytes; map_entries overrides the entry count in each entry.
inline Bytes make_partitioned(const std::vector<Partition>& parts, uint32_t device_block,
                              uint32_t map_entries = 0) {
  const uint32_t count = static_cast<uint32_t>(parts.size());
  const uint64_t map_end = 512 * (uint64_t{count} + 1);
  uint64_t next_block = (map_end + device_block - 1) / device_block;
  Bytes disk(map_end, 0);
  put16(disk, 0, 0x4552);
  put16(disk, 2, device_block);
  for (uint32_t i = 0; i < count; ++i) {
    const Partition& p = parts[i];
    const uint64_t bytes = p.volume ? p.volume->size() : uint64_t{p.blocks} * device_block;
    const uint32_t blocks = static_cast<uint32_t>((bytes + device_block - 1) / device_block);
    const size_t at = 512 * (size_t{i} + 1);
    put16(disk, at, 0x504D);
    put32(disk, at + 4, map_entries ? map_entries : count);
    put32(disk, at + 8, static_cast<uint32_t>(next_block));
    put32(disk, at + 12, blocks);
    std::copy(p.type.begin(), p.type.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(p.type.size(), 32)),
              disk.begin() + static_cast<std::ptrdiff_t>(at + 48));
    disk.resize(next_block * device_block, 0);
    if (p.volume) push(disk, *p.volume);
    next_block += blocks;
    disk.resize(next_block * device_block, 0);
  }
  return disk;
}

}  // namespace zolta::test_mac
