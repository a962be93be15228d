// Fuzz target of the race intro: the intro text's decoder, and the intro reader fed
// the input as the other game's bytes in uneven pieces. A decoded name is printable
// and at most 64 long; the reader never hands the game more bytes than arrived, and
// hands them all once it failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/race_intro.h"
#include "host/loopback_cable.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zolta::game::IntroLink;
  using zolta::game::RaceIntro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<RaceIntro> intro = RaceIntro::decode(text, error);
  if (intro) {
    check(intro->name.size() <= RaceIntro::kMaxName, "name too long");
    for (const char c : intro->name) check(c >= 0x20 && c <= 0x7E, "name not printable");
  } else {
    check(!error.empty(), "no intro and no reason");
  }

  zolta::host::LoopbackCable cable;
  RaceIntro mine;
  mine.name = "Fuzz";
  IntroLink link(cable.end(0), mine);
  size_t at = 0;
  size_t given = 0;
  size_t piece = 1;
  uint8_t out[300];
  while (at < size) {
    const size_t n = std::min(piece, size - at);
    cable.end(1).send(std::span(data + at, n));
    at += n;
    piece = piece * 3 % 257 + 1;
    link.poll();
    given += link.receive(std::span(out, piece % sizeof out + 1));
  }
  for (size_t got = link.receive(out); got != 0; got = link.receive(out)) given += got;
  check(given <= size, "more bytes for the game than arrived");
  check(link.header_buffer.size() <= IntroLink::kHeader.size() + IntroLink::kMaxLengthDigits + 1, "header overflow");
  check(link.intro_buffer.size() <= IntroLink::kMaxIntro, "intro overflow");
  if (link.state == IntroLink::kDone && link.other == std::nullopt && !link.error.starts_with("the other game's intro:")) {
    check(given == size, "a failed exchange kept bytes from the game");
  }
  return 0;
}
