/*
 * Turns a race intro into text and back, and wraps a serial link so that both intros cross before
 * the game's own bytes. The wrapper's poll sends the local message once the inner link connects,
 * then walks through header, length and text from the other side; send and receive call it too, so
 * the swap advances without a separate poll. Until the state is done receive yields nothing;
 * afterwards bytes set aside by a failed header or length come first, then the inner link's. A
 * failure is recorded in error and still ends the swap.
 */
#include "game/race_intro.h"

#include <algorithm>
#include <array>

namespace zolta::game {

std::string RaceIntro::encode() const {
  std::string text = "name=";
  for (const char c : name) {
    // A line break inside the name would end its line early, and the rest would be read as a line
    // of its own.
    if (c != '\r' && c != '\n') text.push_back(c);
  }
  text.push_back('\n');
  if (map) {
    text += "map\n";
    text += map->serialize();
  }
  return text;
}

std::optional<RaceIntro> RaceIntro::decode(std::string_view text, std::string& error) {
  RaceIntro intro;
  bool named = false;
  size_t at = 0;
  while (at < text.size()) {
    // Without a final newline find gives npos, which min turns into the text's end.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    const size_t next = end == text.size() ? end : end + 1;
    if (line.starts_with("name=")) {
      intro.name.clear();
      for (const char c : line.substr(5)) {
        if (intro.name.size() >= kMaxName) break;
        if (c >= 0x20 && c <= 0x7E) intro.name.push_back(c);
      }
      named = true;
    } else if (line == "map") {
      std::string map_error;
      std::optional<CityMap> map = CityMap::parse(text.substr(next), map_error);
      if (!map) {
        error = "the host's map: " + map_error;
        return std::nullopt;
      }
      intro.map = std::move(map);
      break;
    }
    at = next;
  }
  if (!named) {
    error = "no name";
    return std::nullopt;
  }
  return intro;
}

IntroLink::IntroLink(host::SerialLink& link, const RaceIntro& mine) : inner(link) {
  const std::string text = mine.encode();
  message = std::string(kHeader) + std::to_string(text.size()) + "\n" + text;
}

void IntroLink::fail(const std::string& why) {
  error = why;
  state = kDone;
  // When no valid header or length came, the bytes already taken may be the game's, so they are
  // kept in arrival order for receive to hand out.
  pass_through.insert(pass_through.end(), header_buffer.begin(), header_buffer.end());
  pass_through.insert(pass_through.end(), intro_buffer.begin(), intro_buffer.end());
  header_buffer.clear();
  intro_buffer.clear();
}

void IntroLink::finish_intro() {
  std::string why;
  other = RaceIntro::decode(intro_buffer, why);
  if (!other) error = "the other game's intro: " + why;
  intro_buffer.clear();
  intro_buffer.shrink_to_fit();
  state = kDone;
}

void IntroLink::poll() {
  if (!sent && inner.connected()) {
    inner.send(std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
    sent = true;
  }
  while (state != kDone) {
    if (state == kIntroState) {
      std::array<uint8_t, kReadPiece> piece{};
      // Never asks beyond the intro's end, so game bytes right behind it stay in the inner link.
      const size_t want = std::min(expected - intro_buffer.size(), piece.size());
      const size_t got = inner.receive(std::span(piece.data(), want));
      if (got == 0) return;
      intro_buffer.append(reinterpret_cast<const char*>(piece.data()), got);
      if (intro_buffer.size() == expected) finish_intro();
      continue;
    }
    uint8_t byte = 0;
    if (inner.receive(std::span(&byte, 1)) == 0) return;
    header_buffer.push_back(static_cast<char>(byte));
    if (state == kHeaderState) {
      if (!kHeader.starts_with(header_buffer)) {
        fail("the other game sent no intro");
      } else if (header_buffer.size() == kHeader.size()) {
        state = kLengthState;
      }
      continue;
    }
    // The length line.
    if (byte != '\n') {
      // The buffer still holds the 18 header bytes, so it reaches 27 at a ninth character without
      // a newline, and the swap fails.
      if (header_buffer.size() >= kHeader.size() + kMaxLengthDigits + 1) fail("the other game's intro is damaged");
      continue;
    }
    const std::string_view digits =
        std::string_view(header_buffer).substr(kHeader.size(), header_buffer.size() - kHeader.size() - 1);
    size_t length = 0;
    bool good = !digits.empty();
    for (const char c : digits) {
      if (c < '0' || c > '9') good = false;
      else length = length * 10 + static_cast<size_t>(c - '0');
    }
    if (!good || length > kMaxIntro) {
      fail("the other game's intro is damaged");
      continue;
    }
    header_buffer.clear();
    expected = length;
    state = kIntroState;
    // An empty intro has to finish here, since a read of zero bytes would look like no data and
    // wait for ever.
    if (expected == 0) finish_intro();
  }
}

void IntroLink::send(std::span<const uint8_t> bytes) {
  // The intro must leave ahead of the first game byte.
  poll();
  if (sent) inner.send(bytes);
}

size_t IntroLink::receive(std::span<uint8_t> out) {
  if (state != kDone) {
    poll();
    if (state != kDone) return 0;
  }
  if (pass_position >= pass_through.size()) {
    pass_through.clear();
    pass_position = 0;
    return inner.receive(out);
  }
  const size_t count = std::min(out.size(), pass_through.size() - pass_position);
  std::copy_n(pass_through.begin() + static_cast<long>(pass_position), count, out.begin());
  pass_position += count;
  if (pass_position == pass_through.size()) {
    pass_through.clear();
    pass_position = 0;
  }
  return count;
}

}  // namespace zolta::game
