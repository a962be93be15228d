// The art readers over every way the player keeps the other versions (plain folders,
// an HFS image, MacBinary files, a PC-98 floppy image), their notes, and the helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "art_kit.h"
#include "graphics/art_files.h"
#include "support/hostile_files.h"

namespace zolta::graphics {
namespace {

namespace fs = std::filesystem;
using test_art::ArtKit;
using test_art::Bytes;
using test_art::MacForm;

// Checks that art comes back byte for byte from each container the game folder may use, by writing
// a known kit to a temporary folder and comparing what the readers return. The readers give empty
// bytes for art they can't find, so missing files show up in the notes and the open flags, not as
// errors. The later tests break the set on purpose, then try the file search and the bounded file
// read on their own.
void expect_reads_back(const ArtFiles& files, const ArtKit& kit) {
  for (const auto& [name, bytes] : kit.dos_files()) {
    // The kit's DOS names are in capitals, so asking in lower case also proves that the lookup
    // ignores case.
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(files.dos(lower), bytes) << name;
  }
  for (const auto& [name, bytes] : kit.pc98_files()) EXPECT_EQ(files.pc98(name), bytes) << name;
  // Resource ids are signed 16-bit numbers. The kit's largest is 31198, so the cast loses nothing.
  for (const auto& [id, bytes] : test_art::kit_picts()) EXPECT_EQ(files.mac_pict(static_cast<int16_t>(id)), bytes) << id;
  EXPECT_TRUE(files.dos("NOSUCH.BIN").empty());
  EXPECT_TRUE(files.pc98("NOSUCH.PIC").empty());
  EXPECT_TRUE(files.mac_pict(1).empty());
}

TEST(ArtFiles, EveryContainerReadsBack) {
  {
    ArtKit kit;
    expect_reads_back(kit.folders(), kit);
  }
  for (MacForm form : {MacForm::hfs_image, MacForm::macbinary}) {
    // The kit owns the temporary folder and deletes it when it goes, so it must outlive the
    // readers. A new one per form also keeps the two game folders apart.
    ArtKit kit;
    const fs::path game = kit.game(form);
    std::vector<std::string> notes;
    const ArtFiles files = ArtFiles::from_game_dir(game, &notes);
    SCOPED_TRACE(form == MacForm::hfs_image ? "HFS image" : "MacBinary");
    expect_reads_back(files, kit);
    EXPECT_TRUE(files.pc98_open && files.mac_open);
    // ASSERT, because the next lines index both notes. The PC-98 note comes first.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "PC-98: ZOLTA98.D88: D88 floppy, FAT12 volume at 0x0, \\ZOLTA98");
    EXPECT_EQ(notes[1], form == MacForm::hfs_image ? "Mac: Color ZOLTA! (HFS image Zolta.hfs)"
                                                   : "Mac: Color ZOLTA! (MacBinary II)");
  }
}

TEST(ArtFiles, NotesOnWhatIsMissing) {
  test_mac::TempDir dir;
  const fs::path game = dir / "game";
  fs::create_directories(game / "MAC");
  const Bytes title_fork = test_mac::make_resource_fork(
      {{test_mac::code("PICT"), 24592, std::nullopt, test_art::kit_picts().at(24592)}});
  // This fork has a picture but not the title, PICT 24592. Filed under the name "Color ZOLTA!" it
  // must still be turned down, as the picture decides and not the name.
  const Bytes other_fork = test_mac::make_resource_fork(
      {{test_mac::code("PICT"), 134, std::nullopt, test_art::kit_picts().at(134)}});
  auto macbinary = [](const std::string& name, const Bytes& fork) {
    return test_mac::make_macbinary2(name, test_mac::code("APPL"), test_mac::code("ZOLT"), {}, fork);
  };
  // The data file lets the folder scan recognise a Macintosh version, so the note can say that its
  // application is what's missing.
  test_mac::write_file(game / "MAC" / "data.bin",
                       test_mac::make_macbinary2("ZOLTA!.Data", test_mac::code("DATA"), test_mac::code("ZOLT"), {},
                                                 test_art::kit_data_fork()));
  test_mac::write_file(game / "MAC" / "color.bin", macbinary("Color ZOLTA!", other_fork));

  std::vector<std::string> notes;
  ArtFiles files = ArtFiles::from_game_dir(game, &notes);
  EXPECT_EQ(notes, (std::vector<std::string>{"PC-98: the PC-98 version wasn't found",
                                             "Mac: no Color ZOLTA! application found"}));
  EXPECT_TRUE(files.pc98("TITLE.PIC").empty());
  EXPECT_TRUE(files.mac_pict(134).empty());
  EXPECT_FALSE(files.pc98_open || files.mac_open);

  // "ZOLTA!" holds the title picture: its fork is the application.
  test_mac::write_file(game / "MAC" / "plain.bin", macbinary("ZOLTA!", title_fork));
  // Cleared so that the count below covers this scan only.
  notes.clear();
  files = ArtFiles::from_game_dir(game, &notes);
  ASSERT_EQ(notes.size(), 2u);
  // color.bin is still there with the likelier name, yet the file with the title picture is
  // chosen.
  EXPECT_EQ(notes[1], "Mac: ZOLTA! (MacBinary II)");
  EXPECT_EQ(files.mac_pict(24592), test_art::kit_picts().at(24592));
  EXPECT_TRUE(files.mac_open);

  // Without notes the same readers, nothing written; without a Macintosh version no Mac line.
  files = ArtFiles::from_game_dir(game, nullptr);
  EXPECT_EQ(files.mac_pict(24592), test_art::kit_picts().at(24592));
  // With the whole folder gone there is no Macintosh version to report on, so even the "no
  // application" note must stay away.
  fs::remove_all(game / "MAC");
  notes.clear();
  files = ArtFiles::from_game_dir(game, &notes);
  EXPECT_EQ(notes, std::vector<std::string>{"PC-98: the PC-98 version wasn't found"});
  EXPECT_TRUE(files.mac_pict(24592).empty());
}

TEST(ArtFiles, FoldersWithoutAResourceFork) {
  test_mac::TempDir dir;
  test_mac::write_file(dir / "not a fork", test_mac::bytes_of("hello"));
  // Missing folders and a file that is no resource fork are accepted without an exception; the
  // readers just find nothing.
  const ArtFiles files = ArtFiles::from_folders(dir / "none", dir / "none", dir / "not a fork");
  EXPECT_TRUE(files.mac_pict(24592).empty());
  EXPECT_FALSE(files.mac_open);
  EXPECT_TRUE(files.dos("TITLE.BIN").empty());
  const ArtFiles empty;
  // A default-made ArtFiles has no DOS reader at all, unlike one made from a missing folder, whose
  // reader can be called and returns nothing. Test it before calling.
  EXPECT_FALSE(empty.dos);
}

TEST(ArtFiles, FindAndReadFiles) {
  test_mac::TempDir dir;
  test_mac::write_file(dir / "title.bin", test_mac::bytes_of("title"));
  fs::create_directories(dir / "sub" / "TITLE.BIN");
  test_mac::write_file(dir / "empty.bin", Bytes{});
  fs::create_symlink(dir / "title.bin", dir / "sub" / "Linked.Bin");
  struct Case {
    fs::path folder;
    std::string name;
    fs::path found;
  };
  // The result keeps the spelling on disk, not the one asked for. The whole name must match, so
  // "TITLE.BI" finds nothing beside title.bin.
  const Case cases[] = {
      {dir.path(), "TITLE.BIN", dir / "title.bin"},
      {dir / "sub", "TITLE.BIN", {}},               // a folder of that name
      {dir / "sub", "LINKED.BIN", dir / "sub" / "Linked.Bin"},  // links are followed
      {dir / "title.bin", "title.bin", {}},         // not a folder
      {dir / "missing", "title.bin", {}},
      {{}, "title.bin", {}},
      {dir.path(), "TITLE.BI", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_ci(c.folder, c.name), c.found) << c.folder << " " << c.name;

  EXPECT_EQ(read_file(dir / "title.bin"), test_mac::bytes_of("title"));
  // An empty file, a missing one, an empty path and a folder all give the same empty result, so a
  // caller can't tell them apart.
  EXPECT_TRUE(read_file(dir / "empty.bin").empty());
  EXPECT_TRUE(read_file(dir / "missing").empty());
  EXPECT_TRUE(read_file({}).empty());
  EXPECT_TRUE(read_file(dir / "sub").empty());
  {
    // The inner block closes the stream, so the file exists and is no longer open when it is
    // resized.
    std::ofstream big(dir / "big.bin", std::ios::binary);
  }
  // One byte over the limit: such a file is refused whole, not cut to size.
  fs::resize_file(dir / "big.bin", kMaxArtFileBytes + 1);  // sparse: no disk used
  EXPECT_TRUE(read_file(dir / "big.bin").empty());
  // What is no file reads as nothing, at once.
  for (const testing::Hostile kind : testing::kHostileKinds) {
    SCOPED_TRACE(testing::hostile_name(kind));
    testing::make_hostile(dir / "hostile.pic", kind, kMaxArtFileBytes + 1);
    // Read in a child process, so that a read that blocks or never ends fails this test and
    // doesn't hang the whole run. The size comes back as text, and no value means that the child
    // didn't finish properly.
    const std::optional<std::string> said =
        testing::in_child([&] { return std::to_string(read_file(dir / "hostile.pic").size()); });
    ASSERT_TRUE(said) << "blocked, or read without end";
    EXPECT_EQ(*said, "0");
  }
}

}  // namespace
}  // namespace zolta::graphics
