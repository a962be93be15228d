// The race loop's pieces: the WAV recorder, the test script's entries, the picture
// and pointer, the soft clipping of the mix and the window input.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/gamepad.h"
#include "app/race_loop_input.h"
#include "app/race_loop_picture.h"
#include "app/race_loop_sound.h"
#include "app/test_script.h"
#include "platform/wav_writer.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/program.h"
#include "support/virtual_pad.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

// Ten blocks of 4800 samples at two bytes each make 96000 data bytes. With the 44-byte header the
// file is 96044 bytes long, and the size field at offset 4 counts all but its own first 8 bytes:
// 96036. The samples alternate between -2 and 0x1234 so that the bytes from 44 on, FE FF 34 12,
// show both the sign and the low-byte-first order.
TEST(WavWriter, OneSecondAndItsHeader) {
  TempDir dir;
  {
    // The recorder lives in its own scope because its destructor completes the header; the file is
    // read back after that.
    WavWriter wav(dir / "a.wav");
    std::vector<int16_t> block(4800);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(i % 2 == 0 ? -2 : 0x1234);
    for (int i = 0; i < 10; ++i) wav.append(block);
    EXPECT_EQ(wav.data_bytes, 96000u);
  }  // finished by the destructor
  const Wav wav(dir / "a.wav");
  ASSERT_EQ(wav.bytes.size(), 96044u);
  EXPECT_TRUE(wav.header_ok());
  EXPECT_EQ(wav.u32(4), 96036u);
  EXPECT_EQ(wav.bytes[44], 0xFE);
  EXPECT_EQ(wav.bytes[45], 0xFF);
  EXPECT_EQ(wav.bytes[46], 0x34);
  EXPECT_EQ(wav.bytes[47], 0x12);

  // finish() writes the same header; an empty recording is a valid empty file.
  WavWriter empty(dir / "b.wav");
  // The recorder is still alive when the file is read below, so the header found there comes from
  // finish() and not from the destructor, which runs later on a recording already finished.
  empty.finish();
  const Wav b(dir / "b.wav");
  EXPECT_EQ(b.bytes.size(), 44u);
  EXPECT_TRUE(b.header_ok());
}

// The constructor itself has to throw, before any sample is appended, and it doesn't make the
// missing parent folder. The message carries the path and the system's own words for the error.
TEST(WavWriter, AFileThatCannotBeWrittenIsAnError) {
  TempDir dir;
  const fs::path path = dir / "missing" / "x.wav";
  try {
    WavWriter wav(path);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Couldn't write the WAV file " + path.string() + ": No such file or directory");
  }
}

// The recording takes the place of an older file only when finished; on a full disk it
// ends with the samples that fitted, under a header that counts them.
TEST(WavWriter, AFullDiskLeavesAPlayableRecording) {
  TempDir dir;
  const fs::path path = dir / "race.wav";
  write_text(path, "an older recording");
  const std::vector<int16_t> block(4800, 0x1234);
  // The error text is kept outside the scope so that the file is checked after the recorder's
  // destructor has run. The exception from append() is caught inside, so the recorder is destroyed
  // in the ordinary way after a failed write.
  std::string error;
  {
    WavWriter wav(path);
    wav.append(block);
    EXPECT_EQ(read_text(path), "an older recording");
    // One block of 9600 bytes is already appended, so two more fit and the next one gets a single
    // byte in. That odd byte is half a sample: the finished recording must count 3 * 4800 whole
    // samples and drop it.
    const FileSizeLimit limit{WavWriter::kHeaderBytes + 3 * 9600 + 1};
    ASSERT_TRUE(limit.set());
    try {
      for (int i = 0; i < 10; ++i) wav.append(block);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  }
  EXPECT_EQ(error, "Couldn't write the WAV file " + path.string() + ": File too large");
  const Wav wav(path);
  EXPECT_TRUE(wav.header_ok());
  EXPECT_EQ(wav.samples(), 3u * 4800u);
  EXPECT_EQ(wav.sample(3 * 4800 - 1), 0x1234);
  // One regular file in the folder means that the recording replaced the older one and left no
  // second file beside it.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

// The time is given in nanoseconds and the name shows seconds in the shortest general form:
// 2'500'000'000 becomes 2.5, a whole 39 gets no decimal point, and 1'000 turns to exponent form as
// 1e-06.
TEST(TestScript, ShotNames) {
  EXPECT_EQ(shot_file_name(39'000'000'000), "shot_39.bmp");
  EXPECT_EQ(shot_file_name(2'500'000'000), "shot_2.5.bmp");
  EXPECT_EQ(shot_file_name(1'000), "shot_1e-06.bmp");
  EXPECT_EQ(shot_file_name(0), "shot_0.bmp");
}

// A poke holds its time, an offset into the data segment, a value and a flag that is true for a
// single byte. With false the value is written as a word, low byte first, so 0x0003 at 0x8156 also
// clears the 0x77 at 0x8157.
TEST(TestScript, PokesWriteABytesOrAWordIntoTheDataSegment) {
  host::Memory memory;
  std::vector<host::Memory::JournalEntry> journal;
  memory.journal = &journal;
  // Set directly in the array, this byte makes no journal entry. The three entries counted below
  // are one for the byte poke and two for the word, and the last holds the value the word's high
  // byte replaced.
  memory.data[kGameDataSegment + 0x8157] = 0x77;
  apply_poke({0, 0x2AD4, 0x03, true}, memory);
  apply_poke({0, 0x8156, 0x0003, false}, memory);
  EXPECT_EQ(memory.data[kGameDataSegment + 0x2AD4], 0x03);
  EXPECT_EQ(memory.data[kGameDataSegment + 0x2AD5], 0x00);
  EXPECT_EQ(memory.data[kGameDataSegment + 0x8156], 0x03);
  EXPECT_EQ(memory.data[kGameDataSegment + 0x8157], 0x00);
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[2].old_value, 0x77);

  // The limit is the first address that can't be written: a word that starts exactly on it leaves
  // its low byte at 0.
  memory.write_limit = kGameDataSegment + 0x100;  // the read-only top is left alone
  apply_poke({0, 0x0100, 0xABCD, false}, memory);
  EXPECT_EQ(memory.data[kGameDataSegment + 0x100], 0x00);
}

// An entry is due when its time is at or before the clock passed in, and is used up once taken.
// Keys, pokes and shots are followed separately, so each group below can start again from an early
// clock.
TEST(TestScript, EntriesFallDueOnceInOrder) {
  Options options;
  options.keys = {{1'000, 0x1E}, {2'000, 0x9E}, {5'000, 0x10}};
  options.pokes = {{1'000, 0x10, 0x01, true}, {3'000, 0x10, 0x02, true}};
  options.shots = {1'000, 2'000, 9'000};
  options.quit_after = 4'000;
  host::MachineConfig config;
  host::Machine machine(config);
  TestScript script(options);

  script.send_keys(2'000, machine);
  // Nothing new falls due between 2'000 and 2'500, so this second call must not queue the first
  // two keys again. The key at 5'000 stays waiting.
  script.send_keys(2'500, machine);
  EXPECT_EQ(std::vector<uint8_t>(machine.keys.begin(), machine.keys.end()), (std::vector<uint8_t>{0x1E, 0x9E}));

  script.write_pokes(2'999, machine.memory);
  EXPECT_EQ(machine.memory.data[kGameDataSegment + 0x10], 0x01);
  // The byte is cleared by hand so that a poke applied a second time would show.
  machine.memory.data[kGameDataSegment + 0x10] = 0;
  script.write_pokes(2'999, machine.memory);  // taken already
  EXPECT_EQ(machine.memory.data[kGameDataSegment + 0x10], 0x00);

  std::string shot = "earlier.bmp";
  // With no shot due the name is left as it was, not cleared; a caller has to empty it to tell a
  // new shot from an earlier one.
  script.take_shots(500, shot);
  EXPECT_EQ(shot, "earlier.bmp");
  script.take_shots(2'000, shot);  // two due: the last one wins
  EXPECT_EQ(shot, "shot_2e-06.bmp");
  shot.clear();
  script.take_shots(8'000, shot);
  EXPECT_EQ(shot, "");

  // The quit time itself counts as due. Options without a quit time don't end the run even at the
  // largest clock value.
  EXPECT_FALSE(script.quit_due(3'999));
  EXPECT_TRUE(script.quit_due(4'000));
  EXPECT_FALSE(TestScript(Options{}).quit_due(UINT64_MAX));
}

// A pass is as long as the time waited, cut short at the next scripted moment: from 2900 ms with
// 250 ms waited, the shot at 3000 ms leaves 100 ms. A pass that takes a shot is held to one frame,
// 1'000'000'000 / 60 = 16'666'666 ns, or to the wait if that is shorter, as with 5 ms.
TEST(TestScript, PassesStopAtScriptedMomentsAndAShotPassIsOneFrame) {
  constexpr uint64_t kMs = 1'000'000;
  constexpr uint64_t kFrameNs = 1'000'000'000 / 60;
  Options options;
  options.shots = {3000 * kMs, 3100 * kMs};
  options.quit_after = 3500 * kMs;
  TestScript script(options);
  struct Case {
    const char* what;
    uint64_t clock_ns;
    uint64_t waited_ns;
    bool shooting;
    uint64_t pass_ns;
  };
  const Case cases[] = {
      {"far from a shot: all it waited", 1000 * kMs, 250 * kMs, false, 250 * kMs},
      {"up to the shot", 2900 * kMs, 250 * kMs, false, 100 * kMs},
      {"a short wait before the shot", 2900 * kMs, 10 * kMs, false, 10 * kMs},
      {"the shot's own pass: one frame", 3000 * kMs, 250 * kMs, true, kFrameNs},
      {"the shot's own pass, a short wait", 3000 * kMs, 5 * kMs, true, 5 * kMs},
  };
  // No shot is taken during this loop, so the one at 3000 ms is still pending in the last two
  // cases. Its distance of zero must not give a pass of zero length, or the clock would stand
  // still.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(script.pass_ns(c.clock_ns, c.waited_ns, c.shooting), c.pass_ns);
  }
  std::string screenshot;
  script.take_shots(3000 * kMs, screenshot);
  EXPECT_EQ(screenshot, "shot_3.bmp");
  EXPECT_EQ(script.pass_ns(3050 * kMs, 250 * kMs, false), 50 * kMs) << "up to the next shot";
  script.take_shots(3100 * kMs, screenshot);
  EXPECT_EQ(script.pass_ns(3400 * kMs, 250 * kMs, false), 100 * kMs) << "up to the end";
  // At the quit time itself the distance is zero too, and the pass again gets its full wait.
  EXPECT_EQ(script.pass_ns(3500 * kMs, 250 * kMs, false), 250 * kMs) << "past the end: nothing to stop at";
}

// A slow machine's long pass stops where a scripted key, press or poke is due, so that
// it lands at its own emulated moment and not at the end of the pass.
TEST(TestScript, PassesStopAtScriptedKeysPressesAndPokes) {
  constexpr uint64_t kMs = 1'000'000;
  Options options;
  options.keys = {{300 * kMs, 0x1C}};
  options.presses = {{500 * kMs, 40, 0}};
  options.pokes = {{700 * kMs, 0x200, 0x7F79, false}};
  // The script is const and no entry is ever taken, so what counts here is time alone: an entry
  // due exactly at the clock no longer stops the pass. At 300 ms the key is passed over and the
  // press at 500 ms leaves 200 ms.
  const TestScript script(options);
  EXPECT_EQ(script.pass_ns(200 * kMs, 250 * kMs, false), 100 * kMs) << "up to the key";
  EXPECT_EQ(script.pass_ns(300 * kMs, 250 * kMs, false), 200 * kMs) << "up to the press";
  EXPECT_EQ(script.pass_ns(500 * kMs, 250 * kMs, false), 200 * kMs) << "up to the poke";
  EXPECT_EQ(script.pass_ns(700 * kMs, 250 * kMs, false), 250 * kMs) << "nothing more to stop at";
}

TEST(RacePicture, CopyFrame) {
  host::Ega::Frame frame;
  Framebuffer picture;
  picture.width = 640;
  picture.height = 200;
  // The picture starts full of index 7 so that the empty frame's effect shows: the size stays 640
  // by 200 and every pixel becomes index 0.
  picture.pixels.assign(640 * 200, 7);
  picture.palette = kEgaPalette;
  copy_frame(frame, picture);  // nothing rendered yet
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), 0), 640 * 200);

  frame.width = 2;
  frame.height = 1;
  frame.pixels = {3, 15};
  // A frame's palette entry packs red, green and blue from the high byte down; the copy splits it
  // into the three parts of an Rgb. The picture also takes on the frame's size, so its pixel
  // buffer shrinks to two.
  frame.palette[3] = 0x123456;
  copy_frame(frame, picture);
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{3, 15}));
  EXPECT_EQ(picture.palette[3], (Rgb{0x12, 0x34, 0x56}));
}

// Makes a picture of one index throughout, so that any pixel a drawing changed can be told from
// the rest. The palette is left as constructed, since these tests compare indices.
Framebuffer filled(int w, int h, uint8_t index) {
  Framebuffer picture;
  picture.width = w;
  picture.height = h;
  picture.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), index);
  return picture;
}

TEST(RacePicture, PointerArrow) {
  Framebuffer picture = filled(40, 30, 2);
  draw_pointer(picture, 10, 5);
  // The row width of 40 repeats the one given to filled() above and has to change with it.
  auto at = [&](int x, int y) { return picture.pixels[static_cast<size_t>(y) * 40 + static_cast<size_t>(x)]; };
  EXPECT_EQ(at(10, 5), 0x00);   // the outline is black
  EXPECT_EQ(at(11, 6), 0x0F);   // the inside white
  EXPECT_EQ(at(12, 5), 0x02);   // beside it the picture stays
  EXPECT_EQ(at(9, 5), 0x02);
  EXPECT_EQ(at(25, 20), 0x02);

  // Clipped at the picture's edges.
  Framebuffer corner = filled(8, 4, 2);
  // With the tip at (6, 2) in an 8 by 4 picture, a corner of 2 by 2 pixels is all that fits. The
  // second check reads index 31, the last in the buffer, so drawing has to reach the edge and stop
  // there.
  draw_pointer(corner, 6, 2);
  EXPECT_EQ(corner.pixels[2 * 8 + 6], 0x00);
  EXPECT_EQ(corner.pixels[3 * 8 + 7], 0x0F);
  EXPECT_EQ(corner.pixels[0], 0x02);
}

// In a layered picture a transparent pixel that the arrow leaves alone stays transparent.
TEST(RacePicture, PointerOverTransparentPixels) {
  // The same arrow is drawn over both backgrounds. An index still 2 in the opaque picture marks a
  // pixel the arrow left alone, which works because the arrow's own indices are 0x00 and 0x0F.
  Framebuffer opaque = filled(32, 32, 2);
  Framebuffer layered = filled(32, 32, 0xFF);
  draw_pointer(opaque, 3, 4);
  draw_pointer(layered, 3, 4);
  for (size_t i = 0; i < opaque.pixels.size(); ++i) {
    if (opaque.pixels[i] == 0x02) {
      EXPECT_EQ(layered.pixels[i], 0xFF) << i;
    } else {
      EXPECT_EQ(layered.pixels[i], opaque.pixels[i]) << i;
    }
  }
}

// Up to 0.8 the mix is scaled by 32767 and cut to a whole number: 0.5 gives 16383.5, so 16383.
// Beyond that the excess is bent by tanh into the remaining fifth, with the sign kept: 1.0 comes
// out near 0.952, and -2.0 close to full scale. NaN becomes silence, since converting it to an
// integer is undefined in C++.
TEST(RaceSound, SoftClipAboveFourFifths) {
  const std::vector<float> mix = {0.0f, 0.5f, -0.8f, 1.0f, -2.0f, 100.0f, NAN};
  // Filled with 99 so that the two expected zeros must have been written.
  std::vector<int16_t> samples(mix.size(), 99);
  soft_clip(mix, samples);
  // Computed as a difference because in float it isn't quite 0.2f, and the exact comparisons below
  // allow no rounding slack.
  const float w = 1.0f - 0.8f;
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[1], 16383);
  EXPECT_EQ(samples[2], static_cast<int16_t>(-0.8f * 32767.0f));
  EXPECT_EQ(samples[3], static_cast<int16_t>((0.8f + w * std::tanh(0.2f / w)) * 32767.0f));
  EXPECT_EQ(samples[4], static_cast<int16_t>(-(0.8f + w * std::tanh(1.2f / w)) * 32767.0f));
  EXPECT_LE(samples[5], 32767);
  EXPECT_GT(samples[5], 32700);
  EXPECT_EQ(samples[6], 0);
}

// Builds a key event as SDL would deliver it, with no window or keyboard. Letter scan codes run in
// the same order as the letter key codes, so C becomes SDLK_a + 2; other keys get the key code
// derived from their scan code. A test for another layout overwrites keysym.sym afterwards.
SDL_Event key_event(bool down, SDL_Scancode code, uint16_t mod = 0, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = code;
  // The key codes of a US layout, without asking the platform's keyboard (no video here).
  event.key.keysym.sym = code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z ? SDLK_a + (code - SDL_SCANCODE_A)
                                                                        : SDL_SCANCODE_TO_KEYCODE(code);
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event mouse_button(bool down, uint8_t button) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = button;
  return event;
}

// Each test feeds one event at a time through bytes(), which keeps the requested actions in last
// and returns the scan codes for the game. Both describe just the latest event, so check last
// before sending another. State such as held keys, the key sheet and the mouse buttons carries
// over in input within a test.
class RaceInputTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> bytes(const SDL_Event& event) {
    last = input.handle(event, gamepad);
    return input.key_bytes;
  }
  Gamepad gamepad;
  RaceInput input;
  RaceInput::Actions last;
};

// A release is the press code with the top bit set: 0x1E for A down, 0x1E + 0x80 = 0x9E for A up.
TEST_F(RaceInputTest, KeysReachTheGameAsScanCodes) {
  EXPECT_EQ(bytes(key_event(true, SDL_SCANCODE_A)), (std::vector<uint8_t>{0x1E}));
  EXPECT_EQ(bytes(key_event(false, SDL_SCANCODE_A)), (std::vector<uint8_t>{0x9E}));
  EXPECT_EQ(bytes(key_event(true, SDL_SCANCODE_TAB)), (std::vector<uint8_t>{0x0F}));  // no name tag to toggle
}

TEST_F(RaceInputTest, TabTogglesTheMarkersInATwoPlayerRace) {
  input.tab_for_markers = true;
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_TAB)).empty());
  EXPECT_TRUE(last.toggle_markers);
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_TAB, 0, true)).empty());
  EXPECT_FALSE(last.toggle_markers) << "a repeat";
  EXPECT_TRUE(bytes(key_event(false, SDL_SCANCODE_TAB)).empty());
  // Ctrl+H opens the key sheet, under which Tab is still kept from the game but toggles nothing.
  bytes(key_event(true, SDL_SCANCODE_H, KMOD_LCTRL));
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_TAB)).empty());
  EXPECT_FALSE(last.toggle_markers) << "under the key sheet";
  EXPECT_TRUE(input.key_sheet_shown) << "Tab does not close the sheet";
}

TEST_F(RaceInputTest, TheProgramsOwnKeys) {
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_Q, KMOD_LALT)).empty());
  EXPECT_TRUE(last.push_quit);
  bytes(key_event(true, SDL_SCANCODE_Q, KMOD_RALT, true));
  EXPECT_FALSE(last.push_quit);  // a repeat is dropped
  // Alt+Q quits only without Ctrl; with both held, Q goes to the game as an ordinary key.
  EXPECT_EQ(bytes(key_event(true, SDL_SCANCODE_Q, KMOD_LALT | KMOD_LCTRL)), (std::vector<uint8_t>{0x10}));

  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_F11)).empty());
  EXPECT_TRUE(last.toggle_fullscreen);
  // The game didn't get the press, so it must not see the release either.
  EXPECT_TRUE(bytes(key_event(false, SDL_SCANCODE_F11)).empty());
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_KP_ENTER, KMOD_RALT)).empty());
  EXPECT_TRUE(last.toggle_fullscreen);
  EXPECT_EQ(bytes(key_event(true, SDL_SCANCODE_RETURN)), (std::vector<uint8_t>{0x1C}));

  bytes(SDL_Event{SDL_QUIT});
  EXPECT_TRUE(last.quit);
}

// The rule throughout is that a release reaches the game exactly when its press did. A, pressed
// before the sheet opened, still gets its release, or the game would take it as held for good; B,
// pressed under the sheet, gets neither.
TEST_F(RaceInputTest, TheKeySheetSwallowsItsKeys) {
  EXPECT_EQ(bytes(key_event(true, SDL_SCANCODE_A)), (std::vector<uint8_t>{0x1E}));  // held before the sheet
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_H, KMOD_LCTRL)).empty());
  EXPECT_TRUE(input.key_sheet_shown);
  EXPECT_TRUE(bytes(key_event(false, SDL_SCANCODE_H, KMOD_LCTRL)).empty());
  EXPECT_EQ(bytes(key_event(false, SDL_SCANCODE_A)), (std::vector<uint8_t>{0x9E}));  // its release still goes
  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_B)).empty());
  EXPECT_TRUE(bytes(key_event(false, SDL_SCANCODE_B)).empty());  // nor its release
  bytes(mouse_button(true, SDL_BUTTON_LEFT));
  EXPECT_FALSE(last.mouse_buttons);
  EXPECT_EQ(input.mouse_buttons, 0);

  EXPECT_TRUE(bytes(key_event(true, SDL_SCANCODE_ESCAPE)).empty());
  EXPECT_FALSE(input.key_sheet_shown);
  EXPECT_TRUE(last.sheet_closed);
  // The sheet is already closed here, yet this release belongs to the press that closed it and
  // stays out. The next press of Esc is the game's again.
  EXPECT_TRUE(bytes(key_event(false, SDL_SCANCODE_ESCAPE)).empty());
  EXPECT_EQ(bytes(key_event(true, SDL_SCANCODE_ESCAPE)), (std::vector<uint8_t>{0x01}));

  bytes(key_event(true, SDL_SCANCODE_H, KMOD_RCTRL));
  // Without this rule, holding Ctrl+H would close the sheet as soon as the key began to repeat.
  bytes(key_event(true, SDL_SCANCODE_H, KMOD_RCTRL, true));  // a repeat leaves it open
  EXPECT_TRUE(input.key_sheet_shown);
  bytes(key_event(true, SDL_SCANCODE_H, KMOD_RCTRL));
  EXPECT_FALSE(input.key_sheet_shown);
  EXPECT_TRUE(last.sheet_closed);
}

// The left button is bit 0x01 and the right one 0x02; presses and releases change their own bit
// and leave the other, so 0x02 goes to 0x03 and then to 0x01.
TEST_F(RaceInputTest, MouseButtonsAndMotion) {
  bytes(mouse_button(true, SDL_BUTTON_RIGHT));
  EXPECT_TRUE(last.mouse_buttons);
  EXPECT_EQ(input.mouse_buttons, 0x02);
  bytes(mouse_button(true, SDL_BUTTON_LEFT));
  EXPECT_EQ(input.mouse_buttons, 0x03);
  bytes(mouse_button(false, SDL_BUTTON_RIGHT));
  EXPECT_EQ(input.mouse_buttons, 0x01);
  bytes(mouse_button(true, SDL_BUTTON_MIDDLE));  // changes no bit
  EXPECT_EQ(input.mouse_buttons, 0x01);

  // The fractions stay in the residue: 0.6 a pass gives 0, 1, 0, 1, 1.
  std::vector<int> moved;
  // Whole steps are cut toward zero and the rest is kept: 0.6 gives 0, 1.2 gives 1 and leaves 0.2,
  // then 0.8, 1.4 and 1.0 give 0, 1 and 1. The second axis runs the opposite way to show that
  // negative motion is cut alike; rounding down would give -1 at once.
  for (int pass = 0; pass < 5; ++pass) {
    input.mouse_residue[0] += 0.6f;
    input.mouse_residue[1] -= 0.6f;
    int dx = 0;
    int dy = 0;
    input.take_mouse_motion(dx, dy);
    EXPECT_EQ(dy, -dx);
    moved.push_back(dx);
  }
  EXPECT_EQ(moved, (std::vector<int>{0, 1, 0, 1, 1}));

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  bytes(motion);
  int dx = 0;
  int dy = 0;
  EXPECT_TRUE(input.take_mouse_motion(dx, dy));
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, -2);
  // The motion has been taken, so a second call has no whole step left to report.
  EXPECT_FALSE(input.take_mouse_motion(dx, dy));
}

// The invite question's keys and pad buttons: the selection moves, Enter and A choose it,
// Esc, B and Back keep playing, J and K (by letter) name an answer; a key pressed for the question
// stays out of the game when it is let go; the program's own keys go on.
TEST_F(RaceInputTest, TheInviteQuestionAnswersByKeyAndPad) {
  using Answer = ui::InviteQuestion::Answer;
  const struct {
    std::vector<SDL_Scancode> keys;
    Answer answer;
  } cases[] = {
      {{SDL_SCANCODE_RETURN}, Answer::join},  // Join now is selected at first
      {{SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN}, Answer::keep},
      {{SDL_SCANCODE_TAB, SDL_SCANCODE_LEFT, SDL_SCANCODE_SPACE}, Answer::join},
      {{SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_ENTER}, Answer::keep},
      {{SDL_SCANCODE_ESCAPE}, Answer::keep},
      {{SDL_SCANCODE_J}, Answer::join},
      {{SDL_SCANCODE_K}, Answer::keep},
      {{SDL_SCANCODE_X, SDL_SCANCODE_H}, Answer::none},
  };
  // The presses go to the question and the releases to the race input, as when the question has
  // closed in between. The releases must yield no bytes, so invite_question_event() has to note
  // the keys it took in input. Keys without a meaning, such as X, are taken as well but leave the
  // answer at none.
  for (const auto& c : cases) {
    ui::InviteQuestion question;
    question.open();
    Answer answer = Answer::none;
    for (const SDL_Scancode code : c.keys) {
      EXPECT_TRUE(invite_question_event(question, key_event(true, code), input, answer)) << code;
    }
    EXPECT_EQ(answer, c.answer) << c.keys.back();
    for (const SDL_Scancode code : c.keys) EXPECT_TRUE(bytes(key_event(false, code)).empty()) << code;
  }
  // J and K go by the layout's letter: on a Dvorak keyboard J is where US has C, K where
  // US has V, and the keys US labels J and K type H and T.
  const struct {
    SDL_Scancode code;
    SDL_Keycode letter;
    Answer answer;
  } dvorak[] = {{SDL_SCANCODE_C, SDLK_j, Answer::join},
                {SDL_SCANCODE_V, SDLK_k, Answer::keep},
                {SDL_SCANCODE_J, SDLK_h, Answer::none},
                {SDL_SCANCODE_K, SDLK_t, Answer::none}};
  for (const auto& c : dvorak) {
    ui::InviteQuestion question;
    question.open();
    Answer answer = Answer::none;
    // The scan code stays at the key's place while the key code is replaced by the letter that
    // layout types, so the two disagree and the answer shows which one counts.
    SDL_Event press = key_event(true, c.code);
    press.key.keysym.sym = c.letter;
    EXPECT_TRUE(invite_question_event(question, press, input, answer)) << c.code;
    EXPECT_EQ(answer, c.answer) << c.code;
    EXPECT_TRUE(bytes(key_event(false, c.code)).empty()) << c.code;
  }
  ui::InviteQuestion question;
  Answer answer = Answer::none;
  // False tells the caller to pass the event on to the race input. That holds for releases too,
  // because the race input knows which presses the game has seen.
  EXPECT_FALSE(invite_question_event(question, key_event(true, SDL_SCANCODE_Q, KMOD_LALT), input, answer));
  EXPECT_FALSE(invite_question_event(question, key_event(true, SDL_SCANCODE_F11), input, answer));
  EXPECT_FALSE(invite_question_event(question, key_event(false, SDL_SCANCODE_A), input, answer));
  EXPECT_EQ(answer, Answer::none);

  // A pad, plugged in as SDL's virtual one and opened by the race's gamepad translator.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  // The question gets each event first and the race input gets what it declines. That includes the
  // news of a pad plugged in, which has to reach gamepad for the pad to be opened.
  const auto send = [&](const SDL_Event& event) {
    if (!invite_question_event(question, event, input, answer)) bytes(event);
  };
  SDL_Joystick* pad = plug_virtual_pad(send);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  const struct {
    std::vector<SDL_GameControllerButton> buttons;
    Answer answer;
  } presses[] = {
      {{SDL_CONTROLLER_BUTTON_A}, Answer::join},
      {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_A}, Answer::keep},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_START}, Answer::join},
      {{SDL_CONTROLLER_BUTTON_B}, Answer::keep},
      {{SDL_CONTROLLER_BUTTON_BACK}, Answer::keep},
  };
  // One question serves all the cases because send holds it by reference; opening it again and
  // resetting the answer gives each case a fresh start.
  for (const auto& c : presses) {
    question.open();
    answer = Answer::none;
    for (const SDL_GameControllerButton button : c.buttons) press_pad_button(pad, button, send);
    EXPECT_EQ(answer, c.answer) << c.buttons.back();
    EXPECT_TRUE(input.key_bytes.empty()) << "the D-pad reached the game";
  }
  // The pad is closed before it is detached and the subsystem shut down last. Detaching moves the
  // remaining devices down, so index 0 names the next one each time.
  SDL_JoystickClose(pad);
  while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace zolta::testing
