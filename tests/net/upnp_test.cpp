// The readers of what devices on the LAN send the port mapper over UPnP: addresses,
// HTTP answers, search answers, descriptions and control answers.
#include <gtest/gtest.h>

#include <miniupnpc/upnpcommands.h>

#include <string>

#include "net/address.h"
#include "net/http_answer.h"
#include "net/ssdp.h"
#include "net/upnp_igd.h"

namespace zolta::net {
namespace {

// The host must be a plain dotted IPv4 address: names, IPv6, user names and a number with a
// leading zero such as 010 are refused. An accepted address is written back in full, with a
// lower-case scheme, port 80 when none is given and "/" for an empty path.
TEST(NetUpnp, HttpUrls) {
  struct Case {
    std::string text;
    const char* read;  // as text() writes it; nullptr: refused
  };
  const Case cases[] = {
      {"http://10.0.0.1:5000/rootDesc.xml", "http://10.0.0.1:5000/rootDesc.xml"},
      {"HTTP://10.0.0.1/ctl?x=1", "http://10.0.0.1:80/ctl?x=1"},
      {"http://10.0.0.1", "http://10.0.0.1:80/"},
      {"http://router.local:5000/", nullptr},
      {"http://[fe80::1]:5000/", nullptr},
      {"http://user@10.0.0.1/", nullptr},
      {"http://010.0.0.1/", nullptr},
      {"https://10.0.0.1/", nullptr},
      {"http://10.0.0.1:0/", nullptr},
      {"http://10.0.0.1:65536/", nullptr},
      {"http://10.0.0.1:50a/", nullptr},
      {"http://10.0.0.1/a b", nullptr},
      {"http://10.0.0.1/a\r\nHost: x", nullptr},
      {"http://10.0.0.1/" + std::string(256, 'a'), nullptr},
  };
  for (const Case& c : cases) {
    const auto url = parse_http_url(c.text);
    // "none" stands for a refusal on both sides, so a wrongly accepted or wrongly refused address
    // shows up as a plain text mismatch.
    EXPECT_EQ(url ? url->text() : "none", c.read ? c.read : "none") << c.text;
  }
}

// An answer's end is found in one of three ways: by its Content-Length, by a chunk of size 0, or
// by the connection closing when the head names neither. Bytes after a complete answer are
// ignored, which is why "helloMORE" with a length of 5 gives "hello".
TEST(NetUpnp, HttpAnswers) {
  struct Case {
    const char* name;
    std::string bytes;
    // Without a length or chunks, the same bytes are a finished answer when this is true and a
    // still unfinished one when it is false.
    bool closed;  // the connection ends after the bytes
    HttpAnswerReader::State state;
    std::string body_or_error;
  };
  using State = HttpAnswerReader::State;
  const std::string too_long = "its answer was too long";
  const std::string not_http = "its answer wasn't HTTP";
  // The reader below allows 64 body bytes. A declared length of 65 fails before any body arrives,
  // and so does the second chunk's size line: 0x30 + 0x20 = 48 + 32 = 80. The head has a bound of
  // its own, which 9000 bytes without an end exceed.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloMORE", false, State::done, "hello"},
      {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n3\r\n, w\r\n0\r\n\r\n", false,
       State::done, "hello, w"},
      {"until closed", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", true, State::done, "body"},
      {"until not yet closed", "HTTP/1.0 200 OK\r\n\r\nbody", false, State::reading, "body"},
      {"length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", false, State::failed, too_long},
      {"body over the limit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(65, 'x'), false, State::failed, too_long},
      {"chunk over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n30\r\n" + std::string(48, 'x') +
       "\r\n20\r\n", false, State::failed, too_long},
      {"head without end", "HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'x'), false, State::failed, too_long},
      {"not HTTP", "SSH-2.0-x\r\n\r\n", false, State::failed, not_http},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, State::failed,
       not_http},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::failed, not_http},
      {"chunk without its end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy", false, State::failed,
       not_http},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, State::failed,
       "its answer was cut short"},
      {"nothing", "", true, State::failed, "it closed the connection without an answer"},
  };
  for (const Case& c : cases) {
    // Each case runs whole and then one byte at a time, because a connection may split the data
    // anywhere, even inside a line ending or a chunk size. Both runs must end in the same state.
    for (const bool bytewise : {false, true}) {
      HttpAnswerReader reader(64);
      if (bytewise) {
        // The view covers a loop variable that is gone after this pass, so the reader has to copy
        // what it keeps.
        for (const char byte : c.bytes) reader.feed(std::string_view(&byte, 1));
      } else {
        reader.feed(c.bytes);
      }
      if (c.closed) reader.finish();
      EXPECT_EQ(reader.state(), c.state) << c.name;
      // A reader that is still reading already shows the body so far, so body() is compared for
      // both unfinished and finished answers.
      EXPECT_EQ(c.state == State::failed ? reader.error() : reader.body(), c.body_or_error) << c.name;
    }
  }
}

TEST(NetUpnp, SearchAnswers) {
  // The location has to lie on the device that sent the answer, so the reader needs the sender's
  // address as well as the text.
  const uint32_t sender = *parse_ipv4("10.77.0.1");
  const std::string start = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n";
  auto answer = read_ssdp_answer(start + "LOCATION: http://10.77.0.1:5000/rootDesc.xml\r\n\r\n", sender);
  ASSERT_TRUE(answer && answer->location);
  EXPECT_EQ(answer->location->text(), "http://10.77.0.1:5000/rootDesc.xml");
  // Header names match in any case, and blanks around the value are optional and trimmed.
  answer = read_ssdp_answer(start + "location:http://10.77.0.1:5000/d.xml \r\n\r\n", sender);
  ASSERT_TRUE(answer && answer->location);
  EXPECT_EQ(answer->location->path, "/d.xml");

  // Another host than the sender: the answer itself still counts, but it has no location, and the
  // address is kept in `refused` for reporting.
  answer = read_ssdp_answer(start + "LOCATION: http://10.77.0.9:5000/rootDesc.xml\r\n\r\n", sender);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->location);
  EXPECT_EQ(answer->refused, "http://10.77.0.9:5000/rootDesc.xml");
  answer = read_ssdp_answer(start + "LOCATION: http://10.77.0.1/\x1b[2J" + std::string(200, 'x') + "\r\n\r\n", sender);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->location);
  // The escape byte 0x1b has become "?" and the text is cut to at most 80 characters, so printing
  // it can't upset a terminal or flood a log. rfind with position 0 tests for a prefix.
  EXPECT_EQ(answer->refused.rfind("http://10.77.0.1/?[2Jxxx", 0), 0u) << answer->refused;
  EXPECT_LE(answer->refused.size(), 80u);

  // None of these is a search answer at all: an announcement in request form, an answer without a
  // location, and an empty datagram.
  EXPECT_FALSE(read_ssdp_answer("NOTIFY * HTTP/1.1\r\nLOCATION: http://10.77.0.1/\r\n\r\n", sender));
  EXPECT_FALSE(read_ssdp_answer(start + "\r\n", sender));
  EXPECT_FALSE(read_ssdp_answer("", sender));
}

// A description as routers write them, with `control` as its connection's control URL.
std::string description(const std::string& control, const std::string& base = "",
                        const std::string& type = "urn:schemas-upnp-org:service:WANIPConnection:1") {
  // The wanted service sits two device lists deep, after another service with its own control URL.
  // A reader must therefore descend into nested devices and pair each URL with the type in the
  // same service element.
  return "<?xml version=\"1.0\"?><root>" + (base.empty() ? "" : "<URLBase>" + base + "</URLBase>") +
         "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
         "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
         "<controlURL>/ctl/CmnIfCfg</controlURL></service></serviceList><deviceList><device><serviceList><service>"
         "<serviceType>" +
         type + "</serviceType><controlURL>" + control +
         "</controlURL></service></serviceList></device></deviceList></device></deviceList></device></root>";
}

// A relative control URL is resolved against URLBase when there is one, otherwise against the
// address the description came from. The result may use another port, as 49000 does, but has to
// stay on the device's own address.
TEST(NetUpnp, Descriptions) {
  const uint32_t device = *parse_ipv4("10.77.0.1");
  const HttpUrl location = *parse_http_url("http://10.77.0.1:5000/rootDesc.xml");
  struct Case {
    std::string description;
    const char* control;  // nullptr: none
    // Tells a wanted service with an unusable URL, which is reported, from a description that
    // merely has no wanted service, which is not.
    bool problem;
  };
  // The service type is matched to its end, so trailing characters after the version rule it out.
  // That matters because soap_request writes the type between quotes in a header line. Text cut
  // off in the middle gives no services and no problem.
  const Case cases[] = {
      {description("/ctl/IPConn"), "http://10.77.0.1:5000/ctl/IPConn", false},
      {description("http://10.77.0.1:49000/ctl"), "http://10.77.0.1:49000/ctl", false},
      {description("/ctl", "http://10.77.0.1:49000/"), "http://10.77.0.1:49000/ctl", false},
      {description("/ctl", "http://10.77.0.9:5000/"), nullptr, true},
      {description("http://127.0.0.1:5000/ctl"), nullptr, true},
      {description("http://router.local/ctl"), nullptr, true},
      {description("/ctl", "", "urn:schemas-upnp-org:service:WANIPConnection:1\"#x"), nullptr, false},
      {description("/ctl", "", "urn:schemas-upnp-org:service:Layer3Forwarding:1"), nullptr, false},
      {"<root><device>", nullptr, false},
  };
  for (const Case& c : cases) {
    const IgdDescription read = read_igd_description(c.description, location, device);
    // The services list may be empty, so it is checked before its first entry is read.
    EXPECT_EQ(read.services.empty() ? "none" : read.services[0].url.text(), c.control ? c.control : "none")
        << c.description;
    EXPECT_EQ(!read.problem.empty(), c.problem) << read.problem;
  }
}

TEST(NetUpnp, ControlAnswers) {
  const std::string envelope = "<?xml version=\"1.0\"?><s:Envelope><s:Body>";
  UpnpReply reply = read_soap_answer(
      200, envelope + "<u:GetExternalIPAddressResponse><NewExternalIPAddress>192.0.3.7</NewExternalIPAddress>"
                      "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>");
  EXPECT_EQ(reply.code, 0);
  EXPECT_EQ(reply.value("NewExternalIPAddress"), "192.0.3.7");
  const std::string fault = envelope + "<s:Fault><detail><UPnPError><errorCode>";
  // The device's own error code is taken from the fault and passed on as it is.
  EXPECT_EQ(read_soap_answer(500, fault + "718</errorCode></UPnPError></detail></s:Fault></s:Body>").code, 718);
  // "7a" must not be read as 7: a code that isn't wholly a number becomes the library's unknown
  // error.
  EXPECT_EQ(read_soap_answer(500, fault + "7a</errorCode></UPnPError></detail></s:Fault></s:Body>").code,
            UPNPCOMMAND_UNKNOWN_ERROR);
  reply = read_soap_answer(500, "<html>busy</html>");
  // A failure without a SOAP fault in its body falls back to the HTTP status, which the error text
  // then names.
  EXPECT_EQ(reply.code, UPNPCOMMAND_HTTP_ERROR);
  EXPECT_EQ(reply.error, "it answered HTTP 500");

  UpnpControl control{*parse_http_url("http://10.77.0.1:5000/ctl/IPConn"),
                      "urn:schemas-upnp-org:service:WANIPConnection:1"};
  const std::string request = soap_request(control, "GetStatusInfo", "");
  // The body starts after the blank line, four characters past where the search finds it.
  const size_t body = request.find("\r\n\r\n") + 4;
  EXPECT_EQ(request.rfind("POST /ctl/IPConn HTTP/1.1\r\nHost: 10.77.0.1:5000\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nSOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#GetStatusInfo\"\r\n"),
            std::string::npos);
  // Compares the header with the real size of the body, so the test holds however the envelope is
  // worded; a wrong length would make the device wait for more or cut the request short.
  EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(request.size() - body) + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zolta::net
