#include "platform/posix/terminal_probe.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace hx {

TerminalCaps terminal_probe() {
    TerminalCaps caps;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return caps;

    // setupterm() installs the terminal it loads as the current one; keep the
    // one curses may already have and free the probe afterwards.
    TERMINAL* previous = cur_term;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        set_curterm(previous);
        return caps;
    }
    caps.known = true;
    char* cup = tigetstr("cup");
    caps.cursor_addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    int colours = tigetnum("colors");
    caps.colours = colours > 0 ? colours : 0;
    TERMINAL* probe = set_curterm(previous);
    del_curterm(probe);
    return caps;
}

}  // namespace hx
