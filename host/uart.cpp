// Register-level serial chip: transmitter, receiver pacing and modem status.
#include "host/uart.h"

#include <algorithm>
#include <array>

namespace zolta::host {

// The frame is counted in half bits because five data bits can go with one and a half stop bits;
// 14 stands for a start bit, five data bits and a stop bit. Divisor 1 with LCR 3 (eight data bits,
// no parity) gives 20 halves: 1,953,125 x 20 / 450 = 86,805 ns, ten bits at 115,200 baud. Dividing
// last keeps the rounding below one nanosecond.
uint64_t Uart::char_ns() const {
  const uint64_t d = divisor == 0 ? 65536 : divisor;
  uint64_t half = 14 + 2 * static_cast<uint64_t>(lcr & 3);
  if (lcr & 0x08) half += 2;
  if (lcr & 0x04) half += (lcr & 3) == 0 ? 1 : 2;
  return d * 1'953'125 * half / 450;
}

bool Uart::peer_present() const { return link != nullptr && link->connected(); }

uint8_t Uart::msr_lines() const {
  if (mcr & 0x10) {
    uint8_t lines = 0;
    if (mcr & 0x02) lines |= 0x10;  // CTS from RTS
    if (mcr & 0x01) lines |= 0x20;  // DSR from DTR
    if (mcr & 0x04) lines |= 0x40;  // RI from OUT1
    if (mcr & 0x08) lines |= 0x80;  // DCD from OUT2
    return lines;
  }
  // Outside loopback a present peer shows as CTS, DSR and DCD together.
  return peer_present() ? 0xB0 : 0x00;
}

// Change bits pile up in msr_delta until the modem status is read. RI is the exception: it counts
// only when it falls.
void Uart::update_msr() {
  const uint8_t now = msr_lines();
  const uint8_t changed = now ^ msr_lines_seen;
  if (changed & 0x10) msr_delta |= 0x01;
  if (changed & 0x20) msr_delta |= 0x02;
  if ((msr_lines_seen & 0x40) && !(now & 0x40)) msr_delta |= 0x04;
  if (changed & 0x80) msr_delta |= 0x08;
  msr_lines_seen = now;
}

// Tests the sources in priority order and reports the first. Reporting the empty transmitter also
// clears it, whereas the others last until their own register is read.
uint8_t Uart::identify() {
  if ((ier & 0x04) && (lsr_errors & 0x1E)) return 0x06;
  if ((ier & 0x01) && data_ready) return 0x04;
  if ((ier & 0x02) && thre_pending) {
    thre_pending = false;
    return 0x02;
  }
  if ((ier & 0x08) && msr_delta) return 0x00;
  return 0x01;
}

// Must test the same conditions as identify(), but without clearing any. OUT2 has to be set for
// the interrupt to get through.
bool Uart::interrupt() const {
  const bool pending = ((ier & 0x04) && (lsr_errors & 0x1E)) || ((ier & 0x01) && data_ready) ||
                       ((ier & 0x02) && thre_pending) || ((ier & 0x08) && msr_delta);
  return pending && (mcr & 0x08);
}

uint8_t Uart::read(int reg, uint64_t now_ns) {
  // Catching up first makes the registers show the state at now_ns, not at the last access.
  advance(now_ns);
  const bool dlab = (lcr & 0x80) != 0;
  switch (reg & 7) {
    case 0:
      if (dlab) return static_cast<uint8_t>(divisor & 0xFF);
      // Frees the receiver: advance() takes no byte from the link while one is unread.
      data_ready = false;
      return rbr;
    case 1:
      return dlab ? static_cast<uint8_t>(divisor >> 8) : ier;
    case 2:
      return identify();
    case 3:
      return lcr;
    case 4:
      return mcr;
    case 5: {
      uint8_t status = lsr_errors;
      if (data_ready) status |= 0x01;
      if (!thr_full) status |= 0x20;
      if (!thr_full && !tsr_busy) status |= 0x40;
      lsr_errors = 0;
      return status;
    }
    case 6: {
      const uint8_t status = static_cast<uint8_t>(msr_delta | msr_lines_seen);
      msr_delta = 0;
      return status;
    }
    default:
      return scr;
  }
}

void Uart::write(int reg, uint8_t value, uint64_t now_ns) {
  advance(now_ns);
  const bool dlab = (lcr & 0x80) != 0;
  switch (reg & 7) {
    case 0:
      if (dlab) {
        divisor = static_cast<uint16_t>((divisor & 0xFF00) | value);
      } else {
        thre_pending = false;
        value &= data_mask();
        // A busy shift register leaves the byte waiting in thr. An idle one takes it straight
        // away, so the holding register is empty again and the interrupt cleared above is raised
        // anew.
        if (tsr_busy) {
          thr = value;
          thr_full = true;
        } else {
          tsr = value;
          tsr_busy = true;
          tx_done_ns = now_ns + char_ns();
          thre_pending = true;
        }
      }
      break;
    case 1:
      if (dlab) {
        divisor = static_cast<uint16_t>((divisor & 0x00FF) | (value << 8));
      } else {
        ier = value & 0x0F;
        // Enabling this interrupt with an empty holding register raises it at once, so a driver
        // can start sending from its handler.
        if ((ier & 0x02) && !thr_full) thre_pending = true;
      }
      break;
    case 3:
      lcr = value;
      break;
    case 4:
      mcr = value & 0x1F;
      break;
    case 7:
      scr = value;
      break;
    default:
      break;  // the interrupt identification, line and modem status are read-only
  }
  update_msr();
}

void Uart::line_byte(uint8_t value) {
  ++bytes_sent;
  if (mcr & 0x10) {
    // In loopback the byte arrives when its last bit left, which may be earlier than the time
    // advance() was called with.
    receive_byte(value, tx_done_ns);
  } else if (link != nullptr) {
    tx_out.push_back(value);
  }
}

void Uart::receive_byte(uint8_t value, uint64_t now_ns) {
  // An unread byte is overwritten and flagged as an overrun. This can happen only in loopback,
  // since advance() holds back the link's bytes.
  if (data_ready) lsr_errors |= 0x02;
  rbr = value & data_mask();
  data_ready = true;
  rx_ready_ns = now_ns + char_ns();
  ++bytes_received;
}

void Uart::advance(uint64_t now_ns) {
  while (tsr_busy && now_ns >= tx_done_ns) {
    line_byte(tsr);
    if (!thr_full) {
      tsr_busy = false;
      break;
    }
    tsr = thr;
    thr_full = false;
    // Counting from the previous end, not from now_ns, keeps queued bytes back to back even when
    // the call comes late.
    tx_done_ns += char_ns();
    thre_pending = true;
  }

  if (receiver_open() && !data_ready) {
    if (rx_queue.empty() && now_ns >= poll_ns) {
      std::array<uint8_t, kReceiveChunk> chunk{};
      const size_t got = link->receive(chunk);
      rx_queue.insert(rx_queue.end(), chunk.begin(), chunk.begin() + static_cast<long>(std::min(got, chunk.size())));
      // Only an empty answer delays the next look at the link.
      if (got == 0) poll_ns = now_ns + kPollInterval_ns;
    }
    if (!rx_queue.empty() && now_ns >= rx_ready_ns) {
      const uint8_t value = rx_queue.front();
      rx_queue.pop_front();
      receive_byte(value, now_ns);
    }
  }
  update_msr();
}

uint64_t Uart::next_event_ns() const {
  const uint64_t tx = tsr_busy ? tx_done_ns : kNever;
  // With a byte unread, time alone can't bring in another, so only the transmitter counts.
  if (!receiver_open() || data_ready) return tx;
  if (!rx_queue.empty()) return std::min(tx, rx_ready_ns);
  // A poll before rx_ready_ns could not deliver a byte yet, so the later of the two times is
  // enough.
  return std::min(tx, std::max(poll_ns, rx_ready_ns));
}

// Hands over the bytes gathered by line_byte() in one call; without a link they are discarded.
void Uart::flush() {
  if (link != nullptr && !tx_out.empty()) link->send(tx_out);
  tx_out.clear();
}

}  // namespace zolta::host
