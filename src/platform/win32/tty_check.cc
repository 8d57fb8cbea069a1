/*
 * Tells whether the console can be used: the first check that fails, from the two standard handles
 * to the window's size, gives its reason, and an empty string means all passed.
 */
#include "platform/tty_check.h"

#include <windows.h>

#include <cstdio>

#include "platform/tty.h"
#include "platform/win32/console.h"

namespace hx {

namespace {
constexpr int COLUMNS_NEEDED = 80;
constexpr int ROWS_NEEDED = 25;
}  // namespace

std::string tty_unusable_reason() {
    DWORD mode = 0;
    // Fails for a redirected handle, a file or pipe; the mode itself is not used.
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return "standard input is not a console";
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return "standard output is not a console";
    const std::string missing = console_unusable_reason();
    if (!missing.empty()) return missing;
    int rows = 0, cols = 0;
    if (!tty_size(rows, cols)) return "the console's size is not known";
    // 80x25 just passes; 79x25 gets the message.
    if (cols >= COLUMNS_NEEDED && rows >= ROWS_NEEDED) return {};
    char text[80];
    std::snprintf(text, sizeof text, "console is %dx%d; %d columns and %d rows needed", cols, rows,
                  COLUMNS_NEEDED, ROWS_NEEDED);
    return text;
}

}  // namespace hx
