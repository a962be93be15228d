/*
 * Streams samples into an AtomicFile behind 44 zero bytes and writes the real header over them
 * once the length is known. append() on a full or failed file, finish() and the destructor all end
 * in write_header(), which also commits. finished_ lets that happen once, and later append() calls
 * do nothing.
 */
#include "platform/wav_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "assets/paths.h"
#include "assets/printable.h"

namespace zolta {
namespace {

// Lowest byte first, as WAV wants it: 48000 (0xBB80) becomes 80 BB 00 00.
void put32(std::array<char, WavWriter::kHeaderBytes>& header, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) header[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put16(std::array<char, WavWriter::kHeaderBytes>& header, size_t at, uint16_t value) {
  header[at] = static_cast<char>(value & 0xFF);
  header[at + 1] = static_cast<char>(value >> 8);
}

void put_text(std::array<char, WavWriter::kHeaderBytes>& header, size_t at, const char (&text)[5]) {
  std::memcpy(header.data() + at, text, 4);
}

}  // namespace

// The limit is made even so that a cut never splits a two-byte sample: 7 becomes 6.
WavWriter::WavWriter(const std::filesystem::path& path, uint32_t max_data_bytes)
    : file_(std::make_unique<AtomicFile>(path, 0644)),
      path_text_(shown_path(path)),
      max_data_bytes_(std::min(max_data_bytes, kMaxDataBytes) & ~uint32_t{1}) {
  const std::array<char, kHeaderBytes> placeholder{};
  if (!file_->append(std::string_view(placeholder.data(), placeholder.size()))) fail(file_->reason());
}

WavWriter::~WavWriter() {
  if (!finished_) write_header();
}

void WavWriter::append(const std::vector<int16_t>& samples) {
  if (finished_) return;
  bytes_.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<uint16_t>(samples[i]);
    bytes_[2 * i] = static_cast<char>(value & 0xFF);
    bytes_[2 * i + 1] = static_cast<char>(value >> 8);
  }
  // A longer file's sizes would wrap in its header: the recording ends with what fits.
  const bool full = bytes_.size() > max_data_bytes_ - data_bytes;
  // append() never takes data_bytes past the limit, so the subtraction can't wrap. With a limit of
  // 10 and 6 bytes written, a block of 6 is cut to 4.
  if (full) bytes_.resize(max_data_bytes_ - data_bytes);
  if (file_->append(std::string_view(bytes_.data(), bytes_.size()))) {
    data_bytes += static_cast<uint32_t>(bytes_.size());
    if (!full) return;
    if (!write_header()) fail(file_->reason());
    fail("a WAV file holds at most 4 GB of sound, and the recording ends there");
  }
  // The whole samples that reached the file stay, under a header that counts them.
  const std::string reason = file_->reason();
  // A failed write may leave half a sample: a file of 51 bytes holds 7 after the header, of which
  // 6 are kept.
  const uint64_t whole = (file_->size() - kHeaderBytes) & ~uint64_t{1};
  data_bytes = static_cast<uint32_t>(whole);
  file_->truncate(kHeaderBytes + whole);
  write_header();
  fail(reason);
}

void WavWriter::finish() {
  if (finished_) return;
  if (!write_header()) fail(file_->reason());
}

bool WavWriter::write_header() {
  // Set before the write, so that the destructor doesn't try a failed header again.
  finished_ = true;
  std::array<char, kHeaderBytes> header{};
  put_text(header, 0, "RIFF");
  // The RIFF size leaves out the file's first 8 bytes: 44 - 8 = 36, plus the samples.
  put32(header, 4, data_bytes + 36);
  put_text(header, 8, "WAVE");
  put_text(header, 12, "fmt ");
  put32(header, 16, 16);
  put16(header, 20, 1);  // PCM
  put16(header, 22, 1);  // mono
  put32(header, 24, kRate);
  put32(header, 28, kRate * 2);
  put16(header, 32, 2);
  put16(header, 34, 16);
  put_text(header, 36, "data");
  put32(header, 40, data_bytes);
  return file_->write_at(0, std::string_view(header.data(), header.size())) && file_->commit();
}

void WavWriter::fail(const std::string& reason) const {
  throw std::runtime_error("Couldn't write the WAV file " + path_text_ + ": " + reason);
}

}  // namespace zolta
