// Text that the start-up and unattended programming write to standard output,
// and the diagnostics beside it on standard error (never to the screen).
// Tests catch it in a string instead.
#pragma once

#include <string>

namespace hx {

// Control characters other than line ends and tabs are written escaped
// (platform/shown_name.h), here and on standard error.
void console_write(const std::string& text);
// A numbered message as the program words it: the text, a blank, the number.
std::string numbered_message(const char* text, int number);
// Catch console text in *sink from now on; nullptr writes to standard output.
void console_capture(std::string* sink);
// Diagnostics and hints for standard error, caught the same way.
void console_error(const std::string& text);
void console_error_capture(std::string* sink);

}  // namespace hx
