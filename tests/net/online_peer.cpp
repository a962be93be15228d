// A small host-or-join program for the two-process online link tests.
// Usage: net_online_peer --server URL (--host | --join CODE) [--bytes N]
//        [--drop MS] [--no-codes] [--no-direct] [--loopback] [--public ADDRESS] [--seconds S]
// The host prints "CODE <room code>" and "DIRECT <direct code>" once they are
// ready. Once connected, both send N bytes (at most 48 KiB ahead of what they
// have read), check what they read, drop their connection once for MS ms
// halfway, then send one closing byte; they print "ROUTE <route>" and "OK", or
// "FAIL <why>", and exit 0 on success.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/online_link.h"

namespace {

uint8_t pattern(size_t position, bool host) { return static_cast<uint8_t>((position * (host ? 13 : 29)) >> 2); }

int fail(const std::string& why) {
  std::printf("FAIL %s\n", why.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zolta::net;
  OnlineOptions options;
  options.game = "1A2B3C4D";
  options.port = 0;
  options.lan_port = 0;
  bool host = false;
  std::string code;
  size_t total = 1 << 20;
  int drop_ms = 0;
  int seconds = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (arg == "--server") options.server = value();
    else if (arg == "--host") host = true;
    else if (arg == "--join") code = value();
    else if (arg == "--bytes") total = std::stoul(value());
    else if (arg == "--drop") drop_ms = std::stoi(value());
    else if (arg == "--no-codes") options.use_direct_codes = false;
    else if (arg == "--no-direct") options.try_direct = false;
    else if (arg == "--loopback") options.loopback_only = true;
    else if (arg == "--public") options.public_address = value();
    else if (arg == "--seconds") seconds = std::stoi(value());
    else return fail("unknown option " + arg);
  }
  auto link = host ? OnlineLink::host(options) : OnlineLink::join(options, code);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool room_told = false, direct_told = false;
  while (!link->connected()) {
    if (std::chrono::steady_clock::now() > end) return fail("not connected: " + link->status().detail);
    const OnlineStatus status = link->status();
    if (status.state == LinkState::failed) return fail(status.detail);
    if (host && !room_told && status.room.state == RouteState::ready) {
      std::printf("CODE %s\n", status.room.code.c_str());
      std::fflush(stdout);
      room_told = true;
    }
    if (host && !direct_told && status.internet.state == RouteState::ready) {
      std::printf("DIRECT %s\n", status.internet.code.c_str());
      std::fflush(stdout);
      direct_told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  size_t sent = 0;
  std::vector<uint8_t> got;
  got.reserve(total + 1);
  bool dropped = drop_ms == 0;
  bool closing_sent = false;
  uint8_t buffer[4096];
  while (got.size() < total + 1) {
    if (std::chrono::steady_clock::now() > end) {
      return fail("timed out: sent " + std::to_string(sent) + ", read " + std::to_string(got.size()) + ", " +
                  link->status().detail);
    }
    if (!link->connected() && link->status().state != LinkState::reconnecting &&
        link->status().state != LinkState::friend_reconnecting) {
      return fail("link lost: " + link->status().detail);
    }
    if (sent < total && sent < got.size() + 49'152) {
      std::vector<uint8_t> chunk(std::min<size_t>(2000, total - sent));
      for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = pattern(sent + k, host);
      link->send(chunk);
      sent += chunk.size();
    }
    while (size_t n = link->receive(buffer)) got.insert(got.end(), buffer, buffer + n);
    if (!closing_sent && sent == total && got.size() >= total) {
      const uint8_t closing = 0xC5;
      link->send(std::span(&closing, 1));
      closing_sent = true;
    }
    if (!dropped && sent >= total / 2) {
      link->simulate_drop(drop_ms);
      dropped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (size_t p = 0; p < total; ++p) {
    if (got[p] != pattern(p, !host)) return fail("byte " + std::to_string(p) + " is wrong");
  }
  if (got[total] != 0xC5) return fail("no closing byte");
  const OnlineStatus status = link->status();
  std::printf("ROUTE %s\nRESUMES %u\nOK\n", to_string(status.route).c_str(), status.link.resumes);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the friend's last byte may still travel
  return 0;
}
