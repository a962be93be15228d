// How a failure that ends zolta2026 reaches the user: the platform's error log and,
// unless the run has no window of its own, a message box.
#pragma once

#include <string>

namespace zolta {

// Logs the message as an error; with show_box also shows it in a modal error box
// titled "ZOLTA! 2026". Returns normally, also when the box cannot be shown.
void report_error(const std::string& message, bool show_box);

}  // namespace zolta
