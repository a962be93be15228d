// Object packs as text: the exact form serialize writes, parse's faults with their line
// numbers, and seeded random packs that come back equal.
#include <gtest/gtest.h>

#include <random>

#include "game/models/model_names.h"
#include "game/models/model_pack.h"
#include "models/model_builder.h"

namespace zolta::game {
namespace {

// Checks the pack's text form from both sides. Packs are built in memory or written out as literal
// text, go through ModelPack::serialize and ModelPack::parse, and are compared with exact strings,
// with single fields or with the pack they came from. The fault cases are put together from kHead
// and kFrame, so the line numbers they expect depend on kHead being one line and kFrame seven. The
// random round trips at the end cover combinations that the written-out cases don't.
const std::string kHead = "ZOLTA2026 MODELS 1\n";
// The reference frame and vertices 4-6, as text.
const std::string kFrame = "v 0 0 0\nv -50 0 0\nv 0 0 50\nv 0 50 0\nv 1 2 3\nv 4 5 6\nv 7 8 9\n";

// The in-memory twin of kFrame plus one face: kReference fills vertices 0-3, so the three pushed
// here are 4-6, the ones the face names. Change it together with kFrame, since the expected text
// below uses both.
ModelData triangle() {
  ModelData m;
  m.vertices.assign(kReference.begin(), kReference.end());
  m.vertices.push_back({1, 2, 3});
  m.vertices.push_back({4, 5, 6});
  m.vertices.push_back({7, 8, 9});
  m.faces.push_back({0x2001, 0x0C, 0x00, {{4, 5, 6}}});
  return m;
}

TEST(ModelPackText, SerializeWritesTheFormExactly) {
  ModelPack pack;
  pack.models[3] = triangle();
  // Two octants out of eight get a list, and the text below has just those two "o" lines. Octant 6
  // names face 0 twice, and the repeat is written as it stands.
  pack.models[3].orders[0] = {0};
  pack.models[3].orders[6] = {0, 0};
  ModelData object = triangle();
  // Covers the other shapes of an "f" line: two point lists with "|" between them, then a face
  // without points, which ends after its outline colour with no space behind it.
  object.faces.push_back({0x000C, 0xAB, 0x0F, {{4, 5}, {6, 4, 5}}});
  object.faces.push_back({0x4000, 0x01, 0x02, {}});
  object.vertices[6] = {-32768, 32767, 0};
  pack.objects[0x00A0] = object;
  // The comment lines, the number formats and the order are all part of the form: models before
  // objects, slots in decimal with their name, routines as four upper-case hex digits.
  EXPECT_EQ(pack.serialize(),
            "ZOLTA2026 MODELS 1\n"
            "# Models of ZOLTA! 2026's object editor. Vertices: x east, y down, z north; 0-3 are the model's\n"
            "# reference frame. A face: flags, colour, outline colour (hex), then its polygons' or lines'\n"
            "# vertices, '|' between them. An order: the faces drawn, back to front, seen from one octant.\n"
            "model 3  # Car\n" +
                kFrame +
                "f 2001 0C 00 4 5 6\n"
                "o 0 0\n"
                "o 6 0 0\n"
                "end\n"
                "object 00A0  # the code-drawn object 3009:00A0\n"
                "v 0 0 0\nv -50 0 0\nv 0 0 50\nv 0 50 0\nv 1 2 3\nv 4 5 6\nv -32768 32767 0\n"
                "f 2001 0C 00 4 5 6\n"
                "f 000C AB 0F 4 5 | 6 4 5\n"
                "f 4000 01 02\n"
                "end\n");
  // A coordinate of -32768 is written but refused when read back.
  std::string error;
  EXPECT_FALSE(ModelPack::parse(pack.serialize(), error));
  EXPECT_EQ(error, "line 24: a vertex is three whole numbers (-32767 to 32767)");
}

// Runs a table of faulty texts and compares the whole message. Faults in a line's wording are
// reported with the line number, while a model that breaks a limit is reported by its name.
TEST(ModelPackText, ParseFaults) {
  std::string many_objects = kHead;
  for (int i = 1; i <= 42; ++i) many_objects += "object " + std::to_string(i) + "\n" + kFrame + "end\n";
  // The three zeros are flags, colour and outline. Then come five times "4 5 6" and a last "4 5",
  // 17 points in one polygon and one over the limit.
  const std::string seventeen = kHead + "model 3\n" + kFrame + "f 0 0 0 4 5 6 4 5 6 4 5 6 4 5 6 4 5 6 4 5\nend\n";
  std::string many_faces = kHead + "model 3\n" + kFrame;
  for (int f = 0; f < 258; ++f) many_faces += "f 1 0 0 4\n";
  std::string long_order = kHead + "model 3\n" + kFrame + "f 1 0 0 4\no 5";
  // Repeats face 0, which exists, so the list's length is its only fault. Neither this text nor
  // many_faces has an "end" line, and the limit is reported all the same.
  for (int f = 0; f < 258; ++f) long_order += " 0";
  // Models that each fit the 64 KB model area but not together.
  ModelPack shared;
  // 32768 + 32770 = 65538 bytes, two more than the 65536 of the area, although each model is well
  // below it.
  shared.models[2] = testing::model_of_bytes(32768);
  shared.objects[0x1230] = testing::model_of_bytes(32770);
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty", "", "not a ZOLTA! 2026 models file"},
      {"another first line", "ZOLTA2026 MODEL 1\nmodel 3\n", "not a ZOLTA! 2026 models file"},
      {"two numbers on line 7", kHead + "# a comment\n\n   \t\nmodel 3\nv 0 0 0\nv -50 0\n",
       "line 7: a vertex is three whole numbers (-32767 to 32767)"},
      {"-32768", kHead + "model 3\nv -32768 0 0\n", "line 3: a vertex is three whole numbers (-32767 to 32767)"},
      {"a letter for a number", kHead + "model 3\nv 1 two 3\n", "line 3: a vertex is three whole numbers (-32767 to 32767)"},
      {"slot 59", kHead + "model 59\n", "line 2: a model number from 0 to 58"},
      {"no slot", kHead + "model\n", "line 2: a model number from 0 to 58"},
      {"routine 0", kHead + "object 0\n", "line 2: an object's routine is a hexadecimal address"},
      {"routine 10000", kHead + "object 10000\n", "line 2: an object's routine is a hexadecimal address"},
      {"routine without digits", kHead + "object zz\n", "line 2: an object's routine is a hexadecimal address"},
      {"a 42nd object", many_objects, "line " + std::to_string(2 + 41 * 9) + ": more than 41 objects"},
      {"two face words", kHead + "model 3\nf 2001 0C\n", "line 3: a face starts with its flags, colour and outline"},
      {"a face word not hex", kHead + "model 3\nf 2001 0G xy\n", "line 3: a face's flags and colours are hexadecimal"},
      {"a vertex index x", kHead + "model 3\nf 2001 0C 00 4 x 6\n", "line 3: \"x\" isn't a vertex number"},
      {"a vertex index 65536", kHead + "model 3\nf 2001 0C 00 65536\n", "line 3: \"65536\" isn't a vertex number"},
      {"an octant 8", kHead + "model 3\no 8 1\n", "line 3: an order's octant is 0 to 7"},
      {"a vertex after end", kHead + "model 3\n" + kFrame + "end\nv 1 2 3\n", "line 11: \"v\" outside a model"},
      {"an unknown line", kHead + "model 3\nw 1 2\n", "line 3: unknown line \"w\""},
      {"a vertex index of control bytes",
       kHead + "model 3\nf 2001 0C 00 x\x1b[2J\xEF\xBB\xBF" + std::string(99, '5') + "\n",
       "line 3: \"x?[2J?" + std::string(34, '5') + "...\" isn't a vertex number"},
      {"17 points", seventeen, "Car: face 0 has more than 16 points"},
      {"258 faces", many_faces, "Car: the game takes 257 faces at most"},
      {"an order of 258 faces", long_order + "\n", "Car: a view order lists more than 257 faces"},
      {"models past the area together", shared.serialize(), kAreaFull},
      {"an object without vertices", kHead + "model 3\n" + kFrame + "end\nobject a0\nend\n",
       "object 00A0: it has no vertices"},
      {"a model before an object", kHead + "object 1\nend\nmodel 21\nv 1 1 1\nend\n", "Object 21: it has no vertices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ModelPack::parse(c.text, error).has_value());
    EXPECT_EQ(error, c.error);
  }
  // Exactly the whole area is taken.
  shared.objects[0x1230] = testing::model_of_bytes(32768);
  // Now 32768 + 32768 = 65536, so the limit itself is still allowed.
  std::string error;
  EXPECT_TRUE(ModelPack::parse(shared.serialize(), error)) << error;
}

TEST(ModelPackText, ParseReadsWhatTheLinesSay) {
  std::string error;
  // Only the start of the first line counts.
  std::optional<ModelPack> pack = ModelPack::parse("ZOLTA2026 MODELS 12 and more", error);
  ASSERT_TRUE(pack) << error;
  // The first line alone is a valid pack with nothing in it.
  EXPECT_TRUE(pack->models.empty() && pack->objects.empty());

  // Each odd line here is one the reader accepts, so these are rules that packs may already rely
  // on. A stricter reader would refuse them or read them differently.
  const std::string text = kHead +
                           "model 3\nv 9 9 9\nend\n"           // replaced by the second block
                           "model 3  # Car\n" + kFrame + "v 1 1 1\nv 2 2 2\nv 3 3 3\n" +
                           "f 2001 0c 00 4 5 6 | 7 8 9\n"    // lower-case hex too
                           "f 0x000C FF 1 4 5junk # a comment\n"
                           "o 2 1 0\n"
                           "o 2 0 1 x 0\n"                    // the later list wins, up to the word that isn't a number
                           "o 3 65537\n"
                           "end\n"
                           "object 0x1b3\n" + kFrame + "f 1 2 3 4\nend\n";
  pack = ModelPack::parse(text, error);
  ASSERT_TRUE(pack) << error;
  ASSERT_EQ(pack->models.size(), 1u);
  const ModelData& car = pack->models.at(3);
  // Seven vertices from kFrame and three more. Eleven would mean that the first block of model 3
  // had been merged in instead of replaced.
  EXPECT_EQ(car.vertices.size(), 10u);
  ASSERT_EQ(car.faces.size(), 2u);
  EXPECT_EQ(car.faces[0].flags, 0x2001);
  EXPECT_EQ(car.faces[0].colour, 0x0C);
  EXPECT_EQ(car.faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4, 5, 6}, {7, 8, 9}}));
  EXPECT_EQ(car.faces[1].flags, 0x000C);
  EXPECT_EQ(car.faces[1].colour, 0xFF);
  EXPECT_EQ(car.faces[1].outline, 0x01);
  // "5junk" counts as 5 because it starts with a number, whereas a word like "x" is a fault. The
  // "#" ends the list.
  EXPECT_EQ(car.faces[1].polygons, (std::vector<std::vector<uint16_t>>{{4, 5}}));
  EXPECT_EQ(car.orders[2], (std::vector<uint16_t>{0, 1}));
  // 65537 - 65536 = 1, a face that exists. Vertex numbers are stricter: 65536 is refused there.
  EXPECT_EQ(car.orders[3], (std::vector<uint16_t>{1}));  // the low 16 bits of 65537
  ASSERT_EQ(pack->objects.count(0x01B3), 1u);
  // The words after "f" are flags 1, colour 2 and outline 3, which leaves one polygon with the
  // single point 4.
  EXPECT_EQ(pack->objects.at(0x01B3).faces[0].polygons, (std::vector<std::vector<uint16_t>>{{4}}));
}

// A random pack within the text form's limits whose models pass check_model.
ModelPack random_pack(std::mt19937& rng) {
  // Both ends are included, and low must not be above high, or the distribution's behaviour is
  // undefined.
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  auto random_model = [&]() {
    ModelData m;
    m.vertices.assign(kReference.begin(), kReference.end());
    // At least one vertex beyond the frame, so that faces have a vertex 4 to use, and at most 4 +
    // 124 = 128 in all.
    const int extra = pick(1, 124);
    for (int v = 0; v < extra; ++v) {
      // Starts at -32767 because parse refuses -32768, though it fits the type.
      m.vertices.push_back({static_cast<int16_t>(pick(-32767, 32767)), static_cast<int16_t>(pick(-32767, 32767)),
                            static_cast<int16_t>(pick(-32767, 32767))});
    }
    const int faces = pick(0, 12);
    for (int f = 0; f < faces; ++f) {
      // The flags have to be drawn before the points, since face.line() below decides the smallest
      // number of points from them.
      ModelData::Face face{static_cast<uint16_t>(pick(0, 0xFFFF)), static_cast<uint8_t>(pick(0, 255)),
                           static_cast<uint8_t>(pick(0, 255)), {}};
      const int polygons = pick(1, 3);
      for (int p = 0; p < polygons; ++p) {
        std::vector<uint16_t> points(static_cast<size_t>(pick(face.line() ? 2 : 1, 16)));
        // Points come from vertex 4 upwards, never from the reference frame, and may repeat.
        for (uint16_t& point : points) point = static_cast<uint16_t>(pick(4, static_cast<int>(m.vertices.size()) - 1));
        face.polygons.push_back(points);
      }
      m.faces.push_back(face);
    }
    for (auto& order : m.orders) {
      // Without faces there is no valid index, and pick(0, faces - 1) would get an empty range.
      // Otherwise about one list in four stays empty, to cover octants that have no "o" line.
      if (faces == 0 || pick(0, 3) == 0) continue;
      order.resize(static_cast<size_t>(pick(1, 2 * faces)));
      for (uint16_t& f : order) f = static_cast<uint16_t>(pick(0, faces - 1));
    }
    return m;
  };
  ModelPack pack;
  // A slot drawn twice is overwritten, so the pack can hold fewer than n models.
  for (int n = pick(0, 5); n > 0; --n) pack.models[pick(0, 58)] = random_model();
  // Starts at 1 because routine 0 is refused, and stops at 41 objects, the most that parse takes.
  for (int n = pick(0, 41); n > 0; --n) pack.objects[static_cast<uint16_t>(pick(1, 0xFFFF))] = random_model();
  return pack;
}

TEST(ModelPackText, RandomPacksComeBackEqual) {
  // A fixed seed makes a failing round repeat on the same standard library. Another library's
  // uniform_int_distribution may draw other packs.
  std::mt19937 rng(2026);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const ModelPack pack = random_pack(rng);
    const std::string text = pack.serialize();
    std::string error;
    const std::optional<ModelPack> back = ModelPack::parse(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == pack);
    // CRLF line ends read the same.
    std::string crlf;
    // Both branches are made strings because the conditional needs one common type.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::optional<ModelPack> from_crlf = ModelPack::parse(crlf, error);
    ASSERT_TRUE(from_crlf) << error;
    EXPECT_TRUE(*from_crlf == pack);
  }
}

}  // namespace
}  // namespace zolta::game
