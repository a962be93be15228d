/*
 * Plays a home router for port mapping tests, answering UPnP, PCP and NAT-PMP requests as its
 * config scripts them. One loop polls a socket per service and handles requests one after another,
 * so the counters and the state of a flood need no lock, but a slow client holds up everyone else.
 * Mapping requests are appended to a record file that a test can read. SIGTERM sets a flag that
 * ends the loop and then the whole process, so the router needs a process of its own.
 */
#include "fake_router.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zolta::net::testing {

namespace {

constexpr uint16_t kHttpPort = 5000;
constexpr const char* kIpService = "urn:schemas-upnp-org:service:WANIPConnection:1";

// A signal handler may portably write little else than a volatile sig_atomic_t, so on_term sets
// this and the loops check it.
volatile sig_atomic_t stopping = 0;

void on_term(int) { stopping = 1; }

// Opens and closes the file for each line, so a line can be read by another process as soon as
// this returns. A file that can't be opened loses the line silently.
void record(const std::string& file, const std::string& line) {
  if (FILE* f = std::fopen(file.c_str(), "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

// The text between the first <name> and the </name> after it, or empty when either is missing.
// This is a plain search: a tag with a prefix or attributes is not found.
std::string element(std::string_view text, const std::string& name) {
  const size_t open = text.find("<" + name + ">");
  if (open == std::string_view::npos) return {};
  const size_t start = open + name.size() + 2;
  const size_t close = text.find("</" + name + ">", start);
  return close == std::string_view::npos ? std::string() : std::string(text.substr(start, close - start));
}

// Finds the name in a lowercased copy but cuts the value from the original at the same offset, so
// the value keeps its case. The name has to follow a line break, so the request line never
// matches. A missing header gives an empty string.
std::string header_value(std::string_view request, std::string name) {
  std::string lowered(request);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lowered.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  // Three more than the name: two for the line break before it and one for the colon.
  size_t start = at + name.size() + 3;
  while (start < request.size() && request[start] == ' ') ++start;
  // Without a line end after the value, the count becomes huge and substr takes all that remains.
  return std::string(request.substr(start, request.find("\r\n", start) - start));
}

// Steady time, so a change of the wall clock can't stretch or cut short a flood. Only differences
// between two readings mean anything.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The connection service sits two devices below the root, after another service with a control URL
// of its own. A client therefore has to walk the nested lists and match the service type, not take
// the first URL.
std::string description(const std::string& control_url) {
  return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
         "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
         "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
         "<friendlyName>Test router</friendlyName><UDN>uuid:7a017a00-0000-4000-8000-000000000001</UDN>"
         "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
         "<UDN>uuid:7a017a00-0000-4000-8000-000000000002</UDN><serviceList><service>"
         "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
         "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL>"
         "<eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
         "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
         "<UDN>uuid:7a017a00-0000-4000-8000-000000000003</UDN><serviceList><service>"
         "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
         "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>" +
         control_url +
         "</controlURL>"
         "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
         "</device></deviceList></device></deviceList></device></root>";
}

// The answer's element is named after the action: AddPortMapping comes back as
// u:AddPortMappingResponse around `inner`.
std::string soap_answer(const std::string& action, const std::string& inner) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
         action + "Response xmlns:u=\"" + kIpService + "\">" + inner + "</u:" + action +
         "Response></s:Body></s:Envelope>";
}

std::string soap_fault(int code) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
         "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
         "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
         std::to_string(code) + "</errorCode><errorDescription>Scripted</errorDescription></UPnPError>"
         "</detail></s:Fault></s:Body></s:Envelope>";
}

// Sends all of `bytes` unless the other side goes or the router is stopping.
bool send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stopping) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error; the SIGPIPE it would
    // otherwise raise would kill the router.
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // EAGAIN means that a send time limit ran out, as set by send_endless. Trying again passes
    // through the loop's check of `stopping`.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return done == bytes.size();
}

// A description whose body never ends, until the other side goes.
void send_endless(int fd, const std::string& start) {
  // A client that stops reading would block send for good; returning every 200 ms lets send_all
  // notice that the router is stopping.
  timeval limit{0, 200'000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::string filler;
  while (filler.size() < 65536) filler += "<padding>0123456789abcdef</padding>";
  // No Content-Length is sent, so the body ends only when the connection does and the client has
  // to set its own limit.
  if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + start)) return;
  while (send_all(fd, filler)) {
  }
}

// Keeps a connection open without a word until the other side goes.
void hold_silently(int fd) {
  // Wakes recv every 200 ms to look at `stopping`. That timeout shows as EAGAIN below and is not
  // taken for the client leaving.
  timeval limit{0, 200'000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte = 0;
  while (!stopping) {
    const ssize_t n = recv(fd, &byte, 1, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

std::string search_answer(const std::string& st, const std::string& usn, const std::string& location) {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st + "\r\nUSN: uuid:" + usn + "::" + st +
         "\r\nEXT:\r\nSERVER: Linux UPnP/1.1 test/1.0\r\nLOCATION: " + location + "\r\n\r\n";
}

void send_http(int fd, int status, const std::string& body) {
  const std::string head = "HTTP/1.1 " + std::to_string(status) +
                           (status == 200 ? " OK" : status == 404 ? " Not Found" : " Internal Server Error") +
                           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  send_all(fd, head + body);
}

// A search passes its state to the main loop through members: answer_search notes who asked, until
// when to flood and the real answer, and run() sends both from there. The counters choose the next
// scripted result and last as long as the router.
class FakeRouter {
 public:
  FakeRouter(const FakeRouterConfig& config, const std::string& record_file)
      : config_(config), file_(record_file) {}

  [[noreturn]] void run() {
    signal(SIGTERM, on_term);
    // A service that is turned off keeps -1 as its socket; poll skips negative descriptors and
    // reports nothing for them.
    const int ssdp = config_.upnp ? open_ssdp() : -1;
    const int http = config_.upnp ? open_http() : -1;
    // PCP and NAT-PMP share port 5351, so one socket serves both and answer_udp tells them apart
    // by the first byte.
    const int pcp = config_.pcp || config_.natpmp ? open_udp(5351) : -1;
    // Each stranger has its own socket bound to its address, so that its flood answers really come
    // from there.
    for (const std::string& address : config_.strangers) stranger_sockets_.push_back(bound(SOCK_DGRAM, address, 0));
    // Made only after the sockets are open; a test that waits for this file could otherwise send a
    // request before anything listens.
    if (FILE* f = std::fopen(ready_file(file_).c_str(), "w")) std::fclose(f);
    while (!stopping) {
      pollfd entries[3] = {{ssdp, POLLIN, 0}, {http, POLLIN, 0}, {pcp, POLLIN, 0}};
      const bool flooding = now_ms() < flood_until_ms_;
      // Wakes every millisecond while a flood runs or the real answer is pending, else every 50
      // ms, which also bounds how long a stop can go unnoticed.
      if (poll(entries, 3, flooding || !real_answer_.empty() ? 1 : 50) > 0) {
        if (entries[0].revents & POLLIN) answer_search(ssdp);
        if (entries[1].revents & POLLIN) serve_http(http);
        if (entries[2].revents & POLLIN) answer_udp(pcp);
      }
      if (flooding) flood();
      // Sent from the router's own search socket, unlike the strangers' answers, and cleared so
      // that it goes out once.
      if (!real_answer_.empty() && now_ms() >= real_answer_at_ms_) {
        sendto(ssdp, real_answer_.data(), real_answer_.size(), 0, reinterpret_cast<sockaddr*>(&searcher_),
               sizeof searcher_);
        real_answer_.clear();
      }
    }
    // Skips exit handlers and the flushing of open streams. The record loses nothing, as record()
    // closes the file after each line.
    _exit(0);
  }

 private:
  // A socket of `type` bound to `address` (empty: any) and `port`.
  static int bound(int type, const std::string& address, uint16_t port) {
    const int fd = socket(AF_INET, type, 0);
    const int one = 1;
    // Lets a new router take the port while connections of an earlier one are still winding down.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (!address.empty()) inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    return fd;
  }

  int open_udp(uint16_t port) { return bound(SOCK_DGRAM, "", port); }

  int open_ssdp() {
    const int fd = open_udp(1900);
    ip_mreq group{};
    inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
    inet_pton(AF_INET, config_.lan_address.c_str(), &group.imr_interface);
    // Searches go to this multicast group, and the system delivers them only to members. The
    // interface is picked by the router's LAN address.
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    return fd;
  }

  // On every address of the router, so that its strangers serve too.
  int open_http() {
    const int fd = bound(SOCK_STREAM, "", kHttpPort);
    listen(fd, 8);
    return fd;
  }

  // Answers M-SEARCH and drops anything else. Without a flood the answer goes out at once, or not
  // at all for a silent search. With one, this only notes the searcher and the times, and the main
  // loop does the sending.
  void answer_search(int fd) {
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = recvfrom(fd, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got <= 0) return;
    const std::string request(buffer, static_cast<size_t>(got));
    if (request.rfind("M-SEARCH", 0) != 0) return;
    const std::string st = header_value(request, "ST");
    const std::string host = config_.location_host.empty() ? config_.lan_address : config_.location_host;
    const std::string answer = search_answer(st, "7a017a00-0000-4000-8000-000000000001",
                                             "http://" + host + ":" + std::to_string(kHttpPort) + "/rootDesc.xml");
    if (config_.search_flood_ms == 0) {
      if (!config_.silent_search) {
        sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
      return;
    }
    if (flood_until_ms_ != 0) return;  // one flood, for the first question
    searcher_ = from;
    // Never set back to 0, which is what keeps later searches from starting a second flood or
    // getting an answer.
    flood_until_ms_ = now_ms() + config_.search_flood_ms;
    if (!config_.silent_search) {
      real_answer_ = answer;
      // Halfway through: with a flood of 1000 ms the real answer comes after 500 ms, with
      // strangers' answers before and after it.
      real_answer_at_ms_ = now_ms() + config_.search_flood_ms / 2;
    }
  }

  // Ten rounds of the flood: an answer from each stranger, each with a new LOCATION.
  void flood() {
    for (int round = 0; round < 10; ++round) {
      for (size_t i = 0; i < config_.strangers.size(); ++i) {
        const int fd = stranger_sockets_[i];
        const std::string& address = config_.strangers[i];
        // The counter runs on across calls, so no LOCATION repeats: with two strangers the first
        // call sends /d0.xml to /d19.xml, taking turns.
        const std::string n = std::to_string(floods_++);
        const std::string answer = search_answer("urn:schemas-upnp-org:device:InternetGatewayDevice:1", "flood-" + n,
                                                 "http://" + address + ":" + std::to_string(kHttpPort) + "/d" + n +
                                                     ".xml");
        sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&searcher_), sizeof searcher_);
      }
    }
  }

  void serve_http(int listener) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    // Without a limit, a client that connects and says nothing would stop the whole router; this
    // way recv gives up after two seconds.
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char chunk[4096];
    while (true) {
      const size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string length = header_value(request, "Content-Length");
        // Complete once the body has arrived too: with the blank line at 100 and a length of 20,
        // that takes 124 bytes. A GET has no length header, atoi of the empty text gives 0, and it
        // is complete at the blank line.
        if (request.size() >= end + 4 + static_cast<size_t>(std::atoi(length.c_str()))) break;
      }
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      // On a close, an error or a timeout, whatever has arrived is handled as it is.
      if (got <= 0) break;
      request.append(chunk, static_cast<size_t>(got));
    }
    sockaddr_in local{};
    socklen_t local_length = sizeof local;
    // The listener takes connections on every address, so this finds the one the client called. In
    // the record it tells a request to the router from one to a stranger.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length);
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
    if (request.rfind("GET ", 0) == 0) {
      // The text between the method and the next space: in "GET /rootDesc.xml HTTP/1.1" that space
      // is at 17, which gives 13 characters.
      const std::string path = request.substr(4, request.find(' ', 4) - 4);
      if (config_.record_http) record(file_, std::string("GET ") + address + " " + path);
      // Comes before the scripted descriptions, so the paths a flood advertises, such as /d7.xml,
      // get a plain 404.
      if (path != "/rootDesc.xml") {
        send_http(fd, 404, "");
      } else if (config_.description == FakeRouterConfig::Description::endless) {
        send_endless(fd, description(config_.control_url));
      } else if (config_.description == FakeRouterConfig::Description::silent) {
        hold_silently(fd);
      } else {
        send_http(fd, 200, description(config_.control_url));
      }
    } else {
      std::string action = header_value(request, "SOAPAction");
      // Keeps what follows the '#' of a quoted service#action value; the loop below drops the
      // closing quote. With no '#', npos + 1 is 0 and the whole value stays.
      action = action.substr(action.find('#') + 1);
      while (!action.empty() && (action.back() == '"' || action.back() == ' ')) action.pop_back();
      if (config_.record_http) record(file_, std::string("SOAP ") + address + " " + action);
      control(fd, action, request);
    }
    close(fd);
  }

  void control(int fd, const std::string& action, const std::string& request) {
    if (action == "GetStatusInfo") {
      send_http(fd, 200, soap_answer(action, "<NewConnectionStatus>Connected</NewConnectionStatus>"
                                             "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                                             "<NewUptime>100</NewUptime>"));
    } else if (action == "GetExternalIPAddress") {
      send_http(fd, 200, soap_answer(action, "<NewExternalIPAddress>" + config_.upnp_external +
                                                 "</NewExternalIPAddress>"));
    } else if (action == "AddPortMapping") {
      // Takes one entry per request and then repeats the last: {718, 0} refuses the first request
      // and grants all later ones. The list must have at least one entry, or size() - 1 wraps
      // round.
      const int answer = config_.add_answers[std::min(adds_, config_.add_answers.size() - 1)];
      ++adds_;
      // Recorded before the answer goes out, so a client that has its answer finds the line
      // already there.
      record(file_, "ADD " + element(request, "NewExternalPort") + " " + element(request, "NewInternalPort") + " " +
                        element(request, "NewInternalClient") + " " + element(request, "NewLeaseDuration") + " -> " +
                        std::to_string(answer));
      if (answer == 0) {
        send_http(fd, 200, soap_answer(action, ""));
      } else {
        send_http(fd, 500, soap_fault(answer));
      }
    } else if (action == "DeletePortMapping") {
      record(file_, "DELETE " + element(request, "NewExternalPort"));
      if (config_.silent_delete) {
        // The request is on record, but the client hears nothing. The main loop waits here as
        // well, until the client gives up.
        hold_silently(fd);
      } else {
        send_http(fd, 200, soap_answer(action, ""));
      }
    } else {
      // 401 is UPnP's code for an invalid action.
      send_http(fd, 500, soap_fault(401));
    }
  }

  // NAT-PMP: the internet address, and TCP mappings as scripted.
  void answer_natpmp(int fd, const uint8_t* in, ssize_t got, const sockaddr_in& from) {
    // Version 0, then the opcode plus 128 to mark an answer: 128 for the address request, changed
    // to 130 below for a TCP mapping. The zero result bytes mean success.
    uint8_t out[16] = {0, 128};
    out[7] = 100;  // seconds since the router's mapping table began
    if (got == 2 && in[1] == 0) {
      inet_pton(AF_INET, config_.upnp_external.c_str(), out + 8);
      sendto(fd, out, 12, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
      return;
    }
    // Opcode 2 maps TCP. Other opcodes and requests cut short get no answer.
    if (got < 12 || in[1] != 2) return;
    const int internal = in[4] << 8 | in[5];
    const int external = in[6] << 8 | in[7];
    const uint32_t lifetime = uint32_t{in[8]} << 24 | uint32_t{in[9]} << 16 | uint32_t{in[10]} << 8 | in[11];
    // A lifetime of 0 deletes, and its answer carries port 0 and lifetime 0. Otherwise the config
    // decides, and a negative value there grants what was asked. With natpmp_port at 4000, a
    // request for 26989 gets 4000.
    const int port = lifetime == 0 ? 0 : config_.natpmp_port >= 0 ? config_.natpmp_port : external;
    const uint32_t granted = lifetime == 0 ? 0
                             : config_.natpmp_lifetime >= 0 ? static_cast<uint32_t>(config_.natpmp_lifetime)
                                                            : lifetime;
    record(file_, "NATPMP " + std::to_string(internal) + " " + std::to_string(external) + " " +
                      std::to_string(lifetime) + " -> " + std::to_string(port) + " " + std::to_string(granted));
    out[1] = 130;
    out[8] = in[4];
    out[9] = in[5];
    out[10] = static_cast<uint8_t>(port >> 8);
    out[11] = static_cast<uint8_t>(port);
    // Highest byte first, as the protocol sends its numbers: shifts of 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(granted >> (24 - 8 * i));
    sendto(fd, out, 16, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  }

  void answer_udp(int fd) {
    uint8_t in[1100];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got >= 2 && in[0] == 0) {
      if (config_.natpmp) answer_natpmp(fd, in, got, from);
      return;  // otherwise NAT-PMP requests go unanswered
    }
    // Takes only version 2 with opcode 1, a MAP request; its 24 byte header and 36 bytes of
    // mapping make the 60.
    if (!config_.pcp || got < 60 || in[0] != 2 || in[1] != 1) return;
    uint8_t out[60] = {};
    if (config_.pcp_mode == FakeRouterConfig::PcpMode::nat_pmp_only) {
      // How a router that knows only NAT-PMP refuses PCP: version 0, the opcode with its answer
      // bit, and result 1 for an unsupported version.
      const uint8_t unsupported[8] = {0, 0x81, 0, 1, 0, 0, 0, 9};
      sendto(fd, unsupported, sizeof unsupported, 0, reinterpret_cast<sockaddr*>(&from), length);
      return;
    }
    const uint32_t lifetime = uint32_t{in[4]} << 24 | uint32_t{in[5]} << 16 | uint32_t{in[6]} << 8 | in[7];
    int result = 0;
    // A deletion always succeeds and uses up no scripted result, so cleaning up can't shift what
    // later requests get. As with add_answers, the list must not be empty.
    if (lifetime != 0) {
      result = config_.pcp_results[std::min(maps_, config_.pcp_results.size() - 1)];
      ++maps_;
    }
    char nonce[25] = {};
    // Each call writes two digits and a terminator that the next one overwrites; 24 digits and the
    // last terminator fill the 25 bytes.
    for (int i = 0; i < 12; ++i) std::snprintf(nonce + 2 * i, 3, "%02x", in[24 + i]);
    const int internal = in[40] << 8 | in[41];
    const int external = in[42] << 8 | in[43];
    record(file_, "MAP " + std::to_string(lifetime) + " " + nonce + " " + std::to_string(internal) + " " +
                      std::to_string(external) + " -> " + std::to_string(result));
    out[0] = 2;
    out[1] = 0x81;
    out[3] = static_cast<uint8_t>(result);
    // Grants the lifetime that was asked for, unless the config sets another one below.
    std::memcpy(out + 4, in + 4, 4);
    if (lifetime != 0 && config_.pcp_lifetime >= 0) {
      for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(config_.pcp_lifetime >> (24 - 8 * i));
    }
    std::memcpy(out + 24, in + 24, 12);
    // Byte 35 is the last of the echoed nonce; one flipped bit makes the answer match no request,
    // so a client should ignore it.
    if (config_.pcp_mode == FakeRouterConfig::PcpMode::wrong_nonce) out[35] ^= 1;
    out[36] = 6;
    // Copies the internal port and the suggested external one together.
    std::memcpy(out + 40, in + 40, 4);
    // A client that suggests no external port gets its internal one, unless pcp_port overrides it
    // next.
    if (external == 0 && lifetime != 0) std::memcpy(out + 42, in + 40, 2);
    if (lifetime != 0 && config_.pcp_port >= 0) {
      out[42] = static_cast<uint8_t>(config_.pcp_port >> 8);
      out[43] = static_cast<uint8_t>(config_.pcp_port);
    }
    // The address field holds 16 bytes, so an IPv4 address goes in mapped form: ten zero bytes,
    // two of 0xFF, then the four of the address.
    out[54] = 0xFF;
    out[55] = 0xFF;
    inet_pton(AF_INET, config_.upnp_external.c_str(), out + 56);
    // More than one plays a repeated answer and 0 a lost one; the request is on record either way.
    for (int i = 0; i < config_.pcp_answers && !stopping; ++i) {
      sendto(fd, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  FakeRouterConfig config_;
  std::string file_;
  // In the order of config_.strangers; flood() uses one index for both.
  std::vector<int> stranger_sockets_;
  // The sender of the first search, meaningful only once flood_until_ms_ is no longer 0.
  sockaddr_in searcher_{};
  int64_t flood_until_ms_ = 0;
  size_t floods_ = 0;
  std::string real_answer_;
  int64_t real_answer_at_ms_ = 0;
  size_t adds_ = 0;
  size_t maps_ = 0;
};

}  // namespace

void run_fake_router(const FakeRouterConfig& config, const std::string& record_file) {
  FakeRouter(config, record_file).run();
}

}  // namespace zolta::net::testing
