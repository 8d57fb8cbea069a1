// The one-line field editor every typed entry goes through (file and path
// names, hexadecimal bytes), with its accepted-character sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hx {

// Entry 0 the mode (1 accept what the list names, 0 accept what it does not),
// then entries: -1 any letter, -2 any digit, -3 any character, or one literal
// character code; an entry 0 ends the list.
using CharSet = std::vector<int16_t>;

constexpr int16_t CS_LETTER = -1;
constexpr int16_t CS_DIGIT = -2;
constexpr int16_t CS_ANY = -3;

void charset_hex(CharSet& set);

// A byte typed into a two-character field with charset_hex: each character a
// hexadecimal digit (upper case, as the key reader gives letters) or a blank,
// not both blanks; a lone digit is the low digit, so "A " and " A" are both
// 0x0A. False, with value untouched, for any other text.
bool hex_byte_parse(const std::string& text, uint8_t& value);
// The low byte of value as two upper-case hexadecimal digits, "00" to "FF".
std::string hex_byte_text(unsigned value);

void charset_filename(CharSet& set);
int16_t char_allowed(uint8_t ch, const CharSet& set);

// Edit the field whose first character is at (row, col). `text` holds at least
// one character; max_len 0 is a fixed-length field, otherwise the length it may
// grow to. Returns the class of the key that ended the edit; pos is where it
// stopped.
int16_t field_edit(int16_t row, int16_t col, int16_t& pos, int16_t max_len, std::string& text,
                   const CharSet& charset);
int16_t field_edit_fixed(int16_t row, int16_t col, int16_t& pos, std::string& text,
                         const CharSet& charset);

}  // namespace hx
