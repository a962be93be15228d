// Loading the art of a whole set into a Substitution: what survives, the palette,
// the warning for every missing or broken picture, and attaching to a machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "art_kit.h"
#include "assets/pc98_picture.h"
#include "graphics/substitution.h"
#include "graphics/substitution_impl.h"

namespace zolta::graphics {
namespace {

using test_art::ArtKit;
using test_art::Bytes;
using test_art::KitChanges;

using Strings = std::vector<std::string>;

// The kit is a local, destroyed on return while the Substitution lives on, so the tests depend on
// the constructor having done all the loading. Both arguments default to an unchanged kit and the
// standard options.
std::unique_ptr<Substitution> load(Art art, KitChanges changes = {}, SubstitutionOptions options = {}) {
  ArtKit kit(std::move(changes));
  return std::make_unique<Substitution>(art, kit.folders(), options);
}

// Returns the first entry for the screen, so for a screen with several entries, such as the title
// car rows, the others are not reached. The pointer goes into the Substitution's own list and must
// not outlive it. nullptr means the screen was not loaded, which is how the tests recognise a
// dropped one.
const Substitution::Impl::Entry* entry_of(const Substitution& s, Screen screen) {
  for (const auto& e : s.impl->entries) {
    if (e.spec.screen == screen) return &e;
  }
  return nullptr;
}

TEST(ArtLoading, WholeMacintoshSet) {
  const auto s = load(Art::mac);
  EXPECT_EQ(s->warnings(), Strings{});
  ASSERT_EQ(s->impl->entries.size(), 26u);
  EXPECT_EQ(s->available().size(), 22u);  // the five title car rows are one screen
  // The Macintosh set leaves the 16-colour palette all zero; its pictures hold finished 32-bit
  // colours.
  EXPECT_EQ(s->impl->palette, (std::array<uint32_t, 16>{}));
  for (const auto& e : s->impl->entries) {
    // Compared by address: art has to be the Macintosh side of this entry's own spec, and an equal
    // copy elsewhere would fail.
    EXPECT_EQ(e.art, &e.spec.mac);
    EXPECT_GT(e.image.width, 0);
    EXPECT_EQ(e.samples.size(), 64u);
    EXPECT_EQ(e.indicator_images.size(), e.art->indicators.size());
    // No frame has been composed yet, so the position and the selection still hold -1.
    EXPECT_EQ(e.found.x, -1);
    EXPECT_EQ(e.selected, -1);
    EXPECT_EQ(e.dos_ok, e.spec.dos_file != nullptr || !e.spec.dos_fills.empty());
  }
  const auto* title = entry_of(*s, Screen::title);
  EXPECT_EQ(title->image.width, 512);
  EXPECT_EQ(title->image.pixels[0], 0xFF000000u | test_art::kit_pict_colour(24592));
  EXPECT_EQ(title->dos.pixels, test_art::kit_pixels(640, 200, 1));
  // The logo masked: its outer eighth transparent, its inside kept.
  const auto* logo = entry_of(*s, Screen::title_logo);
  EXPECT_EQ(logo->image.pixels[0], 0u);
  // Row 20, column 62 of a picture 124 wide, the middle column. Only the top byte, the alpha, is
  // compared, so the colour may be anything as long as the pixel is opaque.
  EXPECT_EQ(logo->image.pixels[20 * 124 + 62] >> 24, 0xFFu);
  EXPECT_EQ(logo->dos.mask.size(), 496u * 78u);
  // Canvases: the officer's two PICTs, the penalty's fills, the excuses' picture-made DOS side.
  const auto* officer = entry_of(*s, Screen::officer);
  EXPECT_EQ(officer->image.width, 204);
  EXPECT_EQ(officer->image.pixels[0], 0xFF000000u | test_art::kit_pict_colour(144));
  EXPECT_EQ(officer->image.pixels[8 * 204 + 148], 0xFF000000u | test_art::kit_pict_colour(142));
  // The last column of row 0 is covered by neither PICT, so the canvas stays transparent there.
  EXPECT_EQ(officer->image.pixels[203], 0u);
  const auto* penalty = entry_of(*s, Screen::penalty);
  EXPECT_EQ(penalty->image.pixels[220 * 144 + 50], 0xFFFFC200u);
  // Opaque black, not the transparent 0 of an uncovered canvas pixel: the alpha byte tells the two
  // apart.
  EXPECT_EQ(penalty->image.pixels[220 * 144 + 0], 0xFF000000u);
  const auto* excuses = entry_of(*s, Screen::excuses);
  EXPECT_EQ(excuses->dos.pixels[0], 9);
  EXPECT_EQ(excuses->dos.pixels[3 * 320 + 8], 1);
  EXPECT_EQ(excuses->dos.mask, Bytes(320 * 100, 1));
  const auto* ticket = entry_of(*s, Screen::ticket);
  ASSERT_EQ(ticket->indicator_images.size(), 5u);
  EXPECT_EQ(ticket->indicator_images[0].width, 12);
  const auto* garage = entry_of(*s, Screen::garage);
  EXPECT_EQ(garage->indicator_images[0].width, 47);
  EXPECT_EQ(garage->indicator_images[0].pixels[0], 0xFFFFD020u);
  // Samples: for the 96x121 ticket the first is (6, 7) and the last (90, 113).
  EXPECT_EQ(ticket->samples.front(), (std::pair<int32_t, int32_t>{6, 7}));
  // These values fit the cell centres of an 8 x 8 grid, which gives the 64 samples: x runs from 96
  // * 1 / 16 = 6 to 96 * 15 / 16 = 90, and y from 121 / 16 = 7 to 121 * 15 / 16 = 113, both
  // rounded down.
  EXPECT_EQ(ticket->samples.back(), (std::pair<int32_t, int32_t>{90, 113}));
}

TEST(ArtLoading, WholePc98Set) {
  const auto s = load(Art::pc98);
  EXPECT_EQ(s->warnings(), Strings{});
  ASSERT_EQ(s->impl->entries.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s->impl->palette[static_cast<size_t>(i)], test_art::kit_pc98_rgb(i)) << i;
  const auto* dash = entry_of(*s, Screen::dashboard);
  ASSERT_NE(dash, nullptr);
  // An entry may have no DOS picture at all: the dashboard stays in the set and adds no warning,
  // whereas a screen whose named DOS file is missing is dropped.
  EXPECT_FALSE(dash->dos_ok);
  EXPECT_EQ(dash->art, &dash->spec.pc98);
  EXPECT_EQ(dash->image.width, 640);
  EXPECT_EQ(dash->image.height, 80);
  const auto* officer = entry_of(*s, Screen::officer);
  EXPECT_EQ(officer->image.width, 192);
  EXPECT_EQ(officer->image.height, 120);
  // These two screens load from the Macintosh set but get no entry here. As the warning list is
  // empty, their absence is not reported as an error.
  EXPECT_EQ(entry_of(*s, Screen::title_logo), nullptr);
  EXPECT_EQ(entry_of(*s, Screen::excuses), nullptr);
}

TEST(ArtLoading, WarningsForMissingAndBrokenArt) {
  const Bytes other_size = test_art::kit_picts().at(146);  // a 12 x 13 picture
  const Bytes short_sprite = test_art::kit_sprite(8, 12, 1);
  // `warnings` is the complete list in order, not a subset. `gone` names the screen that must have
  // no entry; Screen::none means the fault costs no screen, so the entry count must stay that of
  // the whole set.
  struct Case {
    const char* name;
    Art art;
    KitChanges changes;
    Strings warnings;
    Screen gone;
  };
  // A broken or missing main picture, mask, canvas part or DOS picture drops its screen, while a
  // missing palette or indicator picture only warns. Repeated warnings are not merged: PICT 146 is
  // reported five times, matching the ticket's five indicators.
  const Case cases[] = {
      {"PC-98 ZOLTA.EXE without its palette", Art::pc98, {.pc98_palette = false},
       {"PC-98 ZOLTA.EXE: palette not found, using the 1.02J one"}, Screen::none},
      {"missing mask", Art::mac, {.drop_picts = {31198}}, {"PICT 31198: not found"}, Screen::title_logo},
      {"mask of another size", Art::mac, {.replace_picts = {{31198, other_size}}}, {"PICT 31198: mask size differs"},
       Screen::title_logo},
      {"missing canvas picture", Art::mac, {.drop_picts = {142}}, {"PICT 142: not found"}, Screen::officer},
      {"broken picture", Art::mac, {.replace_picts = {{141, Bytes(12, 0)}}},
       {"PICT 141: not a PICT (no version opcode)"}, Screen::winner},
      {"missing indicator picture keeps the row", Art::mac, {.drop_picts = {146}},
       Strings(5, "PICT 146: not found"), Screen::none},
      {"missing DOS picture", Art::mac, {.drop = {"WINNER.BIN"}}, {"WINNER.BIN: not found"}, Screen::winner},
      {"short DOS picture", Art::pc98, {.replace = {{"WINNER.BIN", Bytes{0xC5, 1}}}},
       {"WINNER.BIN: packed data ends early"}, Screen::winner},
      {"sprite of another size", Art::mac, {.replace = {{"ORRINSW.BIN", short_sprite}}},
       {"ORRINSW.BIN: unexpected size"}, Screen::title_presents},
      {"missing PC-98 picture", Art::pc98, {.drop = {"WINNER.PIC"}}, {"WINNER.PIC: not found"}, Screen::winner},
      {"short PC-98 picture", Art::pc98, {.replace = {{"WINNER.PIC", Bytes(100, 0)}}},
       {"WINNER.PIC: picture needs 64000 bytes, got 100"}, Screen::winner},
      {"TICKET.PIC shorter than its offsets", Art::pc98, {.replace = {{"TICKET.PIC", Bytes(40, 0)}}},
       {"TICKET.PIC: too short", "TICKET.PIC: too short"}, Screen::ticket},
  };
  for (const Case& c : cases) {
    const auto s = load(c.art, c.changes);
    EXPECT_EQ(s->warnings(), c.warnings) << c.name;
    if (c.gone != Screen::none) {
      EXPECT_EQ(entry_of(*s, c.gone), nullptr) << c.name;
    } else {
      EXPECT_EQ(s->impl->entries.size(), c.art == Art::mac ? 26u : 16u) << c.name;
    }
  }
  // The built-in colours stand in for the missing palette.
  const auto s = load(Art::pc98, {.pc98_palette = false});
  EXPECT_EQ(s->impl->palette[9], assets::pc98_rgb(assets::kPc98Palette[9]));
  // A missing indicator picture leaves its image empty.
  const auto t = load(Art::mac, {.drop_picts = {146}});
  // Slot 0 must still exist, with width 0 marking the picture that could not be loaded.
  EXPECT_EQ(entry_of(*t, Screen::ticket)->indicator_images[0].width, 0);
}

TEST(ArtLoading, KeepInPicturePaintsTheDosPictureIntoPc98Art) {
  const auto with = load(Art::pc98);
  // The false switches the painting off, so this load shows the plain PC-98 art to compare with.
  const auto without = load(Art::pc98, {}, SubstitutionOptions{false});
  const auto* a = entry_of(*with, Screen::loser0);
  const auto* b = entry_of(*without, Screen::loser0);
  ASSERT_TRUE(a && b);
  // keep_in_picture {0, 0, 100, 26}; the art is twice the DOS picture's width.
  const Bytes dos = test_art::kit_pixels(176, 128, 16);
  const Bytes pc98 = test_art::kit_pixels(352, 128, 39);
  // The area of 100 x 26 DOS pixels covers 200 x 26 art pixels, so (199, 25) is its last pixel;
  // column 200 and row 26 lie just outside and are checked below.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{199, 25}, std::pair{130, 10}}) {
    // Only x is halved, because both pictures are 128 rows high: art pixel (199, 25) takes DOS
    // pixel (99, 25), at index 25 * 176 + 99 = 4499. The DOS colour number is then looked up in
    // the PC-98 palette.
    const uint8_t index = dos[static_cast<size_t>(y * 176 + x / 2)];
    EXPECT_EQ(a->image.pixels[static_cast<size_t>(y * 352 + x)], 0xFF000000u | test_art::kit_pc98_rgb(index));
    EXPECT_EQ(b->image.pixels[static_cast<size_t>(y * 352 + x)],
              0xFF000000u | test_art::kit_pc98_rgb(pc98[static_cast<size_t>(y * 352 + x)]));
  }
  EXPECT_EQ(a->image.pixels[26 * 352 + 0], b->image.pixels[26 * 352 + 0]);  // below the area: unchanged
  EXPECT_EQ(a->image.pixels[0 * 352 + 200], b->image.pixels[0 * 352 + 200]);
}

TEST(Substitution, DosArtLoadsNothing) {
  ArtKit kit;
  Substitution s(Art::dos, kit.folders());
  EXPECT_EQ(s.art(), Art::dos);
  EXPECT_TRUE(s.available().empty());
  EXPECT_TRUE(s.warnings().empty());
  host::Machine machine(host::MachineConfig{});
  s.attach(machine);
  EXPECT_EQ(s.impl->tracker, nullptr);
  // Even with nothing to track, attach records the guest memory. It keeps the machine's own
  // pointer, not a copy, so the machine must stay alive while that pointer is in use.
  EXPECT_EQ(s.impl->memory, machine.memory.data.data());
  std::vector<uint8_t> pixels(320 * 200, 1);
  std::array<uint32_t, 16> palette{};
  Composite out;
  EXPECT_FALSE(s.compose({pixels.data(), 320, 200, &palette}, out));
  EXPECT_TRUE(s.found().empty());
}

TEST(Substitution, AttachTwiceReplacesTheTracker) {
  host::Machine machine(host::MachineConfig{});  // outlives the substitution
  const auto s = load(Art::mac);
  Strings first, second;
  // Each log set before the second attach writes to `first`, and only the last one writes to
  // `second`, so the list that receives a line shows which log was live.
  s->set_draw_log([&](const std::string& line) { first.push_back("before attach: " + line); });
  s->attach(machine);
  s->set_draw_log([&](const std::string& line) { first.push_back(line); });
  s->attach(machine);
  s->set_draw_log([&](const std::string& line) { second.push_back(line); });
  // A mode set at 4009:8F00 (a NOP there), one instruction.
  machine.memory.data[0x48F90] = 0x90;
  // The real-mode address is 0x4009 * 16 + 0x8F00 = 0x48F90, the byte that was just set to NOP.
  // The instruction itself does nothing, so a logged line can only come from execution reaching
  // this address.
  machine.cpu.regs.cs = 0x4009;
  machine.cpu.regs.ip = 0x8F00;
  machine.cpu.run(1);
  EXPECT_EQ(first, Strings{});
  // Exactly one line is expected: if the first tracker were still hooked in, the event could be
  // reported twice.
  EXPECT_EQ(second, Strings{"mode set"});
  s->set_program_memory(nullptr);
  EXPECT_EQ(s->impl->memory, nullptr);
}

}  // namespace
}  // namespace zolta::graphics
