// The log gate: a burst of each kind of line, then one a second; what it holds back is
// counted and told at the kind's next line, every ten seconds and at its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log_gate.h"

namespace zolta {
namespace {

struct Gated {
  std::vector<std::string> out;
  LogGate gate{[this](const std::string& line) { out.push_back(line); }};
};

TEST(LogGate, AFloodPassesABurstThenOneASecondAndIsCounted) {
  Gated g;
  for (uint64_t i = 0; i < 5000; ++i) g.gate.line("open NOPE.DAT (not found)", i / 10);  // 10 a ms
  ASSERT_EQ(g.out.size(), LogGate::kBurst);
  // Another kind is not held back by the flood of the first.
  g.gate.line("console: hello", 500);
  EXPECT_EQ(g.out.back(), "console: hello");
  // A second on, one line of the kind passes, told after the count it follows.
  g.gate.line("open OTHER.DAT (not found)", 1000);
  ASSERT_EQ(g.out.size(), LogGate::kBurst + 3);
  EXPECT_EQ(g.out[LogGate::kBurst + 1], "open … " + LogGate::grouped(5000 - LogGate::kBurst) + " more like this");
  EXPECT_EQ(g.out.back(), "open OTHER.DAT (not found)");
  // Lines at a second apart all pass.
  for (uint64_t s = 2; s < 100; ++s) g.gate.line("open SLOW.DAT", s * 1000);
  EXPECT_EQ(g.out.size(), LogGate::kBurst + 3 + 98);
}

TEST(LogGate, WhatIsHeldBackIsToldEveryTenSecondsAndAtTheEnd) {
  std::vector<std::string> out;
  {
    LogGate gate([&](const std::string& line) { out.push_back(line); });
    for (uint64_t i = 0; i < LogGate::kBurst + 7; ++i) gate.line("console: x", 0);
    gate.line("create A.SAV", LogGate::kTellEveryMs);  // another kind's line tells the count
    EXPECT_EQ(out[LogGate::kBurst], "console: … 7 more like this");
    // Ten seconds gave the kind ten lines back: the five after them wait for the end.
    for (int i = 0; i < 15; ++i) gate.line("console: y", LogGate::kTellEveryMs);
    EXPECT_EQ(out.back(), "console: y");
  }
  EXPECT_EQ(out.back(), "console: … 5 more like this");
}

TEST(LogGate, KindsPastTheLastShareOneCount) {
  Gated g;
  for (size_t k = 0; k < LogGate::kMaxKinds + 10; ++k)
    for (uint64_t i = 0; i < LogGate::kBurst; ++i) g.gate.line("kind" + std::to_string(k) + " line", 0);
  g.gate.flush();
  EXPECT_EQ(g.out.size(), LogGate::kBurst * LogGate::kMaxKinds + 1);
  EXPECT_EQ(g.out.back(), "… " + LogGate::grouped(LogGate::kBurst * 10) + " more like this");
}

TEST(LogGate, CountsAreGroupedByThousands) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {551104, "551,104"}, {1234567, "1,234,567"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(LogGate::grouped(count), text);
}

}  // namespace
}  // namespace zolta
