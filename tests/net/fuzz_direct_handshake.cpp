// Fuzz target: arbitrary frames as a connection's first frame at the host and
// as the frames of a guest's dial, through the handshake decisions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/direct_framed.h"
#include "net/direct_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::net;
  std::vector<uint8_t> in(data, data + size);
  std::vector<Framed::Frame> frames;
  std::string error;
  Framed::cut(in, frames, error);
  // Also the whole input as one text frame, so that JSON reaches the checks.
  frames.push_back(Framed::Frame{kTextFrame, std::vector<uint8_t>(data, data + size)});
  const std::map<std::string, std::string> allowed = {{"code", "secret"}, {"lan", "lankey"}};
  GuestDial dial{std::string(32, 'a'), ""};
  const GuestIdentity me{"1.0", "PC", "code", "secret"};
  for (const auto& frame : frames) {
    const HelloVerdict verdict = judge_hello(frame, "1.0", "PC", std::string(32, 'c'), allowed);
    if (verdict.refusal && verdict.reason.empty()) __builtin_trap();
    if (verdict.wrong_code && verdict.matched) __builtin_trap();
    if (!verdict.hello && (verdict.refusal || verdict.matched)) __builtin_trap();
    // The host's version and game go only to a caller that proved the code.
    if ((verdict.refusal == DirectRefusal::app || verdict.refusal == DirectRefusal::game) && !verdict.matched) {
      __builtin_trap();
    }
    const GuestStep step = guest_handshake(frame, dial, me, "");
    if (step.kind == GuestStep::Kind::refused && step.text.size() > kMaxReasonBytes) __builtin_trap();
  }
  return 0;
}
