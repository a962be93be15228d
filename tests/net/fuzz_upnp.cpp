// Fuzz target: what any device on the LAN may send the port mapper over UPnP. The
// first byte picks the reader: an address, an HTTP answer (arriving in pieces of the
// second byte's size), a search answer, a description or a control answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/http_answer.h"
#include "net/ssdp.h"
#include "net/upnp_igd.h"

namespace {

using namespace zolta::net;

constexpr uint32_t kDevice = 0x0A4D0001;  // 10.77.0.1

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void read_url(std::string_view text) {
  if (const auto url = parse_http_url(text)) {
    const auto again = parse_http_url(url->text());
    check(again && again->text() == url->text() && url->path.size() <= HttpUrl::kMaxPathBytes);
    for (const char c : url->path) check(c > ' ' && c < 0x7F);
  }
}

void read_answer(std::string_view bytes, size_t piece) {
  HttpAnswerReader reader(4096);
  for (size_t at = 0; at < bytes.size() && reader.state() == HttpAnswerReader::State::reading; at += piece) {
    reader.feed(bytes.substr(at, piece));
  }
  reader.finish();
  check(reader.body().size() <= 4096);
  check(reader.state() != HttpAnswerReader::State::reading);
}

void read_search(std::string_view bytes) {
  if (const auto answer = read_ssdp_answer(bytes, kDevice)) {
    if (answer->location) check(answer->location->ipv4 == kDevice);
    check(answer->refused.size() <= 80);
  }
}

void read_description(std::string_view bytes) {
  const HttpUrl location = *parse_http_url("http://10.77.0.1:5000/rootDesc.xml");
  for (const UpnpControl& control : read_igd_description(bytes, location, kDevice).services) {
    check(control.url.ipv4 == kDevice);
    const std::string request = soap_request(control, "GetStatusInfo", "");
    check(request.find("\r\n\r\n") == request.find("\r\n\r\n<?xml"));  // the head ends where the body begins
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 5) {
    case 0: read_url(bytes); break;
    case 1: read_answer(bytes, size_t{data[1]} + 1); break;
    case 2: read_search(bytes); break;
    case 3: read_description(bytes); break;
    default: {
      const UpnpReply reply = read_soap_answer(data[1] % 2 == 0 ? 200 : 500, bytes);
      check(reply.code != 0 || reply.values.size() <= bytes.size());
    }
  }
  return 0;
}
