/*
 * Fills buffers with random bytes from the kernel, asking getrandom first and reading /dev/urandom
 * when that fails. system_random_u32 draws its four bytes the same way.
 */
#include "net/system_random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zolta::net {

namespace {

bool fill_from_device(std::span<uint8_t> out) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    // A signal may interrupt the read before it delivers anything; that is retried, while an error
    // or end of file stops the loop and makes the result false.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return done == out.size();
}

}  // namespace

void system_random_bytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // getrandom may return fewer bytes than asked, so the loop continues behind those already
    // filled.
    done += static_cast<size_t>(got);
  }
  // The device starts again at the front of `out`, overwriting a partial result. An empty span is
  // complete from the start and returns here.
  if (done == out.size() || fill_from_device(out)) return;
  // Neither source answered (a system without them): the clock is the last resort.
  uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   reinterpret_cast<uintptr_t>(out.data());
  for (uint8_t& b : out) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    b = static_cast<uint8_t>(state >> 56);
  }
}

uint32_t system_random_u32() {
  uint8_t bytes[4];
  system_random_bytes(bytes);
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace zolta::net
