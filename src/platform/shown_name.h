// Names from outside (a file, a device, a directory, as typed or configured)
// as a line on standard output or standard error may show them: a control
// character in a name would end the line there, move the cursor or start an
// escape sequence on the technician's terminal, so each is shown escaped
// (\n, \r, \t, \x1b). The shop log keeps names exact in its own escaping.
#pragma once

#include <string>

namespace hx {

// The name with every control character (0x00-0x1F, 0x7F) escaped.
std::string shown_name(const std::string& name);

// Text bound for a terminal: every control character escaped as shown_name
// does, but the line ends ('\n') and tabs the text is laid out with.
std::string shown_text(const std::string& text);

}  // namespace hx
