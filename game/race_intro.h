// The race intro two linked games swap before their first cable byte: who plays and,
// when the host races on a city of its own, that city; and the link that swaps it.
//
// Wire format, once in each direction before any game byte:
//   "ZOLTA2026 INTRO 1\n"              the 18-byte header
//   <length in decimal ASCII>"\n"     at most 8 digits, leading zeros allowed
//   <intro text>                       exactly that many bytes, at most 262,144
// Intro text: "name=<name>\n", then, with a map, "map\n" and the map's text to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/city_map.h"
#include "host/serial_link.h"

namespace zolta::game {

struct RaceIntro {
  static constexpr size_t kMaxName = 64;

  std::string name;
  std::optional<CityMap> map;

  std::string encode() const;
  // Nothing with a reason in error when the text has no name line or a bad map.
  static std::optional<RaceIntro> decode(std::string_view text, std::string& error);
};

class IntroLink : public host::SerialLink {
 public:
  static constexpr std::string_view kHeader = "ZOLTA2026 INTRO 1\n";
  static constexpr size_t kMaxIntro = 0x40000;
  static constexpr size_t kMaxLengthDigits = 8;
  static constexpr size_t kReadPiece = 4096;

  enum State : int { kHeaderState = 0, kLengthState = 1, kIntroState = 2, kDone = 3 };

  IntroLink(host::SerialLink& link, const RaceIntro& mine);

  void poll();
  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override { return inner.connected(); }

  host::SerialLink& inner;
  std::string message;
  bool sent = false;
  int state = kHeaderState;
  std::string header_buffer;
  std::string intro_buffer;
  size_t expected = 0;
  std::vector<uint8_t> pass_through;
  size_t pass_position = 0;
  std::optional<RaceIntro> other;
  std::string error;

 private:
  void fail(const std::string& why);
  void finish_intro();
};

}  // namespace zolta::game
