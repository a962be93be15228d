// The machine's port map: keyboard pacing, port 61h, game port, timer, unhandled
// ports and the serial ports that appear with the first attached link.
#include <gtest/gtest.h>

#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

// A clock of one cycle per timer tick; without a program the CPU runs zeros with
// interrupts off, so requests stay visible in the controller.
MachineConfig tick_clock(bool joystick = false) {
  MachineConfig config;
  config.cpu_hz = kPitHz;
  config.bios.joystick = joystick;
  return config;
}

TEST(MachinePorts, ScanCodesArePacedByReadsOfPort60) {
  Machine m(tick_clock());
  m.key(0x1E);
  m.key(0x9E);
  m.run_for(1000);
  EXPECT_TRUE(m.key_waiting);
  EXPECT_EQ(m.key_latch, 0x1E);
  EXPECT_TRUE(m.pic.irr & 0x02);
  EXPECT_EQ(m.in8(0x64), 0x15);
  m.run_for(2'000'000);
  EXPECT_EQ(m.key_latch, 0x1E);  // not read yet: the second byte waits

  const uint64_t read_at = m.pit_now();
  EXPECT_EQ(m.in8(0x60), 0x1E);
  EXPECT_FALSE(m.key_waiting);
  EXPECT_EQ(m.in8(0x64), 0x14);
  m.pic.irr = 0;
  m.run_for(500'000);
  EXPECT_FALSE(m.key_waiting);
  m.run_for(600'000);
  EXPECT_TRUE(m.key_waiting);
  EXPECT_EQ(m.key_latch, 0x9E);
  EXPECT_EQ(m.cycle_of_pit(read_at + Machine::kKeyGapTicks), read_at + Machine::kKeyGapTicks + 1);

  m.key(0x10);
  m.out8(0x60, 0xED);  // a command: the controller's FAh goes out first
  EXPECT_EQ(m.keys.front(), 0xFA);
  m.in8(0x60);
  m.run_for(2'000'000);
  EXPECT_EQ(m.key_latch, 0xFA);
}

TEST(MachinePorts, Port61AndTheTimer) {
  Machine m(tick_clock());
  m.cpu.cycles = 17;
  EXPECT_EQ(m.in8(0x61) & 0x10, 0x00);
  m.cpu.cycles = 18;
  EXPECT_EQ(m.in8(0x61) & 0x10, 0x10);
  m.cpu.cycles = 36;
  EXPECT_EQ(m.in8(0x61) & 0x10, 0x00);
  m.out8(0x61, 0xF3);
  EXPECT_EQ(m.in8(0x61) & 0x0F, 0x03);
  EXPECT_TRUE(m.pit.channels[2].gate);

  m.cpu.cycles = 5000;
  m.cpu.stop = false;
  m.out8(0x43, 0x36);
  EXPECT_TRUE(m.cpu.stop);  // a new count for counter 0 ends the slice
  m.out8(0x40, 0x9C);
  m.out8(0x40, 0x2E);
  EXPECT_EQ(m.next_irq0_tick, 5000u + 0x2E9C);
  EXPECT_EQ(m.next_event_cycle(), 5000u + 0x2E9C + 1);
  m.cpu.stop = false;
  m.out8(0x43, 0xB6);  // counter 2 leaves IRQ 0 alone
  EXPECT_FALSE(m.cpu.stop);
}

TEST(MachinePorts, GamePortOneShots) {
  Machine absent(tick_clock());
  EXPECT_EQ(absent.in8(0x201), 0xFF);

  Machine m(tick_clock(true));
  m.cpu.cycles = 1000;
  m.out8(0x201, 0);
  m.cpu.cycles = 1000 + 684;
  EXPECT_EQ(m.in8(0x201), 0xFF);
  m.cpu.cycles = 1000 + 685;
  EXPECT_EQ(m.in8(0x201), 0xFC);

  m.joystick_axes(-5.0f, 1.0f);  // clamped to -1 and 1: 28 and 1341 ticks
  m.joystick_buttons = 0x05;
  m.out8(0x201, 0);
  m.cpu.cycles += 28;
  EXPECT_EQ(m.in8(0x201), 0xAE);
  m.cpu.cycles += 1341 - 28;
  EXPECT_EQ(m.in8(0x201), 0xAC);
}

TEST(MachinePorts, UnhandledPortsAreLoggedOnce) {
  Machine m(tick_clock());
  std::vector<std::string> log;
  m.set_log([&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(m.in8(0x123), 0xFF);
  EXPECT_EQ(m.in8(0x123), 0xFF);
  m.out8(0x124, 1);
  EXPECT_EQ(m.in8(0x80), 0xFF);
  m.out8(0x80, 1);
  EXPECT_EQ(m.in8(0x3F8), 0xFF);  // no serial ports yet: no message
  m.out8(0x2FB, 0x80);
  EXPECT_EQ(log, (std::vector<std::string>{"unhandled port read 291", "unhandled port write 292",
                                           "unhandled port read 128"}));
}

// A program that probes every port is told of in the first lines, and the list that
// keeps them from coming again stays that long.
TEST(MachinePorts, AProbeOfEveryPortIsLoggedInItsFirstLines) {
  Machine m(tick_clock());
  std::vector<std::string> log;
  m.set_log([&](const std::string& line) { log.push_back(line); });
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t port = 0x1000; port < 0x10000; ++port) m.out8(static_cast<uint16_t>(port), 0);
  ASSERT_EQ(log.size(), hle::kMaxOnceLines);
  EXPECT_EQ(log.front(), "unhandled port write 4096");
  EXPECT_EQ(log.back(), "unhandled port write " + std::to_string(0x1000 + hle::kMaxOnceLines - 1) +
                            " (no more such lines are logged)");
  EXPECT_EQ(m.logged.size(), hle::kMaxOnceLines);
}

class RecordingLink final : public SerialLink {
 public:
  void send(std::span<const uint8_t> bytes) override { sent.insert(sent.end(), bytes.begin(), bytes.end()); }
  size_t receive(std::span<uint8_t>) override { return 0; }
  bool connected() const override { return true; }
  std::vector<uint8_t> sent;
};

TEST(MachinePorts, SerialLinkFollowsTheRaisedDtr) {
  MachineConfig config;
  config.cpu_hz = 12'000'000;
  Machine m(config);
  RecordingLink link;
  m.attach_serial(&link);
  EXPECT_EQ(hle::peek16(m.memory, 0x400), 0x3F8);
  EXPECT_EQ(hle::peek16(m.memory, 0x402), 0x2F8);
  EXPECT_EQ(hle::peek8(m.memory, 0x411) & 0x0E, 0x04);
  EXPECT_EQ(m.uarts[0].link, &link);
  EXPECT_EQ(m.in8(0x3FE) & 0xB0, 0xB0);  // CTS, DSR and DCD of a connected cable

  m.out8(0x2FC, 0x0B);  // DTR, RTS and OUT2 on COM2
  EXPECT_EQ(m.serial_com, 1);
  EXPECT_EQ(m.uarts[1].link, &link);
  EXPECT_EQ(m.uarts[0].link, nullptr);

  m.out8(0x2FB, 0x03);  // 8N1
  m.out8(0x2F9, 0x02);  // transmitter interrupt on
  EXPECT_TRUE(m.pic.irr & 0x08);  // IRQ 3 for COM2
  m.out8(0x2F8, 'Z');
  m.run_for(2'000'000);
  EXPECT_EQ(link.sent, std::vector<uint8_t>{'Z'});
}

TEST(MachinePorts, ADestroyedLinkIsDetachedNotUsed) {
  Machine m(tick_clock());
  auto link = std::make_unique<RecordingLink>();
  m.attach_serial(link.get());
  m.out8(0x3FC, 0x01);
  m.out8(0x3F8, 'A');
  link.reset();
  m.run_for(5'000'000);
  EXPECT_EQ(m.serial_link, nullptr);
  EXPECT_EQ(m.uarts[0].link, nullptr);
  EXPECT_EQ(m.in8(0x3FE) & 0xB0, 0);  // no cable: no modem lines
}

TEST(MachinePorts, RunForStopsForGoodAfterAFault) {
  Machine m(tick_clock());
  m.run_for(1'000'000);
  const uint64_t cycles = m.cpu.cycles;
  m.run_for(0);
  EXPECT_EQ(m.cpu.cycles, cycles);
  m.fatal = "divide error at 4009:0000";
  m.run_for(1'000'000);
  EXPECT_EQ(m.cpu.cycles, cycles);
  std::vector<int16_t> audio;
  m.take_audio(audio);
  EXPECT_EQ(audio.size(), 48u);  // the first millisecond at 48 kHz; time stands still after the fault
  m.take_audio(audio);
  EXPECT_EQ(audio.size(), 48u);
}

}  // namespace
}  // namespace zolta::host::testing
