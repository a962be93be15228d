// Desktop entry files from the user's and the system's data folders: reading one never
// fails, and the program of its Exec line is a part of that line's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desktop_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zolta::DesktopEntry entry = zolta::parse_desktop_entry(text);
  const std::string program = zolta::exec_program(entry.exec);
  if (program.size() > entry.exec.size()) std::abort();
  for (const std::string& type : entry.mime_types) {
    if (type.empty() || type.size() > text.size()) std::abort();
  }
  return 0;
}
