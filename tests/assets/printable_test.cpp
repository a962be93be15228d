#include "assets/printable.h"

#include <gtest/gtest.h>

namespace zolta {
namespace {

TEST(PrintableText, KeepsOnlyPrintableCharactersWithinTheLimit) {
  EXPECT_EQ(printable_text("bye", 100), "bye");
  EXPECT_EQ(printable_text("a\r\nb\x1b[31m\x7f", 100), "a??b?[31m?");
  EXPECT_EQ(printable_text("caf\xC3\xA9 \xE2\x82\xAC", 100), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(printable_text("x\xE2\x80\xAEy\xC2\x85z", 100), "x?y?z");  // direction override, C1 control
  EXPECT_EQ(printable_text("\xC3(\xF0\x9F\x98", 100), "?(???");            // broken UTF-8
  EXPECT_EQ(printable_text("abcdef", 4), "abcd");
  EXPECT_EQ(printable_text("ab\xC3\xA9", 3), "ab");  // never half a character
}

}  // namespace
}  // namespace zolta
