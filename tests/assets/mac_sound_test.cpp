// 'snd ' and 'INST' resources around PCM made by sox, the table of sound uses,
// the engine's rate and the search for the data file's sounds.
#include <gtest/gtest.h>

#include "assets/mac_sound.h"
#include "mac_fixtures.h"

namespace zolta::assets {
namespace {

using namespace zolta::test_mac;

// Wraps known PCM in 'snd ' and 'INST' resources and checks the decoded samples against values
// computed from the same bytes. Later tests move up a level: a whole fork is decoded with rates
// from the table of uses, then the table and the engine's rate curve are checked, and last a
// folder is searched for the fork with the sounds. The sox helper throws when the tool fails, so
// the tests that use it need sox installed.
constexpr uint32_t kRate11k = 0x2B7745D1;  // 11127.27 Hz in 16.16

// Raw PCM from sox: `format` is the sox output options.
Bytes sox_pcm(const std::vector<std::string>& format, const std::string& synth_seconds) {
  TempDir dir;
  std::vector<std::string> args = {"sox", "-n"};
  args.insert(args.end(), format.begin(), format.end());
  for (const char* a : {"-t", "raw"}) args.push_back(a);
  args.push_back((dir / "out.raw").string());
  for (const char* a : {"synth", ""}) args.push_back(a);
  // Overwrites the last argument pushed, because a list of C strings cannot carry the std::string
  // duration. It has to happen before the next loop appends more.
  args.back() = synth_seconds;
  // One tone for each channel: with two different tones, a stereo average differs from either
  // channel alone.
  for (const char* a : {"sine", "440", "sine", "660"}) args.push_back(a);
  if (run(args, dir.path()) != 0) throw std::runtime_error("sox failed");
  return read_file(dir / "out.raw");
}

// Unsigned 8-bit PCM rests at 128. 0xFF becomes 127 * 256 = 32512 and 0x00 becomes -128 * 256 =
// -32768, so each byte fits int16_t.
int16_t from_unsigned8(uint8_t b) { return static_cast<int16_t>((b - 128) * 256); }

TEST(MacSound, StandardHeaderFromSoxPcm) {
  const Bytes pcm = sox_pcm({"-r", "11127", "-b", "8", "-e", "unsigned-integer", "-c", "1"}, "0.05");
  // The loop below ends at sample 400 and would be dropped if the PCM were shorter; 0.05 s at
  // 11127 Hz gives about 556 samples.
  ASSERT_GT(pcm.size(), 500u);
  std::string error;
  const auto sound = decode_snd(make_snd_standard(pcm, kRate11k, 100, 400, 0), 128, "skid", &error);
  ASSERT_TRUE(sound) << error;
  EXPECT_EQ(sound->type, fourcc("snd "));
  EXPECT_EQ(sound->id, 128);
  EXPECT_EQ(sound->name, "skid");
  EXPECT_EQ(sound->bits, 8u);
  EXPECT_NEAR(sound->rate, 11127.27, 0.01);
  EXPECT_EQ(sound->decoded_rate, sound->rate);
  // The header was built with note 0, which reads as 60; the second sound below shows that a
  // stated 72 is kept.
  EXPECT_EQ(sound->base_note, 60u);
  EXPECT_TRUE(sound->header_valid);
  EXPECT_EQ(sound->loop_start, 100u);
  EXPECT_EQ(sound->loop_end, 400u);
  ASSERT_EQ(sound->samples.size(), pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(sound->samples[i], from_unsigned8(pcm[i])) << i;

  const auto edges = decode_snd(make_snd_standard({0x80, 0xFF, 0x00}, kRate11k, 0, 0, 72), 1, "", nullptr);
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->samples, (std::vector<int16_t>{0, 32512, -32768}));
  EXPECT_EQ(edges->base_note, 72u);
}

TEST(MacSound, ExtendedStereoAveragesTheChannels) {
  const Bytes pcm = sox_pcm({"-r", "22050", "-b", "16", "-e", "signed-integer", "-B", "-c", "2"}, "0.02");
  // A frame is two 16-bit channels, 4 bytes.
  const uint32_t frames = static_cast<uint32_t>(pcm.size() / 4);
  const auto sound = decode_snd(make_snd_extended(pcm, 2, frames, 22050u << 16), 2, "heli", nullptr);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->bits, 16u);
  EXPECT_EQ(sound->rate, 22050.0);
  ASSERT_EQ(sound->samples.size(), frames);
  for (size_t f = 0; f < frames; ++f) {
    const int left = static_cast<int16_t>(get16(pcm, 4 * f));
    const int right = static_cast<int16_t>(get16(pcm, 4 * f + 2));
    // Division rounds toward zero: -1 and -2 average to -1, where an arithmetic shift would give
    // -2. The decoder has to round the same way.
    ASSERT_EQ(sound->samples[f], (left + right) / 2) << f;
  }
  // A stated count beyond the bytes is cut to what is there; 8-bit extended samples.
  const auto cut = decode_snd(make_snd_extended({0x80, 0x90, 0x10}, 1, 1000, 22050u << 16, 8), 3, "", nullptr);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->bits, 8u);
  // As in the standard format, 0x90 is 16 above rest and becomes 0x1000, while 0x10 is 112 below
  // it and becomes -0x7000.
  EXPECT_EQ(cut->samples, (std::vector<int16_t>{0, 0x1000, -0x7000}));
  // Five bytes at 4 per frame hold one whole frame; the byte left over is dropped.
  const auto odd = decode_snd(make_snd_extended({1, 2, 3, 4, 5}, 2, 1000, 22050u << 16), 3, "", nullptr);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->samples.size(), 1u);
}

TEST(MacSound, LoopsAreKeptOnlyWhenTheyFit) {
  const Bytes pcm(200, 0x80);
  // The end is exclusive, so 200 is allowed with 200 samples and 201 is not. A loop of one sample,
  // 100 to 101, is too short, while two samples are enough.
  const struct {
    uint32_t start, end;
    bool kept;
  } cases[] = {{100, 101, false}, {100, 102, true}, {0, 200, true}, {10, 201, false}, {150, 100, false}};
  for (const auto& c : cases) {
    const auto sound = decode_snd(make_snd_standard(pcm, kRate11k, c.start, c.end), 1, "", nullptr);
    ASSERT_TRUE(sound);
    // An end of 0 marks a sound without a loop; a loop that does not fit is dropped without
    // failing the decode.
    EXPECT_EQ(sound->loop_end != 0, c.kept) << c.start << "-" << c.end;
  }
}

TEST(MacSound, SndErrors) {
  const Bytes good = make_snd_standard(Bytes(50, 0x80), kRate11k);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* error;
  };
  // Offsets follow the format 1 layout of the good resource: data format count at 2, command count
  // at 10, first command at 12, its offset at 16 and the sound header at 20, with the encoding
  // byte 20 bytes into it. A standard header takes 22 bytes, so one starting 21 bytes before the
  // end does not fit. An extended header takes 64, so leaving 60 cuts it. Command 0x0051 lacks the
  // high bit that marks its parameter as an offset.
  const std::vector<Case> cases = {
      {"five bytes", [](Bytes& b) { b.resize(5); }, "'snd ' too short"},
      {"format 3", [](Bytes& b) { put16(b, 0, 3); }, "'snd ' of an unknown format"},
      {"format 1 with many data formats", [](Bytes& b) { put16(b, 2, 100); }, "'snd ' truncated"},
      {"no sound command", [](Bytes& b) { put16(b, 12, 0x0051); }, "'snd ' has no sampled sound"},
      {"command outside", [](Bytes& b) { put16(b, 10, 0); }, "'snd ' has no sampled sound"},
      {"offset zero", [](Bytes& b) { put32(b, 16, 0); }, "'snd ' has no sampled sound"},
      {"header past the end", [](Bytes& b) { put32(b, 16, static_cast<uint32_t>(b.size()) - 21); },
       "'snd ' has no sampled sound"},
      {"compressed", [](Bytes& b) { b[20 + 20] = 0xFE; }, "compressed 'snd ' (not supported)"},
      {"sample pointer", [](Bytes& b) { put32(b, 20, 0x1234); }, "'snd ' data not in the resource"},
      {"extended header cut", [](Bytes& b) { b[20 + 20] = 0xFF; b.resize(20 + 60); }, "'snd ' truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    c.damage(bytes);
    std::string error;
    EXPECT_FALSE(decode_snd(bytes, 1, "x", &error));
    EXPECT_EQ(error, c.error);
  }
  // 90 bytes are exactly 5 frames of nine 16-bit channels, so the refusal comes from the channel
  // count and not from missing data.
  Bytes nine_channels = make_snd_extended(Bytes(90, 0), 9, 5, kRate11k);
  std::string error;
  EXPECT_FALSE(decode_snd(nine_channels, 1, "", &error));
  EXPECT_EQ(error, "'snd ' data not in the resource");
  // A second command word of 0x8050 is found after an unrelated first one.
  Bytes two = good;
  // The inserted command is 8 bytes long, which moves the original one from 12 to 20, its offset
  // field to 24 and the sound header from 20 to 28. The count and the offset must both follow.
  put16(two, 10, 2);
  two.insert(two.begin() + 12, {0x00, 0x03, 0, 0, 0, 0, 0, 0});
  put32(two, 24, 28);
  EXPECT_TRUE(decode_snd(two, 1, "", &error)) << error;
}

TEST(MacSound, InstHeaders) {
  const Bytes pcm = sox_pcm({"-r", "11127", "-b", "8", "-e", "unsigned-integer", "-c", "1"}, "0.02");
  const size_t n = pcm.size();
  struct Case {
    const char* what;
    Bytes inst;
    bool valid;
    uint32_t note;
    double rate;
    size_t samples;
    uint64_t loop_start, loop_end;
  };
  // Note 37 plays at the plain rate and 12 notes up halve it: 2^((37 - 49) / 12) = 1/2. A single
  // bad field discards the whole header: note 49 falls back to 37, the length to n and the loop to
  // none. A length of 0 means all samples. A valid loop overrides the length, so 10 to 90 with
  // length 50 still keeps n samples; a loop start of 0 means no loop, and the length then cuts to
  // 50.
  const std::vector<Case> cases = {
      {"plain", make_inst(pcm, 0, 0, 0, 0), true, 37, kMacSampleRate, n, 0, 0},
      {"note 49 is an octave up", make_inst(pcm, 0, 0, 49, 0), true, 49, kMacSampleRate / 2, n, 0, 0},
      {"note 25 is an octave down", make_inst(pcm, 0, 0, 25, 0), true, 25, kMacSampleRate * 2, n, 0, 0},
      {"note 97 is refused", make_inst(pcm, 0, 0, 0x61, 0), false, 37, kMacSampleRate, n, 0, 0},
      {"reserved byte", make_inst(pcm, 0, 0, 49, 0, 1), false, 37, kMacSampleRate, n, 0, 0},
      {"length cuts", make_inst(pcm, 0, 0, 0, 100), true, 37, kMacSampleRate, 100, 0, 0},
      {"length past the end", make_inst(pcm, 0, 0, 49, static_cast<uint16_t>(n + 1)), false, 37, kMacSampleRate, n, 0,
       0},
      {"loop", make_inst(pcm, 10, 90, 37, 50), true, 37, kMacSampleRate, n, 10, 90},
      {"loop end only", make_inst(pcm, 0, 90, 37, 50), true, 37, kMacSampleRate, 50, 0, 0},
      {"reversed loop", make_inst(pcm, 90, 10, 49, 0), false, 37, kMacSampleRate, n, 0, 0},
      {"loop past the end", make_inst(pcm, 10, static_cast<uint16_t>(n + 1), 49, 0), false, 37, kMacSampleRate, n, 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto sound = decode_inst(c.inst, 7, "bell", &error);
    // A header that is refused still yields a sound; header_valid is the only sign of it, and
    // error stays for input that cannot be decoded at all.
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->type, fourcc("INST"));
    EXPECT_EQ(sound->bits, 8u);
    EXPECT_EQ(sound->header_valid, c.valid);
    EXPECT_EQ(sound->base_note, c.note);
    EXPECT_DOUBLE_EQ(sound->rate, c.rate);
    EXPECT_EQ(sound->decoded_rate, sound->rate);
    EXPECT_EQ(sound->loop_start, c.loop_start);
    EXPECT_EQ(sound->loop_end, c.loop_end);
    ASSERT_EQ(sound->samples.size(), c.samples);
    // A cut keeps the front of the PCM, so the comparison starts at the first byte for every case.
    for (size_t i = 0; i < c.samples; ++i) ASSERT_EQ(sound->samples[i], from_unsigned8(pcm[i]));
  }
  std::string error;
  // Seven bytes are one short of the header; a bare header with no samples, further down, is
  // accepted and gives an empty sound.
  EXPECT_FALSE(decode_inst(Bytes(7, 0), 1, "", &error));
  EXPECT_EQ(error, "INST shorter than its header");
  EXPECT_FALSE(decode_inst(bytes_of("HCOM and then some"), 1, "", &error));
  EXPECT_EQ(error, "HCOM-compressed INST (not supported)");
  const auto empty = decode_inst(make_inst({}, 0, 0, 0, 0), 1, "", &error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->samples.empty());
}

TEST(MacSound, ForkDecodingTakesRatesFromTheUses) {
  const Bytes pcm(64, 0x90);
  // Of these six resources the PICT is passed over, INST 4 and 'snd ' 128 fail, and three sounds
  // remain.
  const Bytes fork_bytes = make_resource_fork({
      {code("INST"), 1, "Engine", make_inst(pcm, 0, 0, 49, 0)},
      {code("snd "), 128, "skid", bytes_of("broken")},
      {code("PICT"), 2, std::nullopt, bytes_of("not a sound")},
      {code("INST"), 3, "nothing known", make_inst(pcm, 0, 0, 49, 0)},
      {code("INST"), 4, std::nullopt, Bytes(3, 0)},
      {code("snd "), 5, std::nullopt, make_snd_standard(pcm, kRate11k)},
  });
  ResourceFork fork;
  ASSERT_TRUE(fork.parse(fork_bytes, nullptr));
  std::vector<std::string> warnings;
  const auto sounds = decode_mac_sounds(fork, &warnings);
  ASSERT_EQ(sounds.size(), 3u);
  // INST resources are decoded before 'snd ' ones, whatever their order in the fork. The warnings
  // show it too: INST 4 is reported ahead of 'snd ' 128, which was added earlier.
  EXPECT_EQ(sounds[0].name, "Engine");
  EXPECT_DOUBLE_EQ(sounds[0].rate, 11127.272727272728);  // the first "engine" row
  // decoded_rate keeps what the header says, here halved by note 49, while the table replaces
  // rate. A name with no row, as in the next sound, leaves rate at the header's value.
  EXPECT_DOUBLE_EQ(sounds[0].decoded_rate, 11127.272727272728 / 2);
  EXPECT_DOUBLE_EQ(sounds[1].rate, 11127.272727272728 / 2);
  EXPECT_EQ(sounds[2].type, fourcc("snd "));
  // "broken" is six bytes, just long enough to pass the length check, so its first word is read
  // and refused as a format. The double space comes from the blank that ends the type code.
  EXPECT_EQ(warnings, (std::vector<std::string>{"INST 4 '': INST shorter than its header",
                                                "snd  128 'skid': 'snd ' of an unknown format"}));
  EXPECT_EQ(decode_mac_sounds(fork, nullptr).size(), 3u);
}

TEST(MacSound, UsesTableAndEngineRate) {
  ASSERT_EQ(mac_sound_uses().size(), 23u);
  // Pointers are compared, so the exact row counts and not just equal contents. Reordering kUses
  // breaks these checks.
  EXPECT_EQ(mac_sound_for_dos("engine"), &kUses[1]);
  EXPECT_EQ(mac_sound_for_dos("Engine"), nullptr);
  EXPECT_EQ(mac_sound_for_dos(""), nullptr);
  EXPECT_EQ(mac_sound_for_dos("intro_logo"), &kUses[22]);
  EXPECT_EQ(mac_sound_use("HELI"), &kUses[3]);
  // The two lookups search different names: "engine" is row 0 here but row 1 by dos_name. This one
  // also ignores case, as "HELI" shows, while the dos_name lookup refuses "Engine".
  EXPECT_EQ(mac_sound_use("engine"), &kUses[0]);
  EXPECT_EQ(mac_sound_use(""), nullptr);
  EXPECT_EQ(mac_sound_use("cable car bell")->dos_name, "service_station");
  EXPECT_EQ(kUses[11].dos_name, std::nullopt);
  EXPECT_EQ(kUses[20].seconds, 10.973039215686274);
  EXPECT_EQ(kUses[5].channel, 1);
  int documented_only = 0;
  // Counts the rows without a dos_name, which mac_sound_for_dos has nothing to match against.
  for (const auto& use : kUses) documented_only += use.dos_name ? 0 : 1;
  EXPECT_EQ(documented_only, 3);

  // The rate is flat up to 1200, then rises by 10 * kMacSampleRate / 65536, about 1.698 Hz, per
  // unit. At 7000 that is 4584.30 + 5800 * 1.697887 = 14432.04, and higher arguments stay there.
  EXPECT_EQ(mac_engine_rate(0), 4584.295099431818);
  EXPECT_EQ(mac_engine_rate(1200), 4584.295099431818);
  EXPECT_NEAR(mac_engine_rate(1201), 4584.295099431818 + 10 * kMacSampleRate / 65536, 1e-9);
  EXPECT_NEAR(mac_engine_rate(7000), 14432.04, 0.01);
  EXPECT_EQ(mac_engine_rate(9000), mac_engine_rate(7000));
}

TEST(MacSound, FindsTheDataFileFork) {
  const Bytes with_inst = make_resource_fork({{code("INST"), 1, "horn", make_inst(Bytes(8, 0x80), 0, 0, 0, 0)}});
  const Bytes without_inst = make_resource_fork({{code("snd "), 1, "horn", Bytes{}}});
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;
    bool found;
  };
  // An INST in the fork decides each case: the expected file name alone is not enough, and a file
  // with another name will do. The renamed file is recognised through its "._" companion, which
  // carries the type, the creator and the fork.
  const std::vector<Case> cases = {
      {"by name", {{"ZOLTA!.Data.rsrc", with_inst}}, true},
      {"by type and creator",
       {{"Renamed", bytes_of("data")}, {"._Renamed", make_apple_double(code("DATA"), code("ZOLT"), with_inst)}},
       true},
      {"any file with a fork", {{"Other.rsrc", without_inst}, {"Zzz.rsrc", with_inst}}, true},
      {"name without INST, another with", {{"ZOLTA!.Data.rsrc", without_inst}, {"Z.rsrc", with_inst}}, true},
      {"no INST anywhere", {{"ZOLTA!.Data.rsrc", without_inst}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps files of an earlier one from being found.
    TempDir dir;
    for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
    const auto fork = find_zolta_data(MacFiles::open(dir.path()));
    ASSERT_EQ(fork.has_value(), c.found);
    if (fork) {
      // has_value alone would also accept the wrong fork, such as the one without INST lying
      // beside it.
      EXPECT_NE(fork->find(fourcc("INST"), 1), nullptr);
    }
  }
  // A default MacFiles has no files to search, and the result is empty rather than an error.
  EXPECT_FALSE(find_zolta_data(MacFiles{}));
}

}  // namespace
}  // namespace zolta::assets
