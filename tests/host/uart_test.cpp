#include <gtest/gtest.h>

#include <vector>

#include "host/loopback_cable.h"
#include "host/uart.h"

namespace zolta::host {
namespace {

// A link that records what it was sent and hands out scripted bytes.
class ScriptedLink : public SerialLink {
 public:
  void send(std::span<const uint8_t> bytes) override {
    sends.emplace_back(bytes.begin(), bytes.end());
  }
  size_t receive(std::span<uint8_t> out) override {
    ++receive_calls;
    size_t n = 0;
    while (n < out.size() && !pending.empty()) {
      out[n++] = pending.front();
      pending.erase(pending.begin());
    }
    return n;
  }
  bool connected() const override { return up; }

  std::vector<std::vector<uint8_t>> sends;
  std::vector<uint8_t> pending;
  int receive_calls = 0;
  bool up = true;
};

TEST(Uart, CharacterTimeFollowsDivisorAndFrame) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    uint64_t ns;
  } cases[] = {
      {12, 0x00, 729'166},    // power-on: 5N1 at 9600 baud
      {12, 0x03, 1'041'666},  // 8N1
      {12, 0x0B, 1'145'833},  // 8 data, parity, 1 stop: 11 bits
      {12, 0x04, 781'250},    // 5 data, 1.5 stop
      {12, 0x07, 1'145'833},  // 8 data, 2 stop
      {1, 0x03, 86'805},      // 115200 baud
      {0, 0x03, 5'688'888'888},  // divisor 0 counts as 65536
  };
  for (const auto& c : cases) {
    Uart uart;
    uart.divisor = c.divisor;
    uart.lcr = c.lcr;
    EXPECT_EQ(uart.char_ns(), c.ns) << "divisor " << c.divisor << " lcr " << int(c.lcr);
  }
}

TEST(Uart, TransmitTimingAndHoldingRegister) {
  ScriptedLink link;
  Uart uart;
  uart.link = &link;
  uart.write(0, 0x1F, 0);
  EXPECT_EQ(uart.next_event_ns(), 729'166u);
  uart.write(3, 0x03, 0);
  uart.write(0, 0xAB, 10);   // waits in the holding register
  EXPECT_EQ(uart.read(5, 20) & 0x60, 0x00);
  uart.write(0, 0xCD, 30);   // replaces the waiting byte
  uart.advance(729'165);
  EXPECT_TRUE(uart.tx_out.empty());
  uart.advance(729'166);
  ASSERT_EQ(uart.tx_out.size(), 1u);
  EXPECT_EQ(uart.tx_out[0], 0x1F);
  EXPECT_EQ(uart.read(5, 729'166) & 0x60, 0x20);  // holding register empty, shifter busy
  uart.advance(729'166 + 1'041'666);
  EXPECT_EQ(uart.read(5, 729'166 + 1'041'666) & 0x60, 0x60);
  uart.flush();
  ASSERT_EQ(link.sends.size(), 1u);
  EXPECT_EQ(link.sends[0], (std::vector<uint8_t>{0x1F, 0xCD}));
  EXPECT_TRUE(uart.tx_out.empty());
}

TEST(Uart, LoopbackEchoesAndSetsOverrun) {
  ScriptedLink link;
  Uart uart;
  uart.link = &link;
  uart.write(3, 0x03, 0);
  uart.write(4, 0x10, 0);
  uart.write(0, 0x41, 0);
  uart.advance(1'041'666);
  EXPECT_TRUE(uart.data_ready);
  EXPECT_EQ(uart.rbr, 0x41);
  uart.write(0, 0x42, 1'041'666);
  uart.advance(2 * 1'041'666);
  EXPECT_EQ(uart.read(5, 2 * 1'041'666) & 0x03, 0x03);  // data ready + overrun
  EXPECT_EQ(uart.read(0, 2 * 1'041'666), 0x42);
  uart.flush();
  EXPECT_TRUE(link.sends.empty());
  // Loopback modem lines follow the control lines.
  uart.write(4, 0x10 | 0x0F, 0);
  EXPECT_EQ(uart.read(6, 0) & 0xF0, 0xF0);
}

TEST(Uart, ReceivePacingAndPolling) {
  ScriptedLink link;
  link.pending = {1, 2};
  Uart uart;
  uart.link = &link;
  uart.write(3, 0x03, 0);
  uart.advance(0);
  EXPECT_FALSE(uart.data_ready);  // DTR low: held back
  uart.write(4, 0x01, 0);
  uart.advance(0);
  EXPECT_TRUE(uart.data_ready);
  EXPECT_EQ(uart.rx_queue.size(), 1u);
  uart.advance(5'000'000);
  EXPECT_EQ(uart.rx_queue.size(), 1u);  // the first byte was not read yet
  EXPECT_EQ(uart.read(0, 5'000'000), 1);
  EXPECT_EQ(uart.next_event_ns(), 1'041'666u);  // one character after the first byte
  uart.advance(5'000'000);
  EXPECT_EQ(uart.read(0, 5'000'000), 2);
  // Silent link: asked again only after 0.5 ms.
  const int calls = link.receive_calls;
  uart.advance(5'000'001);
  uart.advance(5'400'000);
  EXPECT_EQ(link.receive_calls, calls + 1);
  EXPECT_EQ(uart.next_event_ns(), 6'041'666u);  // the later of the poll and the pacing
  uart.advance(5'500'001);
  EXPECT_EQ(link.receive_calls, calls + 2);
}

TEST(Uart, InterruptIdentificationAndOut2) {
  ScriptedLink link;
  Uart uart;
  uart.link = &link;
  uart.write(1, 0x02, 0);
  EXPECT_FALSE(uart.interrupt());  // OUT2 clear
  uart.write(4, 0x08, 0);
  EXPECT_TRUE(uart.interrupt());
  EXPECT_EQ(uart.read(2, 0), 0x02);
  EXPECT_EQ(uart.read(2, 0), 0x01);
  EXPECT_FALSE(uart.interrupt());
}

TEST(Uart, ModemLinesFollowTheLink) {
  ScriptedLink link;
  link.up = false;
  Uart uart;
  uart.link = &link;
  EXPECT_EQ(uart.read(6, 0), 0x00);
  link.up = true;
  EXPECT_EQ(uart.read(6, 0), 0xB0 | 0x0B);
  EXPECT_EQ(uart.read(6, 0), 0xB0);
}

TEST(Uart, DivisorLatch) {
  Uart uart;
  uart.write(3, 0x80, 0);
  uart.write(0, 0x01, 0);
  uart.write(1, 0x00, 0);
  uart.write(3, 0x03, 0);
  EXPECT_EQ(uart.divisor, 1);
  EXPECT_EQ(uart.char_ns(), 86'805u);
}

}  // namespace
}  // namespace zolta::host
