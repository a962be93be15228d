/*
 * Reads a router's UPnP description and sends SOAP actions to the services found in it. fetch_igd
 * downloads the description and read_igd_description turns it into UpnpControl entries;
 * upnp_action then takes such an entry, builds the request with soap_request and has
 * read_soap_answer interpret the reply. The HTTP exchanges get the caller's deadline and `stop`
 * flag, and miniupnpc does the XML parsing and URL joining.
 */
#include "net/upnp_igd.h"

#include <miniupnpc/igd_desc_parse.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnpreplyparse.h>

#include <climits>
#include <cstring>

#include "net/address.h"
#include "net/http_exchange.h"
#include "assets/printable.h"

namespace zolta::net {

namespace {

constexpr size_t kShownUrlBytes = 80;

// The type is later pasted unescaped into an XML attribute and the SOAPAction header, so quotes,
// angle brackets, blanks and line breaks must not get through. An empty type is refused too.
bool service_type_ok(std::string_view type) {
  if (type.empty()) return false;
  for (const char c : type) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string host_header(const HttpUrl& url) { return format_ipv4(url.ipv4) + ":" + std::to_string(url.port); }

// The control address of `service`, resolved as the library resolves it.
std::string control_address(IGDdatas& data, const std::string& location) {
  UPNPUrls urls{};
  GetUPNPUrls(&urls, &data, location.c_str(), 0);
  // The text is copied before FreeUPNPUrls releases the library's strings.
  std::string address = urls.controlURL != nullptr ? urls.controlURL : "";
  FreeUPNPUrls(&urls);
  return address;
}

}  // namespace

IgdDescription read_igd_description(std::string_view description, const HttpUrl& location, uint32_t device) {
  IgdDescription out;
  // Nothing is parsed above the limit, which also keeps the size within the int that the parser
  // takes.
  if (description.size() > kUpnpMaxAnswerBytes) return out;
  IGDdatas data{};
  parserootdesc(description.data(), static_cast<int>(description.size()), &data);
  const std::string location_text = location.text();
  for (int i = 0; i < 2; ++i) {
    // GetUPNPUrls builds the control address from data.first, so the second service is swapped
    // into that place for its turn.
    if (i == 1) std::swap(data.first, data.second);
    const std::string type(data.first.servicetype, strnlen(data.first.servicetype, sizeof data.first.servicetype));
    if (type.empty() || data.first.controlurl[0] == '\0') continue;
    if (!service_type_ok(type)) continue;
    const std::string address = control_address(data, location_text);
    const auto url = parse_http_url(address);
    // The control address has to be on the device that was asked, and a device address in
    // 127.x.x.x is refused even when the two agree. A refusal skips just this service: `problem`
    // may be set although the other one was accepted, and a second refusal replaces the first
    // text.
    if (!url || url->ipv4 != device || (device >> 24) == 127) {
      out.problem = "the device at " + format_ipv4(device) + " gave a control address that isn't its own (" +
                    printable_text(address, kShownUrlBytes) + "); not used.";
      continue;
    }
    out.services.push_back(UpnpControl{*url, type});
  }
  return out;
}

IgdFetch fetch_igd(const HttpUrl& location, uint32_t device, int64_t deadline_ms, const std::atomic<bool>& stop) {
  IgdFetch out;
  // Connection: close asks the device to end the connection after its answer.
  const std::string request = "GET " + location.path + " HTTP/1.1\r\nHost: " + host_header(location) +
                              "\r\nConnection: close\r\nUser-Agent: ZOLTA2026 UPnP/1.1\r\n\r\n";
  const HttpExchange exchange = http_exchange(location, request, kUpnpMaxAnswerBytes, deadline_ms, stop);
  // Copied before the status is checked, so the local address is passed on even when the
  // description couldn't be read.
  out.local_ipv4 = exchange.local_ipv4;
  if (!exchange.answered || exchange.status != 200) {
    out.problem = "reading the description at " + location.text() + " failed: " +
                  (exchange.answered ? "it answered HTTP " + std::to_string(exchange.status) : exchange.error) + ".";
    return out;
  }
  out.fetched = true;
  out.description = read_igd_description(exchange.body, location, device);
  return out;
}

// Returns the first match. A missing name and an empty value both give an empty string.
std::string UpnpReply::value(std::string_view name) const {
  for (const auto& [key, text] : values) {
    if (key == name) return text;
  }
  return {};
}

// `arguments` goes into the body as it stands, so the caller has to supply well-formed, already
// escaped XML elements.
std::string soap_request(const UpnpControl& control, std::string_view action, std::string_view arguments) {
  std::string body =
      "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
  body.append(action).append(" xmlns:u=\"").append(control.service_type).append("\">").append(arguments);
  body.append("</u:").append(action).append("></s:Body></s:Envelope>\r\n");
  // The body is complete by now because Content-Length needs its final size, including the closing
  // line break.
  std::string request = "POST " + control.url.path + " HTTP/1.1\r\nHost: " + host_header(control.url) +
                        "\r\nUser-Agent: ZOLTA2026 UPnP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nContent-Type: text/xml\r\nSOAPAction: \"" + control.service_type + "#";
  request.append(action).append("\"\r\nConnection: close\r\n\r\n").append(body);
  return request;
}

UpnpReply read_soap_answer(int http_status, std::string_view body) {
  UpnpReply reply;
  if (body.size() > kUpnpMaxAnswerBytes) {
    reply.code = UPNPCOMMAND_INVALID_RESPONSE;
    reply.error = "its answer was too long";
    return reply;
  }
  NameValueParserData data{};
  ParseNameValue(body.data(), static_cast<int>(body.size()), &data);
  // Looked for before the HTTP status, because UPnP devices send their error codes with HTTP 500;
  // testing the status first would hide the code.
  if (const char* error = GetValueFromNameValueList(&data, "errorCode")) {
    int code = 0;
    size_t digits = 0;
    // Reads at most six digits, which can't overflow an int: "718" goes 7, 71, 718. Text without
    // digits, with other characters or with more digits becomes the unknown-error code.
    for (; digits < 6 && error[digits] >= '0' && error[digits] <= '9'; ++digits) {
      code = code * 10 + (error[digits] - '0');
    }
    reply.code = digits > 0 && error[digits] == '\0' ? code : UPNPCOMMAND_UNKNOWN_ERROR;
  } else if (http_status != 200) {
    reply.code = UPNPCOMMAND_HTTP_ERROR;
    reply.error = "it answered HTTP " + std::to_string(http_status);
  } else {
    for (const NameValue* at = data.l_head; at != nullptr; at = at->l_next) {
      // The names and values are fixed arrays in the library's list; strnlen bounds the copy to
      // the array, and the copies outlive the list cleared below.
      reply.values.emplace_back(std::string(at->name, strnlen(at->name, sizeof at->name)),
                                std::string(at->value, strnlen(at->value, sizeof at->value)));
    }
  }
  ClearNameValueList(&data);
  return reply;
}

UpnpReply upnp_action(const UpnpControl& control, std::string_view action, std::string_view arguments,
                      int64_t deadline_ms, const std::atomic<bool>& stop) {
  const HttpExchange exchange =
      http_exchange(control.url, soap_request(control, action, arguments), kUpnpMaxAnswerBytes, deadline_ms, stop);
  // Without an HTTP answer there is no status or body to interpret, so the exchange's own error
  // text is passed on with a negative code.
  if (!exchange.answered) {
    UpnpReply reply;
    reply.code = UPNPCOMMAND_HTTP_ERROR;
    reply.error = exchange.error;
    return reply;
  }
  return read_soap_answer(exchange.status, exchange.body);
}

}  // namespace zolta::net
