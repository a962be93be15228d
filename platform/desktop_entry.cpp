/*
 * Reads the text line by line, keeping a few keys of one group, and takes the program out of a
 * command line. Two layers of escaping are undone in order: the string escapes while parsing, then
 * the quoting in exec_program, which so expects a value that parse_desktop_entry has already
 * unescaped. A key given twice keeps its last value.
 */
#include "platform/desktop_entry.h"

namespace zolta {
namespace {

constexpr std::string_view kSpace = " \t";

std::string_view trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(kSpace);
  // For blank text the substr below would start at npos and throw.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

// A string value's escapes (\s \n \t \r \\) undone; another escaped character stays as written.
std::string unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

// A list value's items, split at ";" (not at "\;"), each unescaped; empty items dropped.
std::vector<std::string> list_items(std::string_view value) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < value.size(); ++i) {
    // Only the separator's escape is resolved here, the others being left for unescaped():
    // "a\;b;c" gives "a;b" and "c".
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (value[i] == ';') {
      if (!item.empty()) items.push_back(unescaped(item));
      item.clear();
    } else {
      item += value[i];
    }
  }
  if (!item.empty()) items.push_back(unescaped(item));
  return items;
}

}  // namespace

DesktopEntry parse_desktop_entry(std::string_view text) {
  DesktopEntry entry;
  bool in_entry = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves text empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Another group's header turns this off again, so its keys can't replace those already read.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    // Only the first "=" splits the line: "Exec=env A=b app" keeps "env A=b app" as its value.
    const size_t equals = line.find('=');
    if (!in_entry || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "MimeType") {
      entry.mime_types = list_items(value);
    } else if (key == "Exec") {
      entry.exec = unescaped(value);
    } else if (key == "TryExec") {
      entry.try_exec = unescaped(value);
    } else if (key == "Hidden") {
      entry.hidden = value == "true";
    }
  }
  return entry;
}

std::string exec_program(std::string_view exec) {
  exec = trimmed(exec);
  if (exec.empty()) return {};
  if (exec.front() != '"') return std::string(exec.substr(0, exec.find_first_of(kSpace)));
  // A quoted argument: a backslash takes the next character as it is.
  std::string program;
  for (size_t i = 1; i < exec.size(); ++i) {
    if (exec[i] == '"') return program;
    // The backslash is stepped over before the next character is added, so an escaped quote
    // doesn't close the argument: "a\"b" gives a"b.
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    program += exec[i];
  }
  return {};
}

}  // namespace zolta
