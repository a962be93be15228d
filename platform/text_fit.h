// Text fitted into a number of 8-unit character cells, for the status lines and labels
// drawn on a canvas: a path or name cut from the left so that its end shows, a sentence
// cut at its end so that its start reads (a file it names losing its folders first).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zolta {

// For paths, file names and typed text. The text itself when n <= 3 or it has at most
// n characters (UTF-8); else "..." and its last n - 3 characters.
std::string fit_left(std::string text, size_t n);

// For sentences. The text itself when n <= 3 or it has at most n characters; else its
// first n - 3 characters, less the spaces they end with, and "...".
std::string fit_right(std::string text, size_t n);

// For a sentence that names a file by `path` (which `text` holds): the path's folders are
// cut from the left ("...") until the sentence fits or the file's own name is all that
// is left of the path, so that the name and what follows it show; then as fit_right.
std::string fit_right(std::string text, std::string_view path, size_t n);

}  // namespace zolta
