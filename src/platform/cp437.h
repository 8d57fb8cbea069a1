// Code page 437, the PC's character set, against Unicode: the glyph the PC
// shows for each of the 256 bytes (0x00-0x1F as the PC's symbols, not as
// control characters), and the way back for characters typed on a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace hx {

// The glyph of every byte, as a Unicode code point.
extern const std::array<char16_t, 256> CP437_UNICODE;

inline char32_t cp437_to_unicode(uint8_t ch) {
    return CP437_UNICODE[ch];
}

// The byte for a typed character: printable ASCII as it is, other characters
// by the table's upper half (and a few look-alikes); -1 when code page 437 has
// no such character. Never answers a control byte, so typing a symbol that
// the PC shows for 0x01-0x1F does not deliver a control key.
int unicode_to_cp437(char32_t cp);

// A character of the Basic Multilingual Plane as UTF-8 (one to three bytes,
// zero-terminated).
std::array<char, 4> utf8_of(char32_t cp);

}  // namespace hx
