#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/audio_out.h"
#include "platform/bmp.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zolta {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class AudioOutTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(AudioOutTest, QueuePolicy) {
  AudioOut out(48000);
  EXPECT_EQ(out.low_mark(), 960);
  EXPECT_EQ(out.high_mark(), 14400);
  const SDL_AudioDeviceID device = out.device();
  SDL_LockAudioDevice(device);  // the device thread drains nothing while the test looks
  const std::vector<int16_t> block(800, 1234);
  const std::vector<uint8_t> zeros(20000, 0);
  struct Case {
    uint32_t queued_before;
    uint32_t queued_after;
  };
  const Case cases[] = {
      {1000, 1000 + 1600},       // enough queued: just the block
      {500, 500 + 3840 + 1600},  // about to run dry: 40 ms of silence first
      {0, 3840 + 1600},
      {14400, 14400 + 1600},     // at the high mark: kept
      {20000, 1600},             // piled up: dropped, then the block without silence
  };
  for (const Case& c : cases) {
    SDL_ClearQueuedAudio(device);
    SDL_QueueAudio(device, zeros.data(), c.queued_before);
    out.push(block);
    EXPECT_EQ(SDL_GetQueuedAudioSize(device), c.queued_after) << c.queued_before;
  }
  SDL_ClearQueuedAudio(device);
  out.push({});
  EXPECT_EQ(SDL_GetQueuedAudioSize(device), 0u);
  SDL_UnlockAudioDevice(device);
}

TEST_F(AudioOutTest, NoDeviceThrows) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  try {
    AudioOut out(48000);
    FAIL() << "opened an audio device";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("SDL_OpenAudioDevice failed: ", 0), 0u) << e.what();
  }
}

// What a hidden race and the sound editor take for silence: one level throughout, the one
// the block before ended on, whatever it is; the level carries over to the next block.
TEST(Sounding, ALevelThatStaysIsSilence) {
  struct Case {
    std::vector<int16_t> block;
    int16_t level_before;
    bool sound;
    int16_t level_after;
  };
  const Case cases[] = {
      {{}, 5, false, 5},              // nothing run: the level stays
      {{0, 0, 0}, 0, false, 0},
      {{700, 700}, 700, false, 700},  // the speaker held high
      {{700, 700}, 0, true, 700},     // ... which is a click when it starts
      {{0, 3, 0}, 0, true, 0},
  };
  for (const Case& c : cases) {
    int16_t level = c.level_before;
    EXPECT_EQ(sounding(c.block, level), c.sound) << c.block.size() << " from " << c.level_before;
    EXPECT_EQ(level, c.level_after);
  }
}

Framebuffer test_frame(int w, int h) {
  Framebuffer f;
  f.width = w;
  f.height = h;
  f.palette = kEgaPalette;
  f.palette[3] = {0x12, 0x34, 0x56};
  f.palette[15] = {0xFE, 0xDC, 0xBA};
  f.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f.pixels[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x / 7 + y * 3) % 16);
  }
  return f;
}

TEST(Bmp, WritesAnEightBitPalettedFile) {
  const testing::TempDir dir;
  const std::string path = (dir / "frame.bmp").string();
  const Framebuffer frame = test_frame(640, 200);
  save_bmp(frame, path);

  EXPECT_EQ(run("identify -format '%w %h %z %[type] %[compression]' " + path), "640 200 8 Palette None");

  // The first 16 colour-map entries are the frame's palette.
  const std::string verbose = run("identify -verbose " + path);
  const std::regex entry(R"(\n\s+(\d+): \([^)]*\) #([0-9A-F]{6}))");
  std::array<std::string, 16> colour_map;
  for (auto it = std::sregex_iterator(verbose.begin(), verbose.end(), entry); it != std::sregex_iterator(); ++it) {
    const int index = std::stoi((*it)[1]);
    if (index < 16) colour_map[static_cast<size_t>(index)] = (*it)[2];
  }
  for (size_t i = 0; i < 16; ++i) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02X%02X%02X", frame.palette[i][0], frame.palette[i][1],
                  frame.palette[i][2]);
    EXPECT_EQ(colour_map[i], expected) << i;
  }

  // Every pixel is the frame's index, read back as its colour.
  const std::string rgb = run("/usr/bin/convert " + path + " -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), 640u * 200u * 3u);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgb& c = frame.palette[frame.pixels[i]];
    ASSERT_EQ(static_cast<uint8_t>(rgb[i * 3]), c[0]) << i;
    ASSERT_EQ(static_cast<uint8_t>(rgb[i * 3 + 1]), c[1]) << i;
    ASSERT_EQ(static_cast<uint8_t>(rgb[i * 3 + 2]), c[2]) << i;
  }
}

TEST(Bmp, OddWidthsAndErrors) {
  const testing::TempDir dir;
  const std::string path = (dir / "odd.bmp").string();
  save_bmp(test_frame(3, 2), path);
  EXPECT_EQ(run("identify -format '%w %h %z' " + path), "3 2 8");

  try {
    save_bmp(test_frame(8, 8), (dir / "missing/folder/x.bmp").string());
    FAIL() << "wrote into a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Couldn't write " + (dir / "missing/folder/x.bmp").string() +
                                         ": No such file or directory");
  }
  // On a full disk the older picture stays whole.
  const std::string old_picture = testing::read_text(path);
  {
    const testing::FileSizeLimit limit{1000};
    ASSERT_TRUE(limit.set());
    EXPECT_THROW(save_bmp(test_frame(64, 64), path), std::runtime_error);
  }
  EXPECT_EQ(testing::read_text(path), old_picture);
  Framebuffer short_frame = test_frame(8, 8);
  short_frame.pixels.resize(10);
  EXPECT_THROW(save_bmp(short_frame, path), std::runtime_error);
}

}  // namespace
}  // namespace zolta
