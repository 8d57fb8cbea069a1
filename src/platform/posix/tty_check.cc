/*
 * Runs the terminal checks in order and returns the first failure as a phrase for the user; an
 * empty string means the terminal will do.
 */
#include "platform/tty_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/posix/terminal_probe.h"
#include "platform/tty.h"

namespace hx {

namespace {
constexpr int COLUMNS_NEEDED = 80;
constexpr int ROWS_NEEDED = 25;
}  // namespace

std::string tty_unusable_reason() {
    if (!isatty(STDIN_FILENO)) return "standard input is not a terminal";
    if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
    // terminal_probe() would report an unset TERM only as unknown; testing it here gives it its
    // own message and keeps `term` non-null for the one below.
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "TERM is not set";
    const TerminalCaps caps = terminal_probe();
    if (!caps.known || !caps.cursor_addressing)
        return std::string("TERM=") + term + " cannot be driven";
    int rows = 0, cols = 0;
    if (!tty_size(rows, cols)) return "the terminal's size is not known";
    if (cols >= COLUMNS_NEEDED && rows >= ROWS_NEEDED) return {};
    // Window sizes are 16-bit, so the longest text, with 65535x65535, is 54 characters and fits.
    char text[80];
    std::snprintf(text, sizeof text, "terminal is %dx%d; %d columns and %d rows needed", cols, rows,
                  COLUMNS_NEEDED, ROWS_NEEDED);
    return text;
}

}  // namespace hx
