// Resource forks: lookups, duplicates, names and every parse error.
#include <gtest/gtest.h>

#include "assets/resource_fork.h"
#include "mac_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// Builds resource forks in memory, parses them and checks the lookups, then patches single fields
// to see which damage costs a name, a reference or a whole list, and which fails the parse. The
// sample below feeds both the lookup and the parse error tests. They rely on its order, on id 128
// appearing twice among the sounds, and on names that are present, empty and absent.
const std::vector<ResourceSpec> kSample = {
    {code("snd "), 128, "Engine", bytes_of("first 128"), 0x20},
    {code("PICT"), 24592, std::nullopt, bytes_of("picture")},
    {code("snd "), 129, "", bytes_of("unnamed but present")},
    {code("snd "), 128, "Twin", bytes_of("second 128")},
    {code("INST"), -5, "Caf\x8E", Bytes{}},
};

TEST(MacResourceFork, LooksUpByTypeIdAndName) {
  ResourceFork fork;
  std::string error;
  ASSERT_TRUE(fork.parse(make_resource_fork(kSample), &error)) << error;
  EXPECT_EQ(fork.resources.size(), 5u);
  EXPECT_EQ(fork.skipped, 0);
  EXPECT_EQ(fork.types(), (std::vector<uint32_t>{code("snd "), code("PICT"), code("INST")}));
  // Resources come in type-list order, then reference order.
  EXPECT_EQ(fork.resources[2].name, "Twin");
  // The three sounds take slots 0 to 2 although a PICT stands second in the sample, which moves
  // the picture to slot 3.
  EXPECT_EQ(fork.resources[3].type, code("PICT"));

  const Resource* first = fork.find(code("snd "), 128);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "Engine");
  EXPECT_EQ(first->attributes, 0x20);
  EXPECT_EQ(Bytes(fork.data(*first).begin(), fork.data(*first).end()), bytes_of("first 128"));
  const auto all = fork.of_type(code("snd "));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->name, "Twin");
  // The length tells the duplicates apart: "first 128" has 9 bytes and "second 128" has 10, so the
  // earlier resource wins.
  EXPECT_EQ(fork.get(code("snd "), 128).size(), 9u);
  EXPECT_TRUE(fork.get(code("snd "), 130).empty());
  EXPECT_EQ(fork.find(code("PICT"), 24592)->name, std::nullopt);
  EXPECT_EQ(fork.find(code("INST"), -5)->name, "Caf\xC3\xA9");
  // An empty result also stands for a missing id, as with 130 above; only find tells the two
  // apart.
  EXPECT_TRUE(fork.get(code("INST"), -5).empty());

  // Name lookup ignores case for ASCII letters only: the accented pair below differs just in case
  // and does not match. An empty name finds the resource whose name is empty, not one without a
  // name.
  EXPECT_EQ(fork.find(code("snd "), std::string_view("eNGINE")), first);
  EXPECT_EQ(fork.find(code("snd "), std::string_view("")), fork.find(code("snd "), 129));
  EXPECT_EQ(fork.find(code("PICT"), std::string_view("")), nullptr);
  EXPECT_EQ(fork.find(code("INST"), std::string_view("CAF\xC3\x89")), nullptr);

  // A resource whose range starts at the end of the fork must give no bytes rather than a view
  // past them.
  Resource outside = *first;
  outside.offset = static_cast<uint32_t>(fork.bytes.size());
  EXPECT_TRUE(fork.data(outside).empty());
}

TEST(MacResourceFork, DamagedReferencesAreSkipped) {
  Bytes bytes = make_resource_fork({{code("snd "), 1, "a", bytes_of("aaaa")}, {code("snd "), 2, "b", bytes_of("bb")}});
  // The first resource's data entry claims more than the data holds.
  put32(bytes, 256, 1000);
  // The second resource's name offset points past the map.
  const size_t map = get32(bytes, 4);
  // The type list starts at the offset stored at map + 24. Its first entry follows a two-byte
  // count and holds a four-byte type and a two-byte count, so the reference list offset sits 8
  // bytes in.
  const size_t refs = map + get16(bytes, map + 24) + get16(bytes, map + get16(bytes, map + 24) + 8);
  // References are 12 bytes each and the name offset follows the two-byte id. A bad name costs
  // only the name, so this resource survives.
  put16(bytes, refs + 12 + 2, 0x7000);
  ResourceFork fork;
  ASSERT_TRUE(fork.parse(bytes, nullptr));
  EXPECT_EQ(fork.skipped, 1);
  ASSERT_EQ(fork.resources.size(), 1u);
  EXPECT_EQ(fork.resources[0].id, 2);
  EXPECT_EQ(fork.resources[0].name, std::nullopt);

  // A reference list that runs past the map drops all of its references.
  Bytes lost = make_resource_fork({{code("snd "), 1, std::nullopt, bytes_of("x")}});
  const size_t lost_map = get32(lost, 4);
  put16(lost, lost_map + 28 + 2 + 4, 99);  // claims 100 references
  ASSERT_TRUE(fork.parse(lost, nullptr));
  EXPECT_EQ(fork.skipped, 100);
  EXPECT_TRUE(fork.resources.empty());

  Bytes none = make_resource_fork({{code("snd "), 1, std::nullopt, bytes_of("x")}});
  // The field holds the number of types minus one, so 0xFFFF means no types: a valid, empty fork
  // with nothing skipped.
  put16(none, get32(none, 4) + 28, 0xFFFF);
  ASSERT_TRUE(fork.parse(none, nullptr));
  EXPECT_TRUE(fork.resources.empty());
  EXPECT_EQ(fork.skipped, 0);
}

TEST(MacResourceFork, ParseErrors) {
  const Bytes good = make_resource_fork(kSample);
  const size_t map = get32(good, 4);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"empty", [](Bytes& b) { b.clear(); }, "empty resource fork"},
      {"ten bytes", [](Bytes& b) { b.resize(10); }, "resource fork too short"},
      {"map too small", [](Bytes& b) { put32(b, 12, 29); }, "resource map outside the fork"},
      {"map past the end", [](Bytes& b) { put32(b, 4, static_cast<uint32_t>(b.size())); },
       "resource map outside the fork"},
      {"data past the end", [](Bytes& b) { put32(b, 0, static_cast<uint32_t>(b.size() + 1)); },
       "resource data outside the fork"},
      {"type list outside", [&](Bytes& b) { put16(b, map + 24, static_cast<uint32_t>(get32(b, 12))); },
       "resource type list outside the map"},
      {"type list truncated", [&](Bytes& b) { put16(b, map + 28, 200); }, "resource type list truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    c.damage(bytes);
    ResourceFork fork;
    // Parsing a good fork first gives the failing parse something to clear; without it the
    // emptiness checks below would pass on a fresh object.
    ASSERT_TRUE(fork.parse(good, nullptr));
    std::string error;
    EXPECT_FALSE(fork.parse(bytes, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(fork.resources.empty());
    EXPECT_TRUE(fork.bytes.empty());
    EXPECT_EQ(fork.find(code("snd "), 128), nullptr);
  }
}

TEST(MacResourceFork, FourCharacterCodes) {
  EXPECT_EQ(fourcc_string(0x736E6420), "snd ");
  // Bytes are shown through Mac Roman, with zero as a visible symbol. The literal is split because
  // "\x80A" would read as one escape.
  EXPECT_EQ(fourcc_string(0x8A000041), "\xC3\xA4\xE2\x90\x80\xE2\x90\x80" "A");
  EXPECT_EQ(fourcc_from_string("PICT"), 0x50494354u);
  EXPECT_EQ(fourcc_from_string("snd"), std::nullopt);
  EXPECT_EQ(fourcc_from_string("snd  "), std::nullopt);
  EXPECT_EQ(fourcc_from_string("\xFF\x00\x01\x02"), std::nullopt);  // a C string of one byte
  EXPECT_EQ(fourcc_from_string(std::string_view("\xFF\x00\x01\x02", 4)), 0xFF000102u);
  EXPECT_EQ(fourcc("INST"), 0x494E5354u);
}

}  // namespace
}  // namespace zolta::assets
