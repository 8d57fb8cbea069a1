/*
 * Checks how a PC text attribute byte turns into what a curses terminal can show, given its number
 * of colours and whether it can blink. The first test compares whole TerminalLook values against a
 * table, and the second checks how a blinking attribute stays distinct where blinking is not
 * available. Both call terminal_look() directly and open no terminal, so the expectations hold
 * wherever the tests run.
 */
#include "platform/posix/terminal_look.h"

#include <gtest/gtest.h>

namespace hx {
namespace {

// Curses colour numbers.
constexpr int BLACK = 0, RED = 1, GREEN = 2, YELLOW = 3, BLUE = 4, CYAN = 6, WHITE = 7;

TEST(TerminalLook, AttributesOnEachKindOfTerminal) {
    struct Case {
        uint8_t attr;
        int colours;
        TerminalLook look;  // fg, bg, bold, blink, reverse
    };
    // The low nibble is the foreground, bits 4 to 6 the background and bit 7 blink. For 0x1E,
    // foreground 0xE is PC colour 6 plus bright, which becomes curses YELLOW (3) + 8, and
    // background 1 becomes curses BLUE (4).
    const Case cases[] = {
        // The toolkit's styles.
        {0x07, 16, {WHITE, BLACK, false, false, false}},
        {0x70, 16, {BLACK, WHITE, false, false, false}},
        {0x02, 16, {GREEN, BLACK, false, false, false}},
        {0x20, 16, {BLACK, GREEN, false, false, false}},
        {0x03, 16, {CYAN, BLACK, false, false, false}},
        {0x0B, 16, {CYAN + 8, BLACK, false, false, false}},
        // PC order to curses order, bright, blink.
        {0x1E, 16, {YELLOW + 8, BLUE, false, false, false}},
        {0x4C, 16, {RED + 8, RED, false, false, false}},
        {0x9F, 16, {WHITE + 8, BLUE, false, true, false}},
        // Eight colours: bright shown as bold.
        {0x0B, 8, {CYAN, BLACK, true, false, false}},
        {0x1E, 8, {YELLOW, BLUE, true, false, false}},
        {0x07, 8, {WHITE, BLACK, false, false, false}},
        // No colours: normal, reverse, bold.
        {0x07, 0, {-1, -1, false, false, false}},
        {0x02, 0, {-1, -1, false, false, false}},
        {0x70, 0, {-1, -1, false, false, true}},
        {0x20, 0, {-1, -1, false, false, true}},
        {0x0B, 0, {-1, -1, true, false, false}},
        {0xF0, 0, {-1, -1, false, true, true}},
    };
    for (const Case& c : cases) {
        TerminalLook look = terminal_look(c.attr, c.colours);
        // The attribute is cast to int because a uint8_t would print as a character.
        EXPECT_EQ(look, c.look) << "attribute 0x" << std::hex << int(c.attr) << " with " << std::dec
                                << c.colours << " colours: fg " << look.fg << " bg " << look.bg
                                << " bold " << look.bold << " blink " << look.blink << " reverse "
                                << look.reverse;
    }
}

// The front cover's three looks stay apart whether or not the terminal can blink.
TEST(TerminalLook, BlinkingIsUnderlinedWhereTheTerminalCannotBlink) {
    for (int colours : {16, 8, 0}) {
        SCOPED_TRACE(colours);
        const TerminalLook plain = terminal_look(0x07, colours, false);
        const TerminalLook lit = terminal_look(0x70, colours, false);
        // 0x87 is 0x07 with the blink bit set, so without the underline it would look exactly like
        // plain.
        const TerminalLook flashing = terminal_look(0x87, colours, false);
        EXPECT_FALSE(flashing.blink);
        EXPECT_TRUE(flashing.underline);
        EXPECT_NE(flashing, plain);
        EXPECT_NE(flashing, lit);
        EXPECT_FALSE(plain.underline || lit.underline);
        const TerminalLook blinking = terminal_look(0x87, colours, true);
        EXPECT_TRUE(blinking.blink);
        EXPECT_FALSE(blinking.underline);
    }
}

}  // namespace
}  // namespace hx
