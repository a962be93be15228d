// The start-up's Macintosh sounds: found in an HFS image made by hfsutils or in the
// data file copied out of it as MacBinary; without the version or its sounds, the
// warnings, and the effects played through AdLib.
#include <gtest/gtest.h>

#include "app/game_sound.h"
#include "assets/game_versions.h"
#include "assets/paths.h"
#include "host/machine.h"
#include "mac_game_files.h"
#include "sound/mac_backend.h"
#include "support/log_capture.h"

namespace zolta::testing {
namespace {

namespace fs = std::filesystem;

std::string joined(const LogCapture& log) {
  std::string text;
  for (const std::string& line : log.lines()) text += line + "\n";
  return text;
}

TEST(MacSound, WithoutTheMacVersionAdlibPlays) {
  TempDir dir;
  host::Machine machine{host::MachineConfig{}};
  Settings settings;
  // Index 3 is the Macintosh effects, the choice that can't be met in an empty folder.
  settings.effects = 3;
  LogCapture log;
  EXPECT_EQ(mac_sound(scan_game_folder(dir.path())), nullptr);
  // Counted before make_game_sound runs, so the one line comes from the direct mac_sound call
  // alone.
  EXPECT_EQ(log.count("WARN: Mac sound: the Mac version isn't in the game folder"), 1u);
  const auto sound = make_game_sound(machine, settings, true, dir / "adlib.ini", scan_game_folder(dir.path()));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->mac, nullptr);
  // Comparing addresses shows that the crash goes to this sound's own AdLib backend, not just to
  // some backend.
  EXPECT_EQ(sound->audio->route(game::Sfx::crash_car).backend, &sound->adlib);
}

TEST(MacSound, FromAnHfsImageAndFromMacBinary) {
  TempDir dir;
  const fs::path image_folder = dir / "image";
  const fs::path binary_folder = dir / "binary";
  fs::create_directories(image_folder / "Mac");
  fs::create_directories(binary_folder / "Mac");
  {
    test_mac::HfsImage image(image_folder / "Mac" / "ZOLTA.dsk", "ZOLTA");
    image.put_bytes(mac_data_macbinary(true), ":ZOLTA!.Data", "-m");
    // The second folder gets the file as copied back out of the image, so it holds hfsutils' own
    // MacBinary export rather than the bytes the fixture built.
    test_mac::write_file(binary_folder / "Mac" / "ZOLTA!.Data.bin", image.get(":ZOLTA!.Data", "-m"));
    // The image must be complete on disk before the folders are scanned below.
    image.flush();
  }
  for (const fs::path& folder : {image_folder, binary_folder}) {
    SCOPED_TRACE(folder.string());
    const GameVersions versions = scan_game_folder(folder);
    ASSERT_TRUE(versions.mac);
    // A new capture for each folder starts the count at zero, so a line from the first can't
    // satisfy the second.
    LogCapture log;
    std::unique_ptr<sound::SfxBackend> mac = mac_sound(versions);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(log.count("Mac sound: 2 sounds from " + path_to_utf8(*versions.mac)), 1u) << joined(log);
    EXPECT_TRUE(mac->covers("crash_car"));
    EXPECT_TRUE(mac->covers("engine"));
    // The fixture holds just "crash" and "engine": the first answers to the effect name crash_car,
    // and nothing answers to horn.
    EXPECT_FALSE(mac->covers("horn"));
  }
}

TEST(MacSound, DataFileWithoutSounds) {
  TempDir dir;
  test_mac::write_file(dir / "Mac" / "ZOLTA!.Data.bin", mac_data_macbinary(false));
  test_mac::write_file(dir / "Mac" / "Broken.hqx", "(This file must be converted with BinHex 4.0)\n:garbage");
  const GameVersions versions = scan_game_folder(dir.path());
  ASSERT_TRUE(versions.mac);
  // Opened here to learn which notes to expect, and before the capture starts, so nothing this
  // call logs is counted below.
  const assets::MacFiles files = open_mac(versions);
  LogCapture log;
  EXPECT_EQ(mac_sound(versions), nullptr);
  EXPECT_EQ(log.count("WARN: Mac sound: ZOLTA!.Data's sounds not found in " + path_to_utf8(*versions.mac)), 1u)
      << joined(log);
  for (const std::string& note : files.notes) EXPECT_EQ(log.count("WARN:   " + note), 1u) << joined(log);
  // Without this check the loop above would pass on an empty list, having compared nothing.
  EXPECT_FALSE(files.notes.empty()) << "the broken BinHex file is noted";
}

}  // namespace
}  // namespace zolta::testing
