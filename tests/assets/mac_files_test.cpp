// The Macintosh file collection: folders as real tools leave them (hexbin fork
// files, zip archives with __MACOSX, MacBinary and BinHex from hfsutils and
// macutils, HFS images), pairing rules, lookups, limits and notes.
#include <gtest/gtest.h>
#include <fstream>
#include <unistd.h>

#include "assets/mac_files.h"
#include "mac_fixtures.h"
#include "support/process.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// Plain text that matches no container, image or archive, so a file holding it is listed as it is.
const Bytes kData = bytes_of("data fork bytes");
// A well-formed fork with one INST resource: it has to parse, because the tests also ask for its
// resources and expect .rsrc files to be taken as raw forks.
const Bytes kRsrc = make_resource_fork({{code("INST"), 1, "horn", Bytes(20, 0x80)}});

// Keeps the order of the collection, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> paths(const MacFiles& files) {
  std::vector<std::string> out;
  for (const auto& f : files.files) out.push_back(f.path);
  return out;
}

// Finds the one entry with this exact path. A second one fails the test but lets it go on; none at
// all throws, as there is nothing to refer to. The reference points into `files`, which must
// outlive it.
const MacFile& only(const MacFiles& files, std::string_view path) {
  const MacFile* found = nullptr;
  for (const auto& f : files.files) {
    if (f.path == path) {
      EXPECT_EQ(found, nullptr) << "twice: " << path;
      found = &f;
    }
  }
  if (!found) throw std::runtime_error("missing " + std::string(path));
  return *found;
}

// hfsutils exports a file of an image as MacBinary II or BinHex.
Bytes hfsutils_export(std::string_view mac_name, const std::string& mode) {
  TempDir dir;
  HfsImage hfs(dir / "x.img", "X");
  // The same name goes into the header and the path, so the exported container carries `mac_name`
  // as its stored name.
  hfs.put_bytes(make_macbinary2(mac_name, code("DATA"), code("ZOLT"), kData, kRsrc), ":" + std::string(mac_name), "-m");
  return hfs.get(":" + std::string(mac_name), mode);
}

// A small volume "Vol" with Game/ZOLTA!.Data and Read Me.
Bytes small_volume() {
  TempDir dir;
  {
    // The block ends the image object before its bytes are read back below.
    HfsImage hfs(dir / "v.img", "Vol");
    hfs.mkdir(":Game");
    hfs.put_bytes(make_macbinary2("ZOLTA!.Data", code("DATA"), code("ZOLT"), kData, kRsrc), ":Game:ZOLTA!.Data",
                  "-m");
    hfs.put_bytes(bytes_of("text"), ":Read Me");
  }
  return read_file(dir / "v.img");
}

TEST(MacFiles, AppleDoubleHeaderGivesTypeAndResourceFork) {
  TempDir dir;
  write_file(dir / "ZOLTA!.Data", kData);
  write_file(dir / "._ZOLTA!.Data", make_apple_double(code("DATA"), code("ZOLT"), kRsrc));
  // Finder leftovers, this one and the icon file below, are neither listed nor noted.
  write_file(dir / ".DS_Store", Bytes(10, 0));
  write_file(dir / "Icon\r", Bytes{});
  const MacFiles files = MacFiles::open(dir.path());
  ASSERT_EQ(paths(files), std::vector<std::string>{"ZOLTA!.Data"});
  const MacFile& file = files.files[0];
  EXPECT_EQ(file.name, "ZOLTA!.Data");
  EXPECT_EQ(file.type, code("DATA"));
  EXPECT_EQ(file.creator, code("ZOLT"));
  EXPECT_EQ(file.origin, "AppleDouble");
  EXPECT_EQ(file.data_size, kData.size());
  EXPECT_EQ(file.rsrc_size, kRsrc.size());
  EXPECT_EQ(files.data_fork(file), kData);
  EXPECT_EQ(files.resource_fork(file), kRsrc);
  // The fork records run parallel to the files, each a pair of the data fork and the resource
  // fork.
  EXPECT_EQ(files.forks[0].second.resource, true);
  EXPECT_TRUE(files.notes.empty());
  ASSERT_TRUE(files.resources(file));
  EXPECT_EQ(files.resources(file)->resources.size(), 1u);

  // A copy has equal fields but is no element of the collection. Forks are looked up by the entry
  // itself, so the copy gets nothing.
  const MacFile stranger = file;
  EXPECT_TRUE(files.data_fork(stranger).empty());
  EXPECT_FALSE(files.resources(stranger));
}

TEST(MacFiles, ForkFilesFromHexbin) {
  TempDir dir;
  // macutils splits a BinHex file from hfsutils into Game.info, Game.data and Game.rsrc.
  write_file(dir / "Game.hqx", hfsutils_export("Game", "-b"));
  // The -3 option writes the forks and the info as three separate files.
  ASSERT_EQ(run({"hexbin", "-3", "Game.hqx"}, dir.path(), dir.path()), 0);
  fs::remove(dir / "Game.hqx");
  write_file(dir / "Alone.rsrc", kRsrc);
  // A .data file without a .rsrc partner keeps its suffix and stays a plain file, whereas the lone
  // .rsrc above loses its suffix and gets an empty data fork.
  write_file(dir / "Other.data", kData);

  const MacFiles files = MacFiles::open(dir.path());
  // Game.data and Game.rsrc merge into one entry; Game.info has no part in the pairing and is
  // listed on its own.
  EXPECT_EQ(paths(files), (std::vector<std::string>{"Alone", "Game", "Game.info", "Other.data"}));
  const MacFile& game = only(files, "Game");
  EXPECT_EQ(game.origin, "raw resource fork");
  EXPECT_EQ(files.data_fork(game), kData);
  EXPECT_EQ(files.resource_fork(game), kRsrc);
  const MacFile& alone = only(files, "Alone");
  EXPECT_EQ(alone.origin, "raw resource fork");
  EXPECT_EQ(alone.data_size, 0u);
  EXPECT_EQ(files.resource_fork(alone), kRsrc);
  EXPECT_EQ(only(files, "Other.data").origin, "plain file");
}

TEST(MacFiles, ZipArchiveAndItsMacosxFolder) {
  TempDir work;
  write_file(work / "Sub/Name", kData);
  // In such an archive the header sits in a parallel tree: __MACOSX/Sub/._Name belongs to
  // Sub/Name.
  write_file(work / "__MACOSX/Sub/._Name", make_apple_double(code("DATA"), code("ZOLT"), kRsrc));
  TempDir game;
  // The archive is written to a second folder, so the loose files it was made from don't show up
  // in the scan.
  ASSERT_EQ(run({"zip", "-r", (game / "game.zip").string(), "Sub", "__MACOSX"}, work.path(), work.path()), 0);
  MacFiles files = MacFiles::open(game.path());
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ(files.notes, std::vector<std::string>{"game.zip: zip archive (unzip it first)"});

  ASSERT_EQ(run({"unzip", "-q", "game.zip"}, game.path(), game.path()), 0);
  // Left in place, the archive would add its note again.
  fs::remove(game / "game.zip");
  files = MacFiles::open(game.path());
  ASSERT_EQ(paths(files), std::vector<std::string>{"Sub/Name"});
  EXPECT_EQ(files.files[0].origin, "AppleDouble");
  EXPECT_EQ(files.files[0].type, code("DATA"));
  EXPECT_EQ(files.resource_fork(files.files[0]), kRsrc);
}

TEST(MacFiles, AppleDoubleHeadersTakeTurns) {
  const Bytes percent = make_apple_double(code("PCNT"), 0, kRsrc);
  const Bytes dot_underscore = make_apple_double(code("DOTU"), 0, kRsrc);
  const Bytes netatalk = make_apple_double(code("NETA"), 0, kRsrc);
  const Bytes macosx = make_apple_double(code("MOSX"), 0, kRsrc);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const Bytes*>> headers;
    uint32_t type;
  };
  // Each case pits two neighbours in rank against each other, which together gives the whole
  // order: %, then ._, then .AppleDouble, then __MACOSX. The headers differ in their type, so the
  // type of the file tells which one won.
  const std::vector<Case> cases = {
      {"._ over %", {{"Sub/%Name", &percent}, {"Sub/._Name", &dot_underscore}}, code("DOTU")},
      {".AppleDouble over ._", {{"Sub/._Name", &dot_underscore}, {"Sub/.AppleDouble/Name", &netatalk}}, code("NETA")},
      {"__MACOSX over .AppleDouble", {{"Sub/.AppleDouble/Name", &netatalk}, {"__MACOSX/Sub/._Name", &macosx}},
       code("MOSX")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "Sub/Name", kData);
    for (const auto& [name, bytes] : c.headers) write_file(dir / name, *bytes);
    const MacFiles files = MacFiles::open(dir.path());
    ASSERT_EQ(paths(files), std::vector<std::string>{"Sub/Name"});
    EXPECT_EQ(files.files[0].type, c.type);
  }
  // A "._" file that is not AppleDouble is dropped, not listed.
  TempDir dir;
  write_file(dir / "._Broken", bytes_of("not an AppleDouble header"));
  EXPECT_TRUE(MacFiles::open(dir.path()).files.empty());
}

TEST(MacFiles, ContainersAreListedByTheirStoredNames) {
  TempDir dir;
  // A container is listed in its own folder but under the name stored inside it: Sub/download.bin
  // becomes Sub/ZOLTA!.Data.
  write_file(dir / "Sub/download.bin", hfsutils_export("ZOLTA!.Data", "-m"));
  write_file(dir / "Sub/other.hqx", hfsutils_export("Color ZOLTA!", "-b"));
  write_file(dir / "single", make_apple_file(0x00051600, {{3, bytes_of("Stored")}, {2, kRsrc}}));
  // No name entry here, so the name of the file itself is used.
  write_file(dir / "nameless", make_apple_file(0x00051600, {{1, kData}}));
  const MacFiles files = MacFiles::open(dir.path());
  // The order goes by byte value, which puts capitals before small letters and "nameless" last.
  EXPECT_EQ(paths(files), (std::vector<std::string>{"Stored", "Sub/Color ZOLTA!", "Sub/ZOLTA!.Data", "nameless"}));
  EXPECT_EQ(only(files, "Sub/ZOLTA!.Data").origin, "MacBinary II");
  EXPECT_EQ(only(files, "Sub/ZOLTA!.Data").type, code("DATA"));
  EXPECT_EQ(files.resource_fork(only(files, "Sub/ZOLTA!.Data")), kRsrc);
  EXPECT_EQ(only(files, "Sub/Color ZOLTA!").origin, "BinHex 4.0");
  EXPECT_EQ(files.data_fork(only(files, "Sub/Color ZOLTA!")), kData);
  EXPECT_EQ(only(files, "Stored").origin, "AppleSingle");
  EXPECT_EQ(files.data_fork(only(files, "nameless")), kData);
  EXPECT_TRUE(files.notes.empty());
}

TEST(MacFiles, DiskImagesInsideContainersAreMounted) {
  const Bytes volume = small_volume();
  TempDir dir;
  write_file(dir / "disk.img", volume);
  // The -d option puts the image into the data fork of the BinHex file, and hexbin then turns that
  // into MacBinary.
  ASSERT_EQ(run({"binhex", "-d", "-t", "dImg", "-c", "dCpy", "disk.img"}, dir.path(), dir.path(), dir / "disk.hqx"), 0);
  ASSERT_EQ(run({"hexbin", "disk.hqx"}, dir.path(), dir.path()), 0);  // macutils: disk.img.bin
  fs::remove(dir / "disk.img");
  fs::remove(dir / "disk.hqx");
  write_file(dir / "dc.image", wrap_diskcopy(volume));
  // The image sits in the data fork and the resource fork is empty. The stored name "W" does not
  // appear below: the note and the origin use the name on disk.
  write_file(dir / "Wrapped.hqx", binhex_text(escape_runs(binhex_stream("W", 0, 0, volume, {}))));

  const MacFiles files = MacFiles::open(dir.path());
  // Three images of the same volume with two files each give six entries; equal paths are kept,
  // not merged.
  EXPECT_EQ(paths(files), (std::vector<std::string>{"Vol/Game/ZOLTA!.Data", "Vol/Game/ZOLTA!.Data",
                                                    "Vol/Game/ZOLTA!.Data", "Vol/Read Me", "Vol/Read Me",
                                                    "Vol/Read Me"}));
  EXPECT_EQ(files.volumes.size(), 3u);
  EXPECT_EQ(files.notes, (std::vector<std::string>{
                             "Wrapped.hqx (BinHex 4.0): HFS volume 'Vol' (bare volume), 2 files",
                             "dc.image: HFS volume 'Vol' (DiskCopy 4.2), 2 files",
                             "disk.img.bin (MacBinary): HFS volume 'Vol' (bare volume), 2 files",
                         }));
  // Among equal paths the entries follow the order of the images, the same as in the notes. The
  // origin is what tells them apart.
  std::vector<std::string> origins;
  for (const MacFile* f : files.find_all("Game/ZOLTA!.Data")) {
    origins.push_back(f->origin);
    EXPECT_EQ(f->type, code("DATA"));
    EXPECT_EQ(f->rsrc_size, kRsrc.size());
    EXPECT_EQ(files.data_fork(*f), kData);
    EXPECT_EQ(files.resource_fork(*f), kRsrc);
  }
  EXPECT_EQ(origins, (std::vector<std::string>{"HFS image Wrapped.hqx (BinHex 4.0)", "HFS image dc.image",
                                               "HFS image disk.img.bin (MacBinary)"}));
  // A fork record pointing at an entry that does not exist reads as empty.
  MacFiles::Fork fork = files.forks[0].first;
  // An index far past the end of the records must give no bytes rather than an invalid access.
  fork.entry = 1000;
  EXPECT_TRUE(files.read(fork).empty());
}

TEST(MacFiles, NotesForWhatCannotBeRead) {
  TempDir dir;
  Bytes stuffit = bytes_of("SIT!");
  stuffit.resize(200, 0);
  write_file(dir / "a.sit", stuffit);
  write_file(dir / "b.sit", bytes_of("StuffIt (c)1997"));
  Bytes dmg(4096, 7);
  // A .dmg is known by its trailer, the last 512 bytes, which start with "koly".
  std::copy_n("koly", 4, dmg.end() - 512);
  write_file(dir / "c.dmg", dmg);
  Bytes plus = small_volume();
  // The volume header lies at byte 1024; 0x482B is "H+", the signature of HFS+, written over that
  // of HFS.
  put16(plus, 1024, 0x482B);
  write_file(dir / "d.img", plus);
  Bytes damaged = small_volume();
  // Finds the catalog from the volume header: the first allocation block in sectors of 512 (at
  // 28), plus the catalog's first block (at 150) times the block size (at 20). For instance sector
  // 5, block 3 and a size of 512 would give 2560 + 1536 = 4096.
  const size_t catalog = get16(damaged, 1024 + 28) * 512u + get16(damaged, 1024 + 150) * get32(damaged, 1024 + 20);
  // Byte 8 of a B-tree node is its kind, 1 for a header node; 0 makes the first node an index
  // node, so the catalog can't be opened.
  damaged[catalog + 8] = 0;
  write_file(dir / "e.img", damaged);
  // Marker and colon are both there, so this counts as BinHex and its failure is noted. In h.txt
  // the colon is absent, and the file is listed as plain.
  write_file(dir / "f.hqx", "(This file must be converted with BinHex 4.0)\n:!!!!7!:\n");
  // The contents are ordinary text; the type in the MacBinary header is enough to treat it as
  // StuffIt.
  write_file(dir / "g.bin", make_macbinary2("Archive", code("SIT5"), code("SIT!"), kData, {}));
  write_file(dir / "h.txt", "(This file must be converted with BinHex 4.0) but no colon follows");
  const MacFiles files = MacFiles::open(dir.path());
  EXPECT_EQ(files.notes,
            (std::vector<std::string>{
                "a.sit: StuffIt archive (not supported; expand it first)",
                "b.sit: StuffIt archive (not supported; expand it first)",
                "c.dmg: compressed .dmg (not supported; convert it to a raw image)",
                "d.img: HFS+ volume (not supported; copy the files out with a Mac tool)",
                "e.img: damaged HFS volume (catalog B-tree has no header node)",
                "f.hqx: BinHex: bad character",
                "g.bin: StuffIt archive (not supported; expand it first)",
            }));
  EXPECT_EQ(paths(files), std::vector<std::string>{"h.txt"});
  EXPECT_EQ(files.files[0].origin, "plain file");

  EXPECT_EQ(MacFiles::open(dir / "missing").notes, std::vector<std::string>{(dir / "missing").string() + ": not found"});
}

TEST(MacFiles, UnreadableFileIsNoted) {
  // Permission bits don't stop root, so the file would open and no note would appear.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  write_file(dir / "locked", kData);
  fs::permissions(dir / "locked", fs::perms::none);
  const MacFiles files = MacFiles::open(dir.path());
  EXPECT_EQ(files.notes, std::vector<std::string>{"locked: can't be read (Permission denied)"});
}

TEST(MacFiles, LookupsByNameAndType) {
  TempDir dir;
  write_file(dir / "ZOLTA!.Data", kData);
  // This fork does not join zolta!.data beside it: pairing minds the case, so it becomes an entry
  // of its own, Disk/Game/ZOLTA!.Data, without data. The lookups below ignore case and find both.
  write_file(dir / "Disk/Game/ZOLTA!.Data.rsrc", kRsrc);
  write_file(dir / "Disk/Game/zolta!.data", kData);
  write_file(dir / "Disk/Game/._zolta!.data", make_apple_double(code("DATA"), code("ZOLT"), {}));
  write_file(dir / "Disk/Other", kData);
  write_file(dir / "Disk/._Other", make_apple_double(code("DATA"), code("XXXX"), kRsrc));
  const MacFiles files = MacFiles::open(dir.path());

  std::vector<std::string> found;
  for (const MacFile* f : files.find_all("ZOLTA!.Data")) found.push_back(f->path);
  // The file at the top comes first, although plain sorting would put the Disk paths ahead of it.
  EXPECT_EQ(found, (std::vector<std::string>{"ZOLTA!.Data", "Disk/Game/ZOLTA!.Data", "Disk/Game/zolta!.data"}));
  EXPECT_EQ(files.find_all("//ZOLTA!.Data").size(), 3u);
  // A lookup matches the end of a path, ignoring case, by whole parts: "game/ZOLTA!.DATA" fits,
  // but "A!.Data" is a piece of a name and finds nothing.
  EXPECT_EQ(files.find("game/ZOLTA!.DATA")->path, "Disk/Game/ZOLTA!.Data");
  EXPECT_EQ(files.find("A!.Data"), nullptr);
  EXPECT_TRUE(files.find_all("").empty());
  EXPECT_TRUE(files.find_all("/").empty());

  // Creator 0 accepts any creator and gives the first file of the type; a creator that is given
  // has to match.
  EXPECT_EQ(files.find_type(code("DATA"), 0)->path, "Disk/Game/zolta!.data");
  EXPECT_EQ(files.find_type(code("DATA"), code("XXXX"))->path, "Disk/Other");
  EXPECT_EQ(files.find_type(code("DATA"), code("NONE")), nullptr);

  // The first match has no resource fork; the second one's is used.
  const auto fork = files.resources("ZOLTA!.Data");
  ASSERT_TRUE(fork);
  EXPECT_EQ(fork->bytes, kRsrc);
  EXPECT_FALSE(files.resources("Disk/Game/zolta!.dat"));
  // Asked for one entry, the lookup stays with it; asked for a name, as above, it goes on to the
  // next match that has a fork.
  EXPECT_FALSE(files.resources(*files.find("ZOLTA!.Data")));
}

TEST(MacFiles, EqualPathsKeepTheOrderFound) {
  TempDir dir;
  write_file(dir / "Game", kData);
  // Both files end up with the path "Game". The entry from the container comes first, although the
  // plain file's name sorts ahead of it on disk, and find returns that first one.
  write_file(dir / "Game.bin", make_macbinary2("Game", code("APPL"), 0, {}, kRsrc));
  const MacFiles files = MacFiles::open(dir.path());
  ASSERT_EQ(paths(files), (std::vector<std::string>{"Game", "Game"}));
  EXPECT_EQ(files.find("Game")->origin, "MacBinary II");
  EXPECT_EQ(files.files[1].origin, "plain file");
}

TEST(MacFiles, DepthAndCountLimits) {
  TempDir dir;
  fs::path deep = dir.path();
  // One file in each of nine nested folders: those in d1 to d8 are listed, the ninth is too deep.
  // The dot folder is not entered, so the count is exactly 8.
  for (int level = 1; level <= 9; ++level) {
    deep /= "d" + std::to_string(level);
    write_file(deep / "f", kData);
  }
  write_file(dir / ".hidden/f", kData);
  MacFiles files = MacFiles::open(dir.path());
  ASSERT_EQ(files.files.size(), 8u);
  EXPECT_NE(files.find("d1/d2/d3/d4/d5/d6/d7/d8/f"), nullptr);
  EXPECT_EQ(files.find("d9/f"), nullptr);

  TempDir big;
  fs::create_directories(big / "Big");
  // One file more than the limit of 4096. The streams are temporaries that create an empty file
  // and close it at once.
  for (int i = 0; i < 4097; ++i) std::ofstream(big / "Big" / ("f" + std::to_string(i)));
  files = MacFiles::open(big.path());
  EXPECT_EQ(files.files.size(), 4096u);
  EXPECT_EQ(files.notes, std::vector<std::string>{"Big: too many files, the rest are skipped"});
}


// Large files that start as text are looked through for the BinHex marker a piece at a
// time: one holding no text past its start (sparse, or binary behind a text header) is
// not read whole, while a BinHex file whose marker comes after pages of mail headers is
// still found. A folder of such files is what a player may pick as the game folder.
TEST(MacFiles, LargeFilesThatStartAsTextAreNotReadWhole) {
  TempDir dir;
  constexpr uintmax_t kLarge = 64 * 1024 * 1024 - 1;  // the largest BinHex text taken
  // Together these come to about 512 MB, so reading even one of them whole would break the bound
  // of 8 MB below.
  for (int i = 0; i < 8; ++i) {
    const fs::path file = dir / ("notes" + std::to_string(i) + ".txt");
    write_file(file, std::string("Notes kept beside the game: a line of text longer than the first look at a file.\n"));
    fs::resize_file(file, kLarge);  // a hole: zeros that take no disk
  }
  const std::string headers = [] {
    std::string text;
    while (text.size() < 200000) text += "Received: from a mail server of long ago, a header line\r\n";
    return text;
  }();
  const Bytes stream = escape_runs(binhex_stream("Mailed", code("DATA"), code("ZOLT"), kData, kRsrc));
  write_file(dir / "mailed.hqx", headers + binhex_text(stream));

  // The counter covers everything this process has read so far, so the difference is what opening
  // the folder cost. It is taken before the fork is read further down.
  const uint64_t before = zolta::testing::own_io_count("rchar:");
  const MacFiles files = MacFiles::open(dir.path());
  const uint64_t read = zolta::testing::own_io_count("rchar:") - before;
  EXPECT_LT(read, uint64_t{8} << 20) << "bytes read";
  EXPECT_EQ(only(files, "Mailed").origin, "BinHex 4.0");
  EXPECT_EQ(files.data_fork(only(files, "Mailed")), kData);
  EXPECT_EQ(only(files, "notes0.txt").origin, "plain file");
  // The full size is reported, hole included, even though the contents were not read through.
  EXPECT_EQ(only(files, "notes0.txt").data_size, kLarge);
  EXPECT_EQ(files.files.size(), 9u);
}

TEST(MacFiles, OneFileOpenedDirectly) {
  TempDir dir;
  write_file(dir / "x.bin", make_macbinary2("Inside", 0, 0, kData, kRsrc));
  // Opened by itself, the header loses both prefixes, "._" and "%", and gives an entry "Name"
  // without needing the file it belongs to.
  write_file(dir / "._%Name", make_apple_double(code("DATA"), code("ZOLT"), kRsrc));
  write_file(dir / "Fork.RSRC", kRsrc);
  write_file(dir / "Plain", kData);
  struct Case {
    const char* file;
    const char* path;
    const char* origin;
  };
  for (const Case& c : {Case{"x.bin", "Inside", "MacBinary II"}, Case{"._%Name", "Name", "AppleDouble"},
                        Case{"Fork.RSRC", "Fork", "raw resource fork"}, Case{"Plain", "Plain", "plain file"}}) {
    SCOPED_TRACE(c.file);
    // The other files in the folder play no part: each open gives exactly one entry. The .RSRC
    // suffix is recognised in capitals too.
    const MacFiles files = MacFiles::open(dir / c.file);
    ASSERT_EQ(paths(files), std::vector<std::string>{c.path});
    EXPECT_EQ(files.files[0].origin, c.origin);
  }
  const MacFiles image = MacFiles::open([&] {
    write_file(dir / "vol.img", small_volume());
    return dir / "vol.img";
  }());
  // An image opened directly lists its contents below the volume's name, just as one found in a
  // folder does.
  EXPECT_EQ(paths(image), (std::vector<std::string>{"Vol/Game/ZOLTA!.Data", "Vol/Read Me"}));
}

}  // namespace
}  // namespace zolta::assets
