#include "net/direct_code.h"

#include <vector>

#include "net/code_text.h"

namespace zolta::net {

namespace {

constexpr uint32_t kShortSymbols = 11;  // 55 data bits
constexpr uint32_t kLongSymbols = 15;   // 75 data bits

// Data bits, most significant first, gathered into 5-bit symbols.
class SymbolWriter {
 public:
  void put(uint64_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
      pending_ = pending_ << 1 | static_cast<uint32_t>((value >> i) & 1);
      if (++count_ == 5) {
        symbols.push_back(static_cast<int>(pending_));
        pending_ = 0;
        count_ = 0;
      }
    }
  }
  std::vector<int> symbols;

 private:
  uint32_t pending_ = 0;
  uint32_t count_ = 0;
};

class SymbolReader {
 public:
  explicit SymbolReader(const std::vector<int>& symbols) : symbols_(symbols) {}
  uint64_t take(uint32_t bits) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits; ++i, ++at_) {
      const int symbol = symbols_[at_ / 5];
      value = value << 1 | static_cast<uint64_t>((symbol >> (4 - at_ % 5)) & 1);
    }
    return value;
  }

 private:
  const std::vector<int>& symbols_;
  size_t at_ = 0;
};

// Luhn mod 32 over the data symbols, last symbol weighted 2.
int check_symbol(const std::vector<int>& symbols, size_t count) {
  uint32_t sum = 0;
  uint32_t factor = 2;
  for (size_t i = count; i-- > 0;) {
    const uint32_t product = factor * static_cast<uint32_t>(symbols[i]);
    sum += product / 32 + product % 32;
    factor = factor == 2 ? 1 : 2;
  }
  return static_cast<int>((32 - sum % 32) % 32);
}

bool diallable(uint32_t ipv4) {
  if ((ipv4 >> 24) == 0) return false;    // 0.0.0.0/8: "this network", dials this computer
  if ((ipv4 >> 28) == 0xE) return false;  // 224.0.0.0/4: multicast
  return ipv4 != 0xFFFFFFFF;              // limited broadcast
}

}  // namespace

DirectCode DirectCode::make(uint32_t ipv4, uint16_t port, std::mt19937_64& engine) {
  const uint64_t draw = engine();
  const uint32_t bits = port == kDefaultPort ? kShortSecretBits : kLongSecretBits;
  return DirectCode{ipv4, port, static_cast<uint32_t>(draw & ((uint64_t{1} << bits) - 1))};
}

std::string DirectCode::encode() const {
  SymbolWriter writer;
  if (port == kDefaultPort && secret < (uint32_t{1} << kShortSecretBits)) {
    writer.put(0b01, 2);
    writer.put(ipv4, 32);
    writer.put(secret, kShortSecretBits);
  } else {
    writer.put(0b10, 2);
    writer.put(ipv4, 32);
    writer.put(port, 16);
    writer.put(secret & ((uint32_t{1} << kLongSecretBits) - 1), kLongSecretBits);
  }
  std::vector<int>& symbols = writer.symbols;
  symbols.push_back(check_symbol(symbols, symbols.size()));
  std::string text;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0 && i % 4 == 0) text.push_back('-');
    text.push_back(kCodeAlphabet[static_cast<size_t>(symbols[i])]);
  }
  return text;
}

std::optional<DirectCode> DirectCode::decode(std::string_view text) {
  const auto clean = clean_code_text(text);
  if (!clean || (clean->size() != kShortSymbols + 1 && clean->size() != kLongSymbols + 1)) return std::nullopt;
  std::vector<int> symbols;
  symbols.reserve(clean->size());
  for (const char c : *clean) {
    const int value = code_symbol_value(c);
    if (value < 0) return std::nullopt;
    symbols.push_back(value);
  }
  if (symbols.back() != check_symbol(symbols, symbols.size() - 1)) return std::nullopt;
  const bool is_short = symbols.size() == kShortSymbols + 1;
  SymbolReader reader(symbols);
  if (reader.take(2) != (is_short ? 0b01u : 0b10u)) return std::nullopt;
  DirectCode code;
  code.ipv4 = static_cast<uint32_t>(reader.take(32));
  if (is_short) {
    code.port = kDefaultPort;
    code.secret = static_cast<uint32_t>(reader.take(kShortSecretBits));
  } else {
    code.port = static_cast<uint16_t>(reader.take(16));
    code.secret = static_cast<uint32_t>(reader.take(kLongSecretBits));
  }
  if (code.port == 0 || !diallable(code.ipv4)) return std::nullopt;
  return code;
}

std::string DirectCode::key() const { return "code:" + std::to_string(secret); }

}  // namespace zolta::net
