// Records the race's sound to a WAV file: 48000 Hz, mono, 16-bit PCM, the samples
// appended as they come and the header written over a placeholder at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/atomic_file.h"

namespace zolta {

class WavWriter {
 public:
  static constexpr uint32_t kRate = 48000;
  static constexpr size_t kHeaderBytes = 44;
  // The most sample bytes the header's 32-bit sizes can count (the RIFF size adds 36),
  // about 12 hours of sound.
  static constexpr uint32_t kMaxDataBytes = (UINT32_MAX - 36) & ~uint32_t{1};

  // Starts the recording beside the file, which it replaces once finished (an older file
  // stays until then); throws std::runtime_error
  // "Couldn't write the WAV file <path>: <reason>" when that fails.
  // `max_data_bytes` lower than the format's own limit is for tests.
  explicit WavWriter(const std::filesystem::path& path, uint32_t max_data_bytes = kMaxDataBytes);
  // Finishes the file unless finish() did; a failure is lost there.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends the samples, low byte first; throws like the constructor when a write fails
  // or the file is as long as a WAV file can be, after finishing the file with the
  // samples that fitted (a full disk still leaves a playable recording).
  void append(const std::vector<int16_t>& samples);
  // Writes the header and puts the file in place; throws like the constructor when that fails.
  void finish();

  uint32_t data_bytes = 0;  // sample bytes so far

 private:
  bool write_header();
  [[noreturn]] void fail(const std::string& reason) const;

  std::unique_ptr<AtomicFile> file_;
  std::string path_text_;
  uint32_t max_data_bytes_;
  std::vector<char> bytes_;
  bool finished_ = false;
};

}  // namespace zolta
