// The Macintosh version's data file for the sound tests: 'INST' sounds of plain sines,
// "crash" at 500 Hz and a 1 kHz "engine", as a resource fork in a MacBinary file.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "mac_fixtures.h"

namespace zolta::testing {

using test_mac::Bytes;

// `seconds` of a sine of `hz` at the Macintosh's 11127.27 Hz as 8-bit offset samples.
inline Bytes mac_sine(double hz, double seconds) {
  Bytes b;
  const auto count = static_cast<size_t>(seconds * 11127.272727272728);
  for (size_t i = 0; i < count; ++i) {
    b.push_back(static_cast<uint8_t>(128 + std::lround(100 * std::sin(2 * 3.141592653589793 * hz *
                                                                      static_cast<double>(i) / 11127.272727272728))));
  }
  return b;
}

// The data file's resource fork: the two sounds, or only an 'INST' too short to decode.
inline Bytes mac_data_fork(bool with_sounds) {
  using test_mac::code;
  if (!with_sounds) return test_mac::make_resource_fork({{code("INST"), 1, "crash", Bytes{1, 2, 3}}});
  return test_mac::make_resource_fork({{code("INST"), 1, "crash", test_mac::make_inst(mac_sine(500, 1.8), 0, 0, 0, 0)},
                                       {code("INST"), 2, "engine", test_mac::make_inst(mac_sine(1000, 1.0), 0, 0, 0, 0)}});
}

// "ZOLTA!.Data" as MacBinary, the form hcopy -m imports and exports.
inline Bytes mac_data_macbinary(bool with_sounds) {
  return test_mac::make_macbinary2("ZOLTA!.Data", test_mac::code("DATA"), test_mac::code("ZOLT"), Bytes{},
                                   mac_data_fork(with_sounds));
}

}  // namespace zolta::testing
