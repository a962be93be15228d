/*
 * Checks how text from outside is made fit to show. printable_text puts "?" in place of controls,
 * invisible characters and broken UTF-8 and stops at a byte limit; shown_text and quoted_text add
 * a mark when something was cut, and shown_path cuts from the front so that the file name
 * survives. The expected strings are spelled as UTF-8 bytes, since the limits count bytes.
 */
#include "assets/printable.h"

#include <gtest/gtest.h>

namespace zolta {
namespace {

TEST(PrintableText, KeepsOnlyPrintableCharactersWithinTheLimit) {
  EXPECT_EQ(printable_text("bye", 100), "bye");
  // CR and LF each become their own "?". Without its ESC, the rest of the colour sequence is plain
  // text and stays.
  EXPECT_EQ(printable_text("a\r\nb\x1b[31m\x7f", 100), "a??b?[31m?");
  EXPECT_EQ(printable_text("caf\xC3\xA9 \xE2\x82\xAC", 100), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(printable_text("x\xE2\x80\xAEy\xC2\x85z", 100), "x?y?z");  // direction override, C1 control
  // A valid but unwanted character gives one "?" however many bytes it has, as above; in broken
  // UTF-8 each bad byte gives its own. The "(" after the lone \xC3 is not swallowed with it.
  EXPECT_EQ(printable_text("\xC3(\xF0\x9F\x98", 100), "?(???");            // broken UTF-8
  EXPECT_EQ(printable_text("abcdef", 4), "abcd");
  EXPECT_EQ(printable_text("ab\xC3\xA9", 3), "ab");  // never half a character
}

// Each character that shows nothing or changes the layout around it becomes "?", at both
// ends of its range; its visible neighbours, letters of other scripts, spaces other than
// ASCII's and variation selectors stay.
TEST(PrintableText, InvisibleCharactersBecomeQuestionMarks) {
  struct Case {
    const char* what;
    const char* utf8;
    bool kept;
  };
  // Kept and replaced characters sit side by side where a range begins or ends, such as U+200A and
  // U+200B or U+206F and U+2070, so a bound that is off by one shows up.
  const Case cases[] = {
      {"U+00AC not sign", "\xC2\xAC", true},
      {"U+00AD soft hyphen", "\xC2\xAD", false},
      {"U+00AE registered sign", "\xC2\xAE", true},
      {"U+034F combining grapheme joiner", "\xCD\x8F", false},
      {"U+0600 Arabic number sign", "\xD8\x80", false},
      {"U+061C Arabic letter mark", "\xD8\x9C", false},
      {"U+0628 Arabic letter beh", "\xD8\xA8", true},
      {"U+06DD Arabic end of ayah", "\xDB\x9D", false},
      {"U+070F Syriac abbreviation mark", "\xDC\x8F", false},
      {"U+08E2 Arabic disputed end of ayah", "\xE0\xA3\xA2", false},
      {"U+1100 Hangul choseong kiyeok", "\xE1\x84\x80", true},
      {"U+115F Hangul choseong filler", "\xE1\x85\x9F", false},
      {"U+1160 Hangul jungseong filler", "\xE1\x85\xA0", false},
      {"U+17B4 Khmer vowel inherent aq", "\xE1\x9E\xB4", false},
      {"U+180E Mongolian vowel separator", "\xE1\xA0\x8E", false},
      {"U+200A hair space", "\xE2\x80\x8A", true},
      {"U+200B zero-width space", "\xE2\x80\x8B", false},
      {"U+200D zero-width joiner", "\xE2\x80\x8D", false},
      {"U+2028 line separator", "\xE2\x80\xA8", false},
      {"U+2060 word joiner", "\xE2\x81\xA0", false},
      {"U+2064 invisible plus", "\xE2\x81\xA4", false},
      {"U+2066 left-to-right isolate", "\xE2\x81\xA6", false},
      {"U+206F nominal digit shapes", "\xE2\x81\xAF", false},
      {"U+2070 superscript zero", "\xE2\x81\xB0", true},
      {"U+3000 ideographic space", "\xE3\x80\x80", true},
      {"U+3164 Hangul filler", "\xE3\x85\xA4", false},
      {"U+AC00 Hangul syllable ga", "\xEA\xB0\x80", true},
      {"U+FE0F variation selector 16", "\xEF\xB8\x8F", true},
      {"U+FEFF zero-width no-break space", "\xEF\xBB\xBF", false},
      {"U+FFA0 halfwidth Hangul filler", "\xEF\xBE\xA0", false},
      {"U+FFF9 interlinear annotation anchor", "\xEF\xBF\xB9", false},
      {"U+FFFB interlinear annotation terminator", "\xEF\xBF\xBB", false},
      {"U+FFFC object replacement character", "\xEF\xBF\xBC", true},
      {"U+110BD Kaithi number sign", "\xF0\x91\x82\xBD", false},
      {"U+13430 Egyptian hieroglyph vertical joiner", "\xF0\x93\x90\xB0", false},
      {"U+1BCA3 shorthand format up step", "\xF0\x9B\xB2\xA3", false},
      {"U+1D173 musical symbol begin beam", "\xF0\x9D\x85\xB3", false},
      {"U+1F600 grinning face", "\xF0\x9F\x98\x80", true},
      {"U+E0001 language tag", "\xF3\xA0\x80\x81", false},
      {"U+E0041 tag latin capital letter A", "\xF3\xA0\x81\x81", false},
      {"U+E0100 variation selector 17", "\xF3\xA0\x84\x80", true},
      {"U+E01F0 reserved ignorable", "\xF3\xA0\x87\xB0", false},
      {"U+F0000 private use", "\xF3\xB0\x80\x80", true},
  };
  for (const Case& c : cases) {
    // The letters on both sides show that exactly one character was replaced. At most 6 bytes
    // long, the text never comes near the limit of 100.
    const std::string text = std::string("a") + c.utf8 + "b";
    EXPECT_EQ(printable_text(text, 100), c.kept ? text : "a?b") << c.what;
  }
}

TEST(PrintableText, ShownAndQuotedTextSayWhenTheyAreCut) {
  // Text of exactly the limit is not cut. The mark comes on top of the limit: 7 bytes kept and 3
  // dots make 10.
  EXPECT_EQ(shown_text("Harbour", 7), "Harbour");
  EXPECT_EQ(shown_text("Harbours", 7), "Harbour...");
  EXPECT_EQ(quoted_text("1F:\x1b]0;x\a"), "\"1F:?]0;x?\"");
  // Relies on kQuotedBytes being under 1000; the quotes and the mark are not counted in it.
  EXPECT_EQ(quoted_text(std::string(1000, 'x')), "\"" + std::string(kQuotedBytes, 'x') + "...\"");
  EXPECT_EQ(shown_path("/tmp/a\nb/c"), "/tmp/a?b/c");
  // The last kNameBytes bytes stay: kNameBytes - 6 times "c" and the 6 of "/d.ini", so just one
  // "c" goes along with the directories before it. The case below uses plain numbers and needs
  // kNameBytes to be 200: the cut then falls between \xC3 and \xA9, and the stray \xA9 is dropped
  // too, leaving 199 bytes.
  EXPECT_EQ(shown_path("/tmp/a\nb/" + std::string(kNameBytes - 5, 'c') + "/d.ini"),
            "..." + std::string(kNameBytes - 6, 'c') + "/d.ini");
  // Cut inside a character, the path starts at the next one.
  EXPECT_EQ(shown_path(std::string(199, 'c') + "\xC3\xA9" + std::string(199, 'x')), "..." + std::string(199, 'x'));
}

}  // namespace
}  // namespace zolta
