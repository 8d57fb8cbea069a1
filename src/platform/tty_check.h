// Why the terminal cannot carry the interactive program, in a technician's
// words ("terminal is 80x24; 80 columns and 25 rows needed", "standard input
// is not a terminal", "TERM=dumb cannot be driven"); empty when it can.
// Only asks: nothing is drawn and curses is not started.
#pragma once

#include <string>

namespace hx {

std::string tty_unusable_reason();

}  // namespace hx
