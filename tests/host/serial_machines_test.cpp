// Two whole machines cabled together: one sends a message on COM1, the other
// echoes it on COM2; the bytes travel with the serial chip's character timing.
#include <gtest/gtest.h>

#include <string>

#include "host/loopback_cable.h"
#include "tests/host/machine_rig.h"

namespace zolta::host::testing {
namespace {

namespace fs = std::filesystem;

struct Program {
  TempDir tmp;
  std::unique_ptr<Machine> machine;

  explicit Program(const char* exe) {
    fs::create_directories(tmp / "Game");
    fs::copy_file(fs::path(ZOLTA_FIXTURE_DIR) / exe, tmp / "Game" / "ZOLTA.EXE");
    MachineConfig config;
    config.game_dir = tmp / "Game";
    config.save_dir = tmp / "save";
    config.cpu_hz = 12'000'000;
    config.fixed_clock = RealTime{1990, 1, 1, 0, 0, 0, 0};
    machine = std::make_unique<Machine>(config);
    std::string error;
    if (!machine->boot(error)) ADD_FAILURE() << error;
  }
  // Bytes of the program's data segment (paragraph 10h of the load module).
  std::string data(size_t offset, size_t size) const {
    const size_t at = (Machine::kLoadSegment + 0x10) * 16 + offset;
    return std::string(machine->memory.data.begin() + long(at), machine->memory.data.begin() + long(at + size));
  }
};

TEST(SerialMachines, EchoThroughALoopbackCable) {
  Program sender("SERIAL_SENDER.EXE");
  Program echo("SERIAL_ECHO.EXE");
  LoopbackCable cable;
  sender.machine->attach_serial(&cable.end(0));
  echo.machine->attach_serial(&cable.end(1));

  constexpr uint64_t kStep_ns = 1'000'000;
  for (int step = 0; step < 3000 && !(sender.machine->dos.exited && echo.machine->dos.exited); ++step) {
    if (!sender.machine->dos.exited) sender.machine->run_for(kStep_ns);
    if (!echo.machine->dos.exited) echo.machine->run_for(kStep_ns);
    ASSERT_TRUE(sender.machine->fatal.empty()) << sender.machine->fatal;
    ASSERT_TRUE(echo.machine->fatal.empty()) << echo.machine->fatal;
  }
  ASSERT_TRUE(sender.machine->dos.exited) << sender.data(8, 40);
  ASSERT_TRUE(echo.machine->dos.exited) << "echoed " << echo.machine->uarts[1].bytes_received << " bytes";
  EXPECT_EQ(sender.machine->dos.exit_code & 0xFF, 0u);
  EXPECT_EQ(sender.data(8, 16), "ZOLTA! 2026 link");
  EXPECT_EQ(sender.data(24, 16), "ZOLTA! 2026 link");

  // The echo side raised DTR on COM2, so the link moved there.
  EXPECT_EQ(echo.machine->serial_com, 1);
  EXPECT_EQ(sender.machine->serial_com, 0);
  EXPECT_EQ(echo.machine->uarts[1].bytes_received, 16u);
  EXPECT_EQ(sender.machine->uarts[0].bytes_sent, 16u);

  // 16 characters out and 16 back at 1,041,666 ns each cannot take less than
  // 17 character times (the echo overlaps the send by all but one character),
  // and with 1 ms slices no more than a few extra.
  const uint64_t char_ns = 1'041'666;
  EXPECT_GE(sender.machine->emulated_ns(), 17 * char_ns);
  EXPECT_LE(sender.machine->emulated_ns(), 60 * char_ns);
}

}  // namespace
}  // namespace zolta::host::testing

namespace zolta::host::testing {
namespace {

TEST(SerialMachines, ALinkDestroyedWhileAttachedIsDropped) {
  Program echo("SERIAL_ECHO.EXE");
  {
    LoopbackCable cable;
    echo.machine->attach_serial(&cable.end(1));
    cable.end(0).send(std::vector<uint8_t>{1, 2, 3});
    echo.machine->run_for(20'000'000);
    EXPECT_EQ(echo.machine->uarts[1].bytes_received, 3u);
  }
  // The cable is gone: the machine must notice instead of calling into it.
  echo.machine->run_for(20'000'000);
  EXPECT_EQ(echo.machine->serial_link, nullptr);
  EXPECT_EQ(echo.machine->uarts[1].link, nullptr);
  EXPECT_TRUE(echo.machine->fatal.empty());
}

}  // namespace
}  // namespace zolta::host::testing
