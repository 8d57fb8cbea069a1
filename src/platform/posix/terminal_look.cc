/*
 * Splits the attribute byte into bit fields, then settles them as monochrome attributes or as
 * table colours.
 */
#include "platform/posix/terminal_look.h"

namespace hx {

TerminalLook terminal_look(uint8_t attr, int colours, bool can_blink) {
    TerminalLook look;
    int fg = attr & 0x07;
    bool bright = (attr & 0x08) != 0;
    int bg = (attr >> 4) & 0x07;
    const bool blinking = (attr & 0x80) != 0;
    look.blink = blinking && can_blink;
    look.underline = blinking && !can_blink;
    // Leaves fg and bg at -1, so no colour is ever selected.
    if (colours <= 0) {
        look.reverse = bg != 0;
        look.bold = bright;
        return look;
    }
    look.fg = CURSES_COLOUR[fg];
    look.bg = CURSES_COLOUR[bg];
    // Attribute 0x0E: foreground 6 maps to 3, then becomes 11 with 16 colours, or stays 3 in bold
    // with 8.
    if (bright) {
        if (colours >= 16)
            look.fg += 8;
        else
            look.bold = true;
    }
    return look;
}

}  // namespace hx
