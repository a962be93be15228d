// HFS disk images made by hfsutils, wrapped in DiskCopy 4.2 headers and
// partition maps, and damaged byte by byte.
#include <gtest/gtest.h>

#include "assets/hfs.h"
#include "mac_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// Checks the HFS reader against images that hfsutils writes, so the expected results don't come
// from the code under test. One sample image is built on first use and shared; tests copy it
// before damaging or wrapping it. The damage tests walk the volume header and catalog by hand to
// find the bytes to overwrite, then expect either an exact error or a mount that carries a
// warning. Fragmented and blank volumes get images of their own, and two tests fill in an
// HfsVolume directly to reach lookup and extent limits.
const Bytes kData = bytes_of("the data fork of the game's data file");
// The length is no multiple of 512, so the fork ends inside a block and a reader that returns
// whole blocks fails the comparison.
const Bytes kRsrc = [] {
  Bytes b(3000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}();

// A volume "Test" with folders, a file with both forks, an empty file and a
// name holding a slash.
Bytes make_sample_image(const TempDir& dir) {
  const fs::path image = dir / "sample.img";
  {
    // Leaving this scope runs humount in the HfsImage destructor, so the image file is complete
    // before it is read back below.
    HfsImage hfs(image, "Test");
    hfs.mkdir(":Game");
    hfs.mkdir(":Game:Sub");
    hfs.put_bytes(make_macbinary2("ZOLTA!.Data", code("DATA"), code("ZOLT"), kData, kRsrc), ":Game:ZOLTA!.Data",
                  "-m");
    hfs.put_bytes({}, ":Game:Sub:Empty");
    // HFS separates folders with colons, so a slash is an ordinary character in a name. The reader
    // has to map it, because its own paths are split at slashes.
    hfs.put_bytes(bytes_of("slash"), ":A/B");
    hfs.put_bytes(bytes_of("read me"), ":Read Me");
  }
  return read_file(image);
}

// Function-local statics run the external tools once, on the first call. The directory is declared
// first because building the image needs it. The result is shared by the tests, so take a copy
// before changing any byte.
const Bytes& sample() {
  static TempDir dir;
  static const Bytes image = make_sample_image(dir);
  return image;
}

std::optional<HfsVolume> open_bytes(const Bytes& image, std::string* error) {
  return HfsVolume::open(ByteSource::from_memory(image), error);
}

// Keeps the order of the entries, so comparing the result checks the listing order as well as the
// names.
std::vector<std::string> paths_of(const HfsVolume& volume) {
  std::vector<std::string> paths;
  for (const auto& e : volume.entries) paths.push_back(e.path);
  return paths;
}

// Where things lie in an hfsutils image, found the way a test can trust: by
// walking the catalog by hand.
struct Layout {
  size_t catalog = 0;  // byte offset of the catalog file
  size_t extents = 0;
  size_t node_size = 0;
  size_t first_leaf = 0;  // byte offset of the first catalog leaf node
};

Layout layout_of(const Bytes& image) {
  Layout l;
  // Offsets count from the volume header at byte 1024: 20 is the allocation block size, 28 the
  // start of the allocation area in 512-byte sectors, and 134 and 150 the first block of the
  // extents and catalog files. Only the first extent is used, so the nodes visited must lie within
  // it.
  const size_t block_size = get32(image, 1024 + 20);
  const size_t alloc_start = size_t{get16(image, 1024 + 28)} * 512;
  l.extents = alloc_start + get16(image, 1024 + 134) * block_size;
  l.catalog = alloc_start + get16(image, 1024 + 150) * block_size;
  // Both B-tree fields sit in the header node, after its 14-byte descriptor: the node size at 32
  // and the number of the first leaf at 24. Node numbers count from the start of the catalog file.
  l.node_size = get16(image, l.catalog + 32);
  l.first_leaf = l.catalog + get32(image, l.catalog + 24) * l.node_size;
  return l;
}

// Byte offset of the catalog leaf record of name, following the leaf chain.
size_t record_of(const Bytes& image, std::string_view name) {
  const Layout l = layout_of(image);
  for (size_t node = get32(image, l.catalog + 24); node != 0;) {
    const size_t at = l.catalog + node * l.node_size;
    for (size_t j = 0; j < get16(image, at + 10); ++j) {
      // Record offsets are 16-bit words stored backwards from the end of the node. In a 512-byte
      // node, record 0 has its offset at byte 510 and record 1 at 508.
      const size_t rec = at + get16(image, at + l.node_size - 2 * (j + 1));
      // A catalog key holds its length at 0, the parent folder's ID at 2, the name length at 6 and
      // the name at 7. The parent isn't compared, so the first record with this name wins and
      // callers need a name that is unique in the image.
      const std::string_view rec_name(reinterpret_cast<const char*>(&image[rec + 7]), image[rec + 6]);
      if (rec_name == name) return rec;
    }
    // A node begins with the number of the next leaf; 0 ends the chain.
    node = get32(image, at);
  }
  throw std::runtime_error("no catalog record");
}

// The length byte doesn't count itself, and record data starts at an even offset. A key length of
// 17 gives (17 + 2) & ~1 = 18, and 16 also gives 18, there with one pad byte.
size_t record_data(const Bytes& image, size_t rec) { return rec + ((image[rec] + 2u) & ~1u); }

TEST(MacHfs, BareImageListsFoldersAndReadsForks) {
  std::string error;
  const auto location = locate_hfs(*ByteSource::from_memory(sample()), &error);
  ASSERT_TRUE(location);
  EXPECT_EQ(location->offset, 0u);
  EXPECT_EQ(location->length, sample().size());
  EXPECT_EQ(location->layout, "bare volume");

  const auto volume = open_bytes(sample(), &error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(volume->name, "Test");
  // Folders come before their contents, and the slash of "A/B" shows as a colon, which no HFS name
  // can contain, so the mapping is unambiguous.
  EXPECT_EQ(paths_of(*volume), (std::vector<std::string>{"A:B", "Game", "Game/Sub", "Game/Sub/Empty",
                                                         "Game/ZOLTA!.Data", "Read Me"}));
  EXPECT_TRUE(volume->warnings.empty());

  const HfsEntry* data = volume->find("game/zolta!.DATA");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->path, "Game/ZOLTA!.Data");
  EXPECT_EQ(data->name, "ZOLTA!.Data");
  EXPECT_FALSE(data->folder);
  EXPECT_EQ(data->type, code("DATA"));
  EXPECT_EQ(data->creator, code("ZOLT"));
  EXPECT_EQ(data->data_size, kData.size());
  EXPECT_EQ(data->rsrc_size, kRsrc.size());
  // The root folder of an HFS volume has ID 2. It is the parent of top-level items but is not
  // listed itself.
  EXPECT_EQ(volume->find("Game")->parent, 2u);
  EXPECT_TRUE(volume->find("GAME/SUB")->folder);
  EXPECT_EQ(volume->find("A:B")->name, "A:B");
  EXPECT_EQ(volume->find("Game/ZOLTA!.Data "), nullptr);

  Bytes out;
  ASSERT_TRUE(volume->read_fork(*data, false, out, &error)) << error;
  EXPECT_EQ(out, kData);
  ASSERT_TRUE(volume->read_fork(*data, true, out, &error)) << error;
  EXPECT_EQ(out, kRsrc);
  // Old contents show that reading an empty fork clears the output and doesn't just succeed
  // without touching it.
  out = {1, 2};
  EXPECT_TRUE(volume->read_fork(*volume->find("Game/Sub/Empty"), false, out, &error));
  EXPECT_TRUE(out.empty());

  EXPECT_FALSE(volume->read_fork(*volume->find("Game"), false, out, &error));
  EXPECT_EQ(error, "not a file of this volume");
  // An entry is recognised by its place in the volume's entries, not by its fields, so an equal
  // copy is refused. Callers must pass a reference into the volume.
  const HfsEntry copy = *data;
  error.clear();
  EXPECT_FALSE(volume->read_fork(copy, false, out, &error));
  EXPECT_EQ(error, "not a file of this volume");
  EXPECT_TRUE(out.empty());
}

TEST(MacHfs, FindFoldsOnlyAsciiLetters) {
  HfsVolume volume;
  volume.entries.resize(2);
  // The two paths differ only in ASCII case, so a folded lookup matches both and the first must
  // win. C3 A9 and C3 89 are the UTF-8 forms of small and capital e acute, which must stay
  // distinct.
  volume.entries[0].path = "Caf\xC3\xA9/Menu";
  volume.entries[1].path = "caf\xC3\xA9/menu";
  EXPECT_EQ(volume.find("CAF\xC3\xA9/MENU"), &volume.entries[0]);
  EXPECT_EQ(volume.find("CAF\xC3\x89/MENU"), nullptr);
}

TEST(MacHfs, WrappedImagesAreFound) {
  const Bytes& disk = sample();
  const Bytes empty_part;
  struct Case {
    const char* what;
    Bytes image;
    uint64_t offset;
    const char* layout;
  };
  // Expected offsets follow from the builder. With three entries, the descriptor and map take 4 *
  // 512 bytes and the two empty partitions 16 blocks each, giving 18432. With 2048-byte blocks,
  // the 1536 bytes of descriptor and map round up to one block, and 16 blocks follow, giving
  // 34816.
  const std::vector<Case> cases = {
      {"DiskCopy 4.2", wrap_diskcopy(disk), 84, "DiskCopy 4.2"},
      {"partition in 512-byte blocks",
       make_partitioned({{"Apple_partition_map"}, {"Apple_Driver43"}, {"Apple_HFS", &disk}}, 512), 512 * 4 + 32 * 512,
       "Apple partition map"},
      {"partition in 2048-byte blocks", make_partitioned({{"Apple_Free"}, {"Apple_HFS", &disk}}, 2048),
       2048 + 16 * 2048, "Apple partition map"},
      {"type in capitals", make_partitioned({{"APPLE_HFS", &disk}}, 512), 1024, "Apple partition map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto location = locate_hfs(*ByteSource::from_memory(c.image), nullptr);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->offset, c.offset);
    EXPECT_EQ(location->layout, c.layout);
    std::string error;
    const auto volume = open_bytes(c.image, &error);
    ASSERT_TRUE(volume) << error;
    EXPECT_EQ(volume->layout, c.layout);
    EXPECT_EQ(paths_of(*volume).size(), 6u);
    Bytes out;
    // Reading a fork shows that the volume's offset is also applied to file data, not just to the
    // headers and catalog.
    ASSERT_TRUE(volume->read_fork(*volume->find("Game/ZOLTA!.Data"), true, out, &error));
    EXPECT_EQ(out, kRsrc);
  }
}

TEST(MacHfs, PartitionMapLimits) {
  const Bytes& disk = sample();
  // The preset text proves that a search which finds nothing clears the error instead of leaving
  // it alone.
  std::string error = "unchanged";
  // A tenth character makes another type.
  EXPECT_FALSE(locate_hfs(*ByteSource::from_memory(make_partitioned({{"Apple_HFSX", &disk}}, 512)), &error));
  EXPECT_EQ(error, "");

  // The first entry claims 1000 entries: the volume in entry 200 is found, the
  // one in entry 300 lies past the 256 entries read.
  auto map_with_volume_at = [&disk](size_t index) {
    // Map entries are numbered from 1, so index free partitions put the volume in entry index + 1.
    // Each is one block long to keep the image small.
    std::vector<Partition> parts(index, Partition{"Apple_Free", nullptr, 1});
    parts.push_back({"Apple_HFS", &disk});
    return make_partitioned(parts, 512, 1000);
  };
  EXPECT_TRUE(locate_hfs(*ByteSource::from_memory(map_with_volume_at(199)), nullptr));
  EXPECT_FALSE(locate_hfs(*ByteSource::from_memory(map_with_volume_at(299)), nullptr));
}

TEST(MacHfs, HfsPlusIsRefusedAndNothingIsNoVolume) {
  Bytes plus = sample();
  put16(plus, 1024, 0x482B);
  Bytes hfsx = sample();
  put16(hfsx, 1024, 0x4858);
  Bytes wrapper = sample();
  // Here the outer header remains plain HFS and only its embedded-volume signature says "H+". That
  // is how a wrapper around an HFS+ volume looks, and it must be refused as well.
  put16(wrapper, 1024 + 124, 0x482B);
  const Bytes partitioned_plus = make_partitioned({{"Apple_HFS", &plus}}, 512);
  for (const Bytes* image : std::vector<const Bytes*>{&plus, &hfsx, &wrapper, &partitioned_plus}) {
    std::string error;
    EXPECT_FALSE(locate_hfs(*ByteSource::from_memory(*image), &error));
    EXPECT_EQ(error, "HFS+ volume (not supported; copy the files out with a Mac tool)");
    EXPECT_FALSE(open_bytes(*image, &error));
    EXPECT_EQ(error, "HFS+ volume (not supported; copy the files out with a Mac tool)");
  }
  std::string error = "unchanged";
  // locate_hfs leaves the error empty when there is no volume, and sets it only for one it
  // recognises but can't read. HfsVolume::open turns the empty case into a message.
  EXPECT_FALSE(locate_hfs(*ByteSource::from_memory(Bytes(4096, 0)), &error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(open_bytes(Bytes(4096, 0), &error));
  EXPECT_EQ(error, "no HFS volume found");
  EXPECT_FALSE(HfsVolume::open(nullptr, &error));
  EXPECT_EQ(error, "no image");
}

TEST(MacHfs, DamageThatStopsTheMount) {
  const Layout l = layout_of(sample());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* error;
  };
  // The sizes are chosen to reach successive checks. 0x4000001 is one byte over 64 MiB and hits
  // the B-tree limit; 0x3FFFFFF passes that but exceeds the volume; 64 * 512 fits the volume but
  // needs more blocks than the catalog's own extents supply. The image cut at 1100 bytes keeps
  // just 76 bytes of the volume header.
  const std::vector<Case> cases = {
      {"catalog header kind", [&](Bytes& b) { b[l.catalog + 8] = 0; }, "catalog B-tree has no header node"},
      {"extents header kind", [&](Bytes& b) { b[l.extents + 8] = 0xFF; }, "extents B-tree has no header node"},
      {"catalog node size", [&](Bytes& b) { put16(b, l.catalog + 32, 1000); }, "catalog B-tree has a bad node size"},
      {"catalog node size past the file", [&](Bytes& b) { put16(b, l.catalog + 32, 32768); },
       "catalog B-tree has a bad node size"},
      {"catalog size", [](Bytes& b) { put32(b, 1024 + 146, 0x4000001); }, "B-tree file too large"},
      {"catalog beyond the blocks", [](Bytes& b) { put16(b, 1024 + 150, 0xFFF0); }, "fork lies outside the volume"},
      {"catalog larger than the volume", [](Bytes& b) { put32(b, 1024 + 146, 0x3FFFFFF); }, "fork too large"},
      {"catalog needs more extents", [](Bytes& b) { put32(b, 1024 + 146, 64 * 512); }, "fork's extents are missing"},
      {"truncated image", [&](Bytes& b) { b.resize(l.catalog + 100); }, "image is truncated"},
      {"truncated header", [](Bytes& b) { b.resize(1100); }, "no HFS volume found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so damage doesn't add up.
    Bytes image = sample();
    c.damage(image);
    std::string error;
    EXPECT_FALSE(open_bytes(image, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(MacHfs, DamageThatTheMountSurvives) {
  const Bytes& image = sample();
  const Layout l = layout_of(image);
  const size_t empty = record_of(image, "Empty");
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* warning;
    const char* still_found;
  };
  // The loop case links the first leaf to itself, so its records are read once and "Game"
  // survives. A count of 300 would need 600 bytes of offsets in a 512-byte node. Offset 3 points
  // into the node's 14-byte descriptor and costs only that record. With parent 999 the file has no
  // folder to hang from and appears at the top level.
  const std::vector<Case> cases = {
      {"leaf chain loops", [&](Bytes& b) { put32(b, l.first_leaf, get32(b, l.catalog + 24)); },
       "catalog B-tree: broken leaf chain", "Game"},
      {"leaf link past the tree", [&](Bytes& b) { put32(b, l.first_leaf, 5000); }, "catalog B-tree: broken leaf chain",
       "Game"},
      {"no first leaf", [&](Bytes& b) { put32(b, l.catalog + 24, 0); }, nullptr, nullptr},
      {"leaf chain reaches an index node", [&](Bytes& b) { b[l.first_leaf + 8] = 0; },
       "catalog B-tree: leaf chain reaches a non-leaf node", nullptr},
      {"record count", [&](Bytes& b) { put16(b, l.first_leaf + 10, 300); }, "catalog B-tree: bad record count",
       nullptr},
      {"record offset", [&](Bytes& b) { put16(b, l.first_leaf + l.node_size - 2, 3); },
       "catalog B-tree: bad record offset", "Game/Sub"},
      {"parent missing", [&](Bytes& b) { put32(b, empty + 2, 999); }, "catalog: 'Empty' has no parent folder",
       "Empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = image;
    c.damage(damaged);
    std::string error;
    const auto volume = open_bytes(damaged, &error);
    ASSERT_TRUE(volume) << error;
    if (c.warning) {
      EXPECT_NE(std::find(volume->warnings.begin(), volume->warnings.end(), c.warning), volume->warnings.end());
    } else {
      // Without a first leaf the catalog reads as empty rather than broken, so this must be the
      // sole warning.
      EXPECT_EQ(volume->warnings, std::vector<std::string>{"the volume is empty"});
    }
    if (c.still_found) {
      EXPECT_NE(volume->find(c.still_found), nullptr);
    }
  }
}

TEST(MacHfs, ForkReadErrors) {
  const Bytes& image = sample();
  const size_t rec = record_data(image, record_of(image, "ZOLTA!.Data"));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* error;
  };
  // Offsets are relative to the record data: 26 and 36 are the logical sizes of the data and
  // resource forks, 86 and 88 the start and count of the first resource extent. Blocks 1590 to
  // 1599 run past the end because the 1600 sectors of the image also hold headers and the bitmap.
  const std::vector<Case> cases = {
      {"data fork longer than its extents", [&](Bytes& b) { put32(b, rec + 26, 5000); }, "fork's extents are missing"},
      {"resource extent outside", [&](Bytes& b) { put16(b, rec + 86, 1590); put16(b, rec + 88, 10); },
       "fork lies outside the volume"},
      {"fork larger than the volume", [&](Bytes& b) { put32(b, rec + 36, 0x1FFFFFFF); }, "fork too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = image;
    c.damage(damaged);
    std::string error;
    const auto volume = open_bytes(damaged, &error);
    ASSERT_TRUE(volume) << error;
    Bytes out{1};
    const HfsEntry* entry = volume->find("Game/ZOLTA!.Data");
    // A case damages one fork only. The data fork is read first and, if it succeeds, the resource
    // fork, so the error checked below belongs to whichever read failed.
    EXPECT_FALSE(volume->read_fork(*entry, false, out, &error) && volume->read_fork(*entry, true, out, &error));
    EXPECT_EQ(error, c.error);
    // A failed read must not hand back old or partial bytes.
    EXPECT_TRUE(out.empty());
  }
  // The image ends inside the resource fork.
  const auto whole = open_bytes(image, nullptr);
  const HfsEntry* entry = whole->find("Game/ZOLTA!.Data");
  // The forks array runs parallel to entries, so the entry's index finds its extents. Block
  // numbers count from alloc_start.
  const uint64_t rsrc_at = whole->alloc_start + uint64_t{whole->forks[entry - whole->entries.data()].rsrc[0].start} *
                                                    whole->block_size;
  Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(rsrc_at + 100));
  auto volume = open_bytes(cut, nullptr);
  // The mount still succeeds because the catalog lies before the cut; only reading the fork
  // reaches the missing bytes.
  ASSERT_TRUE(volume);
  Bytes out;
  std::string error;
  EXPECT_FALSE(volume->read_fork(*volume->find("Game/ZOLTA!.Data"), true, out, &error));
  EXPECT_EQ(error, "image is truncated");
}

TEST(MacHfs, FragmentedForkUsesTheExtentsOverflowFile) {
  TempDir dir;
  const fs::path image = dir / "frag.img";
  Bytes frag(2500);
  // The i / 256 term changes the pattern from one 256-byte stretch to the next, so blocks joined
  // in the wrong order would show.
  for (size_t i = 0; i < frag.size(); ++i) frag[i] = static_cast<uint8_t>(i * 13 + i / 256);
  {
    HfsImage hfs(image, "Frag");
    for (int i = 0; i < 10; ++i) hfs.put_bytes(Bytes(512, static_cast<uint8_t>(i)), ":f" + std::to_string(i));
    // Removing every other one-block file leaves five holes, kept apart by the files that remain.
    for (int i = 0; i < 10; i += 2) hfs.remove(":f" + std::to_string(i));
    // The free block count is read from the image file next, so hfsutils must write its state back
    // first.
    hfs.flush();
    // Fill the free space after the small files, leaving only their holes.
    const uint32_t free_blocks = get16(read_file(image), 1024 + 34);
    // The free count includes the five holes, so leaving 5 blocks leaves just those. The 2500
    // bytes of frag need five 512-byte blocks, one per hole. A catalog record holds three extents,
    // so the other two go to the extents overflow file.
    hfs.put_bytes(Bytes((free_blocks - 5) * 512, 0), ":filler");
    hfs.put_bytes(frag, ":frag");
  }
  std::string error;
  const auto volume = HfsVolume::open(ByteSource::from_file(image), &error);
  ASSERT_TRUE(volume) << error;
  const HfsEntry* entry = volume->find("frag");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(volume->overflow.empty());
  // One block in the third extent confirms that the fork really was split up as planned.
  EXPECT_EQ(volume->forks[static_cast<size_t>(entry - volume->entries.data())].data[2].count, 1);
  Bytes out;
  ASSERT_TRUE(volume->read_fork(*entry, false, out, &error)) << error;
  EXPECT_EQ(out, frag);
}

TEST(MacHfs, EmptyOverflowRecordsEndAfterTheRecordLimit) {
  HfsVolume volume;
  volume.source = ByteSource::from_memory(Bytes(4096, 0));
  volume.block_size = 512;
  volume.block_count = 8;
  // An extents record of zero blocks makes no progress, so the next lookup would use the same key
  // again. Only a limit on the number of records ends the loop.
  volume.overflow[{20, 0, 0}] = {};
  std::vector<uint8_t> out;
  std::string error;
  // With no extents of its own, the fork goes straight to the overflow record. The 100 bytes fit
  // the 8 * 512 byte volume, so the size check doesn't fail first.
  EXPECT_FALSE(volume.read_extents(20, false, 100, {}, out, &error));
  EXPECT_EQ(error, "fork has too many extents");
}

TEST(MacHfs, EmptyVolumeIsWarned) {
  TempDir dir;
  const fs::path image = dir / "empty.img";
  { HfsImage hfs(image, "Blank"); }
  std::string error;
  const auto volume = HfsVolume::open(ByteSource::from_file(image), &error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(volume->name, "Blank");
  // A blank volume still mounts: its root folder isn't an entry, and the lack of files is a
  // warning, not an error.
  EXPECT_TRUE(volume->entries.empty());
  EXPECT_EQ(volume->warnings, std::vector<std::string>{"the volume is empty"});
}

}  // namespace
}  // namespace zolta::assets
