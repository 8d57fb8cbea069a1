// What the terminfo database says about the terminal named by TERM, asked
// without initialising curses or writing anything to the terminal. Kept apart
// because the terminfo header defines macros (columns, lines, bell) that
// clash with ordinary names.
#pragma once

namespace hx {

struct TerminalCaps {
    bool known = false;              // TERM names a terminal the database has
    bool cursor_addressing = false;  // it can place the cursor (curses needs it)
    int colours = 0;                 // number of colours, 0 without colour
};

TerminalCaps terminal_probe();

}  // namespace hx
