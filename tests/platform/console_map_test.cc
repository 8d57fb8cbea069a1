// The Windows console's cells and key records against the video page and the
// DOS codes, held against what the terminal shows and decodes for the same
// attribute or key: the two platforms must look and type alike.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_keys.h"
#include "platform/console_look.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/posix/terminal_look.h"

namespace hx {
namespace {

std::string terminal_decode(const std::string& input) {
    KeyDecoder decoder;
    decoder.feed(input);
    decoder.expire();
    std::string out;
    while (decoder.has_output()) out.push_back(static_cast<char>(decoder.take()));
    return out;
}

std::string ext(uint8_t scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

constexpr uint32_t SHIFT = CONSOLE_SHIFT, CTRL = CONSOLE_LEFT_CTRL, ALT = CONSOLE_LEFT_ALT;
constexpr uint32_t ALT_GR = CONSOLE_RIGHT_ALT | CONSOLE_LEFT_CTRL;

TEST(ConsoleKeys, RecordsGiveTheTerminalsDosCodes) {
    struct Case {
        const char* what;
        uint16_t vk;
        char16_t ch;
        uint32_t modifiers;
        std::string dos;
        const char* terminal;  // what an xterm sends for the key; nullptr: none to compare
    };
    const Case cases[] = {
        {"F1", 0x70, 0, 0, ext(0x3B), "\x1bOP"},
        {"F10", 0x79, 0, 0, ext(0x44), "\x1b[21~"},
        {"Shift-F1", 0x70, 0, SHIFT, ext(0x54), "\x1b[1;2P"},
        {"Shift-F10", 0x79, 0, SHIFT, ext(0x5D), "\x1b[21;2~"},
        {"Ctrl-F5", 0x74, 0, CTRL, ext(0x62), "\x1b[15;5~"},
        {"Alt-F2", 0x71, 0, ALT, ext(0x69), "\x1b[1;3Q"},
        {"Alt-1 is F1", '1', '1', ALT, ext(0x3B),
         "\x1b"
         "1"},
        {"Alt-5 is F5", '5', '5', ALT, ext(0x3F),
         "\x1b"
         "5"},
        {"Alt-0 is F10", '0', '0', ALT, ext(0x44),
         "\x1b"
         "0"},
        {"Up", 0x26, 0, 0, ext(0x48), "\x1b[A"},
        {"Down", 0x28, 0, 0, ext(0x50), "\x1b[B"},
        {"Left", 0x25, 0, 0, ext(0x4B), "\x1b[D"},
        {"Right", 0x27, 0, 0, ext(0x4D), "\x1b[C"},
        {"Shift-Up as Up", 0x26, 0, SHIFT, ext(0x48), "\x1b[1;2A"},
        {"Ctrl-Left", 0x25, 0, CTRL, ext(0x73), "\x1b[1;5D"},
        {"Ctrl-Right", 0x27, 0, CONSOLE_RIGHT_CTRL, ext(0x74), "\x1b[1;5C"},
        {"Home", 0x24, 0, 0, ext(0x47), "\x1b[H"},
        {"End", 0x23, 0, 0, ext(0x4F), "\x1b[F"},
        {"Ctrl-Home", 0x24, 0, CTRL, ext(0x77), "\x1b[1;5H"},
        {"Ctrl-End", 0x23, 0, CTRL, ext(0x75), "\x1b[1;5F"},
        {"PgUp", 0x21, 0, 0, ext(0x49), "\x1b[5~"},
        {"PgDn", 0x22, 0, 0, ext(0x51), "\x1b[6~"},
        {"Ctrl-PgUp", 0x21, 0, CTRL, ext(0x84), "\x1b[5;5~"},
        {"Ctrl-PgDn", 0x22, 0, CTRL, ext(0x76), "\x1b[6;5~"},
        {"Insert", 0x2D, 0, 0, ext(0x52), "\x1b[2~"},
        {"Delete", 0x2E, 0, 0, ext(0x53), "\x1b[3~"},
        {"Tab", 0x09, u'\t', 0, "\t", "\t"},
        {"Shift-Tab", 0x09, u'\t', SHIFT, ext(0x0F), "\x1b[Z"},
        {"Enter", 0x0D, u'\r', 0, "\r", "\r"},
        {"Esc", 0x1B, 0x1B, 0, "\x1b", "\x1b"},
        {"Esc without its character", 0x1B, 0, 0, "\x1b", nullptr},
        {"Backspace", 0x08, 0x08, 0, "\b", "\x7f"},
        {"a letter", 'A', u'a', 0, "a", "a"},
        {"Shift with a letter", 'A', u'A', SHIFT, "A", "A"},
        {"a digit", '7', u'7', 0, "7", "7"},
        {"a keypad digit", 0x67, u'7', 0, "7", nullptr},
        {"a character of the upper half", 0xDE, u'é', 0, "\x82", "\xc3\xa9"},
        {"a character outside the code page", 'E', u'€', ALT_GR, ext(0xFF), "\xe2\x82\xac"},
        {"AltGr types its character", 'Q', u'@', ALT_GR, "@", "@"},
        {"Ctrl-C is a character", 'C', 0x03, CTRL, "\x03", "\x03"},
        {"Ctrl-C without its character", 'C', 0, CTRL, "\x03", nullptr},
        {"Ctrl-@", '2', 0, CTRL, ext(0x03), nullptr},  // the terminal sends one NUL
        {"Alt with a letter", 'X', u'x', ALT, ext(0x2D), "\x1bx"},
        {"Alt with punctuation", 0xBD, u'-', ALT, ext(0x82), "\x1b-"},
        {"Alt-Backspace", 0x08, 0x08, ALT, ext(0x0E), "\x1b\x7f"},
        {"F11, which has no code", 0x7A, 0, 0, ext(0xFF), nullptr},
        {"Shift alone", 0x10, 0, SHIFT, "", nullptr},
        {"Alt alone", 0x12, 0, ALT, "", nullptr},
        {"Ctrl alone", 0x11, 0, CTRL, "", nullptr},
        {"Caps Lock", 0x14, 0, 0, "", nullptr},
        {"half of a surrogate pair", 0, 0xD83D, 0, ext(0xFF), nullptr},
    };
    for (const Case& c : cases) {
        ConsoleKey key;
        key.virtual_key = c.vk;
        key.ch = c.ch;
        key.modifiers = c.modifiers;
        EXPECT_EQ(console_key_bytes(key), c.dos) << c.what;
        if (c.terminal != nullptr) {
            EXPECT_EQ(terminal_decode(c.terminal), c.dos) << c.what << " on the terminal";
        }
    }
    EXPECT_EQ(terminal_decode(std::string(1, '\0')), ext(0x03));
}

TEST(ConsoleKeys, ReleasesRepeatsAndAltComposedCharacters) {
    ConsoleKey x{true, 3, 'X', u'x', 0};
    EXPECT_EQ(console_key_bytes(x), "xxx");
    x.repeat = 0;  // a record that claims no press still is one
    EXPECT_EQ(console_key_bytes(x), "x");
    x.down = false;
    EXPECT_EQ(console_key_bytes(x), "");
    ConsoleKey f2{true, 2, 0x71, 0, 0};
    EXPECT_EQ(console_key_bytes(f2), ext(0x3C) + ext(0x3C));
    // Alt held with keypad digits: the character comes with Alt's release.
    ConsoleKey composed{false, 1, 0x12, u'é', 0};
    EXPECT_EQ(console_key_bytes(composed), "\x82");
    ConsoleKey alt_up{false, 1, 0x12, 0, 0};
    EXPECT_EQ(console_key_bytes(alt_up), "");
}

// Each console cell's colours against the same attribute on a terminal of
// sixteen colours that cannot blink (curses colour order there, PC order in
// the console): foreground with its brightness, background, and blink as
// underline.
TEST(ConsoleLook, EveryAttributeLooksAsOnTheTerminal) {
    for (int attr = 0; attr < 256; ++attr) {
        const TerminalLook want = terminal_look(static_cast<uint8_t>(attr), 16, false);
        const uint16_t got = console_attribute(static_cast<uint8_t>(attr));
        const int fg = got & 0x07, bright = got & 0x08, bg = (got >> 4) & 0x07;
        EXPECT_EQ(CURSES_COLOUR[fg] + (bright ? 8 : 0), want.fg) << attr;
        EXPECT_EQ(CURSES_COLOUR[bg], want.bg) << attr;
        EXPECT_EQ((got & CONSOLE_UNDERSCORE) != 0, want.underline) << attr;
        EXPECT_EQ(got & CONSOLE_BACKGROUND_INTENSITY, 0) << attr;  // never a bright background
        EXPECT_EQ(got & ~(0x7F | CONSOLE_UNDERSCORE), 0) << attr;
    }
    EXPECT_EQ(console_attribute(0x1E), 0x1E);
    EXPECT_EQ(console_attribute(0x9F), 0x1F | CONSOLE_UNDERSCORE);
}

TEST(ConsoleLook, GlyphsAndCursorSizes) {
    for (int ch = 0; ch < 256; ++ch)
        EXPECT_EQ(static_cast<char32_t>(console_char(static_cast<uint8_t>(ch))),
                  cp437_to_unicode(static_cast<uint8_t>(ch)));
    EXPECT_EQ(console_char(0x00), u' ');
    EXPECT_EQ(console_char(0xC9), u'╔');
    EXPECT_EQ(console_char(0xB3), u'│');
    struct Case {
        uint8_t start, end;
        int size;
    };
    const Case cases[] = {
        {6, 7, 25},                 // the usual underline cursor
        {0, 7, 100},                // a block
        {7, 7, 12},                 // one line
        {4, 7, 50},  {0, 13, 100},  // a monochrome card's lines counted as the colour card's
        {7, 6, 12},                 // start past end (shown hidden anyway): still a valid size
    };
    for (const Case& c : cases)
        EXPECT_EQ(console_cursor_size(c.start, c.end), c.size) << int(c.start) << "-" << int(c.end);
}

}  // namespace
}  // namespace hx
