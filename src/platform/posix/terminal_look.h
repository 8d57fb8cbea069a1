// How a PC text attribute looks on a terminal: low nibble the foreground
// (bit 3 bright), bits 4-6 the background, bit 7 blink. Pure, so the mapping
// can be checked without a terminal.
#pragma once

#include <cstdint>

namespace hx {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey)
// against the curses order (black, red, green, yellow, blue, magenta, cyan,
// white), both ways: the table is its own inverse.
inline constexpr int CURSES_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct TerminalLook {
    int fg = -1;  // curses colour number (0-15); -1 on a terminal without colours
    int bg = -1;  // curses colour number (0-7); -1 on a terminal without colours
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const TerminalLook&) const = default;
};

// `colours` is what the terminal offers: 16 (bright colours of their own),
// 8 (bright shown as bold) or 0 (monochrome: normal, reverse when the
// background is not black, bold when bright). A terminal that cannot blink
// (`can_blink` false) shows blinking cells underlined, so that they still
// differ from plain and from inverse ones.
TerminalLook terminal_look(uint8_t attr, int colours, bool can_blink = true);

}  // namespace hx
