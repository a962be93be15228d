// What the desktop reads from an application's desktop entry file to open links with it:
// the types it opens, the command it runs and whether it is hidden.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolta {

struct DesktopEntry {
  std::vector<std::string> mime_types;  // MimeType, one type each
  std::string exec;                     // Exec, its string escapes undone
  std::string try_exec;                 // TryExec, likewise
  bool hidden = false;                  // Hidden=true: as if the entry weren't there
};

// The keys above from the file's [Desktop Entry] group; other groups, localised keys and
// lines that aren't "Key=Value" are passed over. Never fails.
DesktopEntry parse_desktop_entry(std::string_view text);

// The program that an Exec command line runs: its first argument with the quoting undone;
// empty when there is none or its quotes don't close.
std::string exec_program(std::string_view exec);

}  // namespace zolta
