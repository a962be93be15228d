// Loading an MZ executable: memory blocks, environment, program segment prefix,
// the load module with its relocations, and the program's first registers.
#include <cstdint>
#include <string>
#include <vector>

#include "host/bios_guest.h"
#include "host/cpu.h"
#include "host/dos.h"

namespace zolta::host {
namespace {

// Reads a little-endian word; the caller makes sure that at + 1 is inside the image. load_exe does
// so with its 1Ch-byte minimum and its check on each relocation entry.
uint16_t header_word(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

void put_bytes(Memory& memory, uint16_t segment, uint16_t offset, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    memory.write8(hle::linear(segment, static_cast<uint16_t>(offset + i)), static_cast<uint8_t>(bytes[i]));
}

void clear_paragraphs(Memory& memory, uint16_t segment, uint32_t paragraphs) {
  const uint32_t start = hle::linear(segment, 0);
  for (uint32_t i = 0; i < paragraphs * 16; ++i) memory.write8(start + i, 0);
}

void write_environment(Memory& memory, uint16_t segment, const std::string& program_name) {
  // The length is given because the text holds NULs: one after each variable, a second that ends
  // the list, then the word 0001h that DOS puts before the program's path.
  std::string env("PATH=C:\\\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0", 35);
  env += program_name;
  env.push_back('\0');
  // The block has 16 paragraphs, 256 bytes; more would run into the MCB of the program's own
  // block, which follows it.
  if (env.size() > 256) env.resize(256);
  clear_paragraphs(memory, segment, 16);
  put_bytes(memory, segment, 0, env);
}

void write_psp(Memory& memory, uint16_t psp, uint16_t environment) {
  clear_paragraphs(memory, psp, 16);
  auto word = [&](uint16_t offset, uint16_t value) { hle::poke16(memory, psp, offset, value); };
  put_bytes(memory, psp, 0x00, "\xCD\x20");
  word(0x02, Dos::kMemoryTop);
  for (uint16_t i = 0; i < 3; ++i) {
    const uint32_t vector = (0x22u + i) * 4;
    word(static_cast<uint16_t>(0x0A + 4 * i), hle::peek16(memory, vector));
    word(static_cast<uint16_t>(0x0C + 4 * i), hle::peek16(memory, vector + 2));
  }
  word(0x16, psp);
  // Twenty one-byte handle entries: five standard ones in use, the rest FFh for closed. The words
  // at 32h to 36h give this table's size and far address.
  put_bytes(memory, psp, 0x18, std::string("\x01\x01\x01\x00\x02", 5) + std::string(15, '\xFF'));
  word(0x2C, environment);
  word(0x32, 0x0014);
  word(0x34, 0x0018);
  word(0x36, psp);
  put_bytes(memory, psp, 0x50, "\xCD\x21\xCB");
  put_bytes(memory, psp, 0x5D, std::string(11, ' '));
  put_bytes(memory, psp, 0x6D, std::string(11, ' '));
  put_bytes(memory, psp, 0x80, std::string("\x00\x0D", 2));
}

}  // namespace

bool Dos::load_exe(Cpu& cpu, const std::vector<uint8_t>& image, uint16_t load_segment, const std::string& program_name,
                   std::string& error) {
  const uint16_t L = load_segment;
  if (image.size() < 0x1C || image[0] != 'M' || image[1] != 'Z') {
    error = "not an MZ executable";
    return false;
  }
  const uint16_t last_page_bytes = header_word(image, 0x02);
  // Pages hold 512 bytes and the last may be partly used: 3 pages with 80 bytes in the last make
  // 1536 + 80 - 512 = 1104. Zero means that the last page is full.
  const int64_t size = int64_t{header_word(image, 0x04)} * 512 + (last_page_bytes != 0 ? last_page_bytes - 512 : 0);
  const int64_t header = int64_t{header_word(image, 0x08)} * 16;
  if (size > static_cast<int64_t>(image.size()) || header > size) {
    error = "truncated executable";
    return false;
  }
  const uint64_t module_length = static_cast<uint64_t>(size - header);
  if ((module_length + 15) / 16 + L + header_word(image, 0x0A) > kMemoryTop) {
    error = "not enough conventional memory";
    return false;
  }

  // From L downwards: the PSP at L - 10h, its MCB at L - 11h, the environment at L - 21h and the
  // first MCB at L - 22h. With L = 1010h the PSP is at 1000h.
  const uint16_t environment = static_cast<uint16_t>(L - 0x21);
  first_mcb = static_cast<uint16_t>(L - 0x22);
  psp = static_cast<uint16_t>(L - 0x10);
  set_mcb(first_mcb, {'M', psp, 0x0010});
  write_environment(memory, environment, program_name);
  // The program owns everything up to A000h, so allocate finds no free block until the program
  // shrinks this one with resize.
  set_mcb(static_cast<uint16_t>(L - 0x11), {'Z', psp, static_cast<uint16_t>(kMemoryTop - psp)});
  write_psp(memory, psp, environment);

  const uint32_t base = hle::linear(L, 0);
  for (uint64_t i = 0; i < module_length; ++i)
    memory.write8(static_cast<uint32_t>(base + i), image[static_cast<size_t>(header) + i]);

  const uint16_t relocations = header_word(image, 0x06);
  const size_t table = header_word(image, 0x18);
  // Each entry points at a segment word that was linked as if the module were loaded at 0: with L
  // = 1010h, 0123h becomes 1133h. A table that runs past the image ends the load with the blocks,
  // PSP and module already written but the registers untouched.
  for (size_t i = 0; i < relocations; ++i) {
    const size_t at = table + 4 * i;
    if (at + 4 > image.size()) {
      error = "bad relocation table";
      return false;
    }
    const uint16_t offset = header_word(image, at);
    const uint16_t segment = static_cast<uint16_t>(header_word(image, at + 2) + L);
    const uint32_t target = hle::linear(segment, 0) + offset;
    const uint16_t value = static_cast<uint16_t>(memory.read8(target) | memory.read8(target + 1) << 8);
    const uint16_t moved = static_cast<uint16_t>(value + L);
    memory.write8(target, static_cast<uint8_t>(moved));
    memory.write8(target + 1, static_cast<uint8_t>(moved >> 8));
  }

  Registers& r = cpu.regs;
  r.ax = r.bx = r.bp = r.si = r.di = 0;
  r.cx = 0x00FF;
  r.dx = psp;
  r.ds = r.es = psp;
  r.ss = static_cast<uint16_t>(header_word(image, 0x0E) + L);
  r.sp = header_word(image, 0x10);
  r.cs = static_cast<uint16_t>(header_word(image, 0x16) + L);
  r.ip = header_word(image, 0x14);
  r.flags = 0x0202;

  dta_segment = psp;
  dta_offset = 0x80;
  // Handles left open by an earlier program are closed once the load has succeeded, which finishes
  // their drafts.
  close_all();
  exited = false;
  return true;
}

}  // namespace zolta::host
