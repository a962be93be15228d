#include "net/code_text.h"

namespace zolta::net {

std::optional<std::string> clean_code_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    } else if (c != ' ' && c != '\t' && c != '-' && c != '_') {
      return std::nullopt;
    }
  }
  return out;
}

int code_symbol_value(char symbol) {
  const size_t at = kCodeAlphabet.find(symbol);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace zolta::net
