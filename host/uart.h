// One emulated 8250-style serial chip (COM1 or COM2) with real character timing,
// receive pacing and modem lines, standing in front of a borrowed SerialLink.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "host/serial_link.h"

namespace zolta::host {

class Uart {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  static constexpr uint64_t kPollInterval_ns = 500'000;
  static constexpr size_t kReceiveChunk = 64;

  uint8_t read(int reg, uint64_t now_ns);
  void write(int reg, uint8_t value, uint64_t now_ns);
  void advance(uint64_t now_ns);
  uint64_t next_event_ns() const;
  bool interrupt() const;
  void flush();

  uint64_t char_ns() const;
  uint8_t msr_lines() const;
  void update_msr();
  bool peer_present() const;
  void receive_byte(uint8_t value, uint64_t now_ns);
  void line_byte(uint8_t value);

  SerialLink* link = nullptr;  // not owned
  uint8_t ier = 0;
  uint8_t lcr = 0;
  uint8_t mcr = 0;
  uint8_t scr = 0;
  uint16_t divisor = 12;
  uint8_t thr = 0;
  uint8_t tsr = 0;
  bool thr_full = false;
  bool tsr_busy = false;
  uint64_t tx_done_ns = 0;
  bool thre_pending = false;
  uint8_t rbr = 0;
  bool data_ready = false;
  uint8_t lsr_errors = 0;
  uint64_t rx_ready_ns = 0;
  uint64_t poll_ns = 0;
  std::deque<uint8_t> rx_queue;
  uint8_t msr_delta = 0;
  uint8_t msr_lines_seen = 0;
  std::vector<uint8_t> tx_out;
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;

 private:
  uint8_t data_mask() const { return static_cast<uint8_t>(~(0xFFu << (5 + (lcr & 3)))); }
  bool receiver_open() const { return link != nullptr && (mcr & 0x01) != 0 && (mcr & 0x10) == 0; }
  uint8_t identify();
};

}  // namespace zolta::host
