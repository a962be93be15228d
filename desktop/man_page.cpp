// zolta_man_page <program> <template> <output> <version> <date>: a program's manual page, its
// template with the program's usage text (as --help prints it) put in as roff, so the two never differ.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "sfx/run.h"

namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

// A word that names an option ("--game", "[--[no-]launcher]", "(--no-launcher:"): its
// hyphens are minus signs, which the reader types.
bool option_word(std::string_view word) {
  const size_t start = word.find_first_not_of("[(\"'");
  return word.find("--") != std::string_view::npos || (start != std::string_view::npos && word[start] == '-');
}

// The text as roff input: backslashes and the hyphens of options escaped, spaces inside
// brackets unbreakable (with `keep_brackets`), and a leading "." or "'" kept as text.
std::string roff_text(std::string_view text, bool keep_brackets = false) {
  std::string out;
  int depth = 0;
  size_t word_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 0 || text[i - 1] == ' ') word_start = i;
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      const size_t end = text.find(' ', word_start);
      out += option_word(text.substr(word_start, end - word_start)) ? "\\-" : "-";
    } else if (c == ' ' && keep_brackets && depth > 0) {
      out += "\\ ";
    } else {
      out += c;
    }
    if (c == '[') ++depth;
    if (c == ']' && depth > 0) --depth;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

struct Usage {
  std::string synopsis;  // the program's name in bold, then its arguments
  std::string options;   // the text up to its first empty line: paragraphs, headings and options
  std::string notes;     // the text after it
};

// The usage text in three parts of roff. A line at the left margin that ends in ":" heads the
// options after it; an option's line starts with two spaces, its description starts after the
// next two, and deeper lines go on with it.
Usage roff_usage(const std::string& program, std::string_view text) {
  const std::vector<std::string> lines = lines_of(text);
  Usage usage;
  size_t i = 0;
  const std::string head = "Usage: " + program;
  if (lines.empty() || lines[0].rfind(head, 0) != 0) return usage;
  std::string arguments = trimmed(lines[0].substr(head.size()));
  for (i = 1; i < lines.size() && lines[i].rfind("   ", 0) == 0; ++i) arguments += " " + trimmed(lines[i]);
  usage.synopsis = ".B " + program + "\n" + roff_text(arguments, true) + "\n";

  std::string* part = &usage.options;
  bool in_paragraph = false;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (trimmed(line).empty()) {
      part = &usage.notes;
      in_paragraph = false;
    } else if (line[0] != ' ' && line.back() == ':') {
      *part += ".SS\n" + roff_text(line.substr(0, line.size() - 1)) + "\n";
      in_paragraph = false;
    } else if (line[0] != ' ') {
      if (!in_paragraph && !part->empty()) *part += ".PP\n";
      *part += roff_text(line) + "\n";
      in_paragraph = true;
    } else if (line.rfind("   ", 0) == 0) {
      *part += roff_text(trimmed(line)) + "\n";
    } else {
      const size_t gap = line.find("  ", 2);
      *part += ".TP\n\\fB" + roff_text(trimmed(line.substr(0, gap))) + "\\fR\n";
      if (gap != std::string::npos) *part += roff_text(trimmed(line.substr(gap))) + "\n";
      in_paragraph = false;
    }
  }
  return usage;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A "@NAME@" left in the page: a place of the template that this program doesn't fill.
bool holds_marker(std::string_view page) {
  for (size_t at = page.find('@'); at != std::string_view::npos; at = page.find('@', at + 1)) {
    size_t end = at + 1;
    while (end < page.size() && page[end] >= 'A' && page[end] <= 'Z') ++end;
    if (end > at + 1 && end < page.size() && page[end] == '@') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "Usage: zolta_man_page <program> <template> <output> <version> <date>\n";
    return 2;
  }
  const std::string program = argv[1];
  const char* const text = program == "zolta2026" ? zolta::kUsage : program == "zolta_sfx" ? zolta::sfx::kUsage : nullptr;
  if (text == nullptr) {
    std::cerr << "zolta_man_page: no usage text of " << program << "\n";
    return 2;
  }
  for (const char* c = text; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) {
      std::cerr << "zolta_man_page: the usage text of " << program << " is not plain ASCII\n";
      return 1;
    }
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in) {
    std::cerr << "zolta_man_page: can't read " << argv[2] << "\n";
    return 1;
  }
  const Usage usage = roff_usage(program, text);
  if (usage.synopsis.empty()) {
    std::cerr << "zolta_man_page: the usage text of " << program << " doesn't start with \"Usage: " << program
              << "\"\n";
    return 1;
  }
  replace_all(page, "@SYNOPSIS@\n", usage.synopsis);
  replace_all(page, "@OPTIONS@\n", usage.options);
  replace_all(page, "@NOTES@\n", usage.notes);
  replace_all(page, "@VERSION@", argv[4]);
  replace_all(page, "@DATE@", argv[5]);
  if (holds_marker(page)) {
    std::cerr << "zolta_man_page: " << argv[2] << " holds a place this program doesn't fill\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "zolta_man_page: can't write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
