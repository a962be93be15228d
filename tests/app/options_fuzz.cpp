// Command lines: the input is split at zero bytes into arguments; parsing either
// gives options and writes nothing, or gives none and writes one message, and never
// crashes. The parser's message is caught through the C stream `stderr` and checked;
// the error file descriptor itself stays as it is, so sanitizer and fuzzer reports
// are never lost.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// The text written to the C stream `stderr` while it lives.
class CaughtMessages {
 public:
  CaughtMessages() : real_(stderr), stream_(open_memstream(&text_, &size_)) {
    if (stream_ != nullptr) stderr = stream_;
  }
  ~CaughtMessages() {
    stderr = real_;
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(text_);
  }
  CaughtMessages(const CaughtMessages&) = delete;
  CaughtMessages& operator=(const CaughtMessages&) = delete;

  std::string text() {
    if (stream_ == nullptr) return {};
    std::fflush(stream_);
    return std::string(text_, size_);
  }

 private:
  std::FILE* real_;
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* stream_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"zolta2026"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  bool parsed = false;
  std::string message;
  {
    CaughtMessages caught;
    parsed = zolta::parse_args(static_cast<int>(args.size()), argv.data()).has_value();
    message = caught.text();
  }
  if (parsed != message.empty()) {
    std::fprintf(stderr, "options_fuzz: parsed=%d with message \"%s\"\n", parsed ? 1 : 0, message.c_str());
    std::abort();
  }
  return 0;
}
