// Fuzz target: the menu car's watches run on captures made of the input (vertex count,
// camera-space vertices, centre, outline flag) with a model made of it too, then drawn
// at several times with and without smoothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "enhanced/menu_car.h"

namespace {

constexpr uint32_t kDs = 0x224A0;
constexpr uint32_t kCode = 0x40090;

// call E074; mov ax, 5; call E470; call B7DD; call E476; hlt, at 4009:F000.
void write_program(zolta::host::Memory& m) {
  const uint16_t targets[] = {0xE074, 0xE470, 0xB7DD, 0xE476};
  uint16_t ip = 0xF000;
  auto put = [&](uint8_t b) { m.data[kCode + ip++] = b; };
  auto call = [&](uint16_t to) {
    put(0xE8);
    const auto rel = static_cast<uint16_t>(to - (ip + 2));
    put(static_cast<uint8_t>(rel & 0xFF));
    put(static_cast<uint8_t>(rel >> 8));
  };
  call(targets[0]);
  put(0xB8);
  put(5);
  put(0);
  call(targets[1]);
  call(targets[2]);
  call(targets[3]);
  put(0xF4);
  for (const uint16_t t : targets) m.data[kCode + t] = 0xC3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta;
  static host::Machine machine(host::MachineConfig{});
  static enhanced::MenuCar car(machine);
  static bool ready = false;
  host::Memory& m = machine.memory;
  if (!ready) {
    write_program(m);
    ready = true;
  }
  // The input: the model segment from 7000h (the table entry of model 5 at 7020h, its
  // header and data after it), then the shots' data segment words.
  const size_t model_bytes = std::min<size_t>(size / 2, 0x2000);
  std::memset(m.data.data() + 0x345A0 + 0x7000, 0, 0x2000);
  std::memcpy(m.data.data() + 0x345A0 + 0x7000, data, model_bytes);
  const uint8_t* shot = data + model_bytes;
  const size_t shot_size = size - model_bytes;
  for (int round = 0; round < 2; ++round) {
    const size_t half = shot_size / 2;
    const uint8_t* part = shot + (round == 0 ? 0 : half);
    const size_t n = round == 0 ? half : shot_size - half;
    std::memset(m.data.data() + kDs + 0x266E, 0, 6 * 130);
    m.data[kDs + 0xE020] = n > 0 ? part[0] : 0;
    m.data[kDs + 0xE021] = n > 1 ? part[1] & 1 : 0;
    if (n > 2) std::memcpy(m.data.data() + kDs + 0x266E, part + 2, std::min<size_t>(n - 2, 6 * 130));
    m.data[kDs + 0xE0D8] = n > 3 ? part[3] : 1;
    machine.cpu.regs.cs = 0x4009;
    machine.cpu.regs.ip = 0xF000;
    machine.cpu.regs.ss = 0x9000;
    machine.cpu.regs.sp = 0xFFF0;
    machine.cpu.regs.ds = 0x224A;
    machine.cpu.halted = false;
    machine.cpu.run(2000);
  }
  enhanced::Scene scene;
  const uint64_t latest = car.capture().latest.time;
  for (const uint64_t later : {0ull, 10'000'000ull, 600'000'000ull}) {
    car.build(latest + later, 1.5f, true, (later & 1) != 0, scene);
    car.build(latest + later, 0.5f, false, true, scene);
  }
  return 0;
}
