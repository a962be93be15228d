/*
 * Streams 16-bit mono samples to a WAV file whose length is known only at the end. The constructor
 * fills the header's space with zeros, append adds and counts sample bytes behind it, and finish
 * returns to the start to write the real header. The destructor does that when finish was never
 * called, but drops the result.
 */
#include "app/platform/wav_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "assets/paths.h"

namespace zolta {
namespace {

void put32(std::array<char, WavWriter::kHeaderBytes>& header, size_t at, uint32_t value) {
  // Lowest byte first, as RIFF needs: 48000 is 0xBB80 and is stored as 80 BB 00 00.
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

WavWriter::WavWriter(const std::filesystem::path& path) : path_text_(path_to_utf8(path)) {
  // Cleared so that an older error isn't reported; if it stays 0, fail falls back to EIO.
  errno = 0;
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) fail(errno);
  const std::array<char, kHeaderBytes> placeholder{};
  out_.write(placeholder.data(), placeholder.size());
  if (!out_) fail(errno);
}

WavWriter::~WavWriter() {
  if (!finished_) write_header();
}

void WavWriter::append(const std::vector<int16_t>& samples) {
  bytes_.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<uint16_t>(samples[i]);
    bytes_[2 * i] = static_cast<char>(value & 0xFF);
    bytes_[2 * i + 1] = static_cast<char>(value >> 8);
  }
  errno = 0;
  out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  if (!out_) fail(errno);
  data_bytes += static_cast<uint32_t>(bytes_.size());
}

void WavWriter::finish() {
  if (finished_) return;
  errno = 0;
  if (!write_header()) fail(errno);
}

bool WavWriter::write_header() {
  // Set before the writing, so a failed finish isn't repeated by the destructor.
  finished_ = true;
  std::array<char, kHeaderBytes> header{};
  put_text(header, 0, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 1000 data bytes give 1036.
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
  if (out_) out_.seekp(0);
  if (out_) out_.write(header.data(), header.size());
  if (out_) out_.flush();
  const bool ok = static_cast<bool>(out_);
  out_.close();
  // Closing can fail as well, so the state is checked before and after it.
  return ok && !out_.fail();
}

void WavWriter::fail(int error) const {
  throw std::runtime_error("Couldn't write the WAV file " + path_text_ + ": " +
                           std::strerror(error != 0 ? error : EIO));
}

}  // namespace zolta
