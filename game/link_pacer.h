// Sits between the emulated serial port and the real two-player link: this game's
// bytes go out unchanged; the other game's frames come in so that one that changes
// the status reaches this game only once it is ready for it (or after 2 s).
//
// Game variables read (linear addresses of the running game, little-endian words):
//   3F992h  a word that lies in 3..256 while the game is busy with a status change
//   3F98Ah  a word that is 0 once the game takes the next status
//   52490h  a point the game passes once per link step (counted for diagnostics)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/link_frame.h"
#include "host/machine.h"
#include "host/serial_link.h"

namespace zolta::game {

class LinkPacer : public host::SerialLink {
 public:
  static constexpr uint32_t kLinkStep = 0x52490;       // 522F:01A0
  static constexpr uint32_t kBusyWord = 0x3F992;       // 3F99:0002
  static constexpr uint32_t kTakeWord = 0x3F98A;       // 3F98:000A
  static constexpr uint64_t kMaxHoldNs = 2'000'000'000;
  static constexpr size_t kReadPiece = 512;
  // The link is read only while less than this is waiting for the port, so a port
  // that reads slowly holds the sender back instead of losing bytes.
  static constexpr size_t kMaxUnread = 64 * 1024;

  LinkPacer(host::Machine& machine, host::SerialLink& link);
  ~LinkPacer() override;
  LinkPacer(const LinkPacer&) = delete;
  LinkPacer& operator=(const LinkPacer&) = delete;

  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override;

  host::Machine& machine;
  host::SerialLink& inner;
  std::vector<uint64_t> watch_ids;
  LinkFrameParser parser;
  std::vector<uint8_t> held;
  // What the port is given next starts at read_position; the bytes before it are dropped
  // once they are as many as the rest (and at least kReadPiece).
  std::vector<uint8_t> queue;
  size_t read_position = 0;
  uint16_t status = 0;
  uint64_t held_at_ns = 0;

  uint64_t frames = 0;
  uint64_t status_changes = 0;
  uint64_t replaced = 0;
  uint64_t releases = 0;
  uint64_t link_steps = 0;

 private:
  void take_frame(const LinkFrame& frame, uint64_t now_ns);
  bool game_ready() const;
};

}  // namespace zolta::game
