// How the video page looks in a Windows console's cells: the code page 437
// glyph as its UTF-16 character, the PC attribute as a console attribute.
// Pure (no Windows headers), so that the mapping is checked on any platform.
#pragma once

#include <cstdint>

namespace hx {

// The console attribute bits (the values of wincon.h).
inline constexpr uint16_t CONSOLE_FOREGROUND_MASK = 0x000F;  // blue, green, red, intensity
inline constexpr uint16_t CONSOLE_BACKGROUND_MASK = 0x0070;  // blue, green, red
inline constexpr uint16_t CONSOLE_BACKGROUND_INTENSITY = 0x0080;
inline constexpr uint16_t CONSOLE_UNDERSCORE = 0x8000;  // COMMON_LVB_UNDERSCORE

// The glyph the PC shows for the byte, as the console's character.
char16_t console_char(uint8_t ch);

// The console orders its colours as the PC does (blue bit 0, green 1, red 2,
// intensity 3), so the foreground and the background colour go across as
// they are. Bit 7 would be the background's intensity in the console, which
// has no blinking: a blinking cell is underlined instead, as on a terminal
// that cannot blink, so that it still differs from plain and inverse cells.
uint16_t console_attribute(uint8_t attr);

// The console cursor's size in percent of the cell (1-100) for the BIOS
// cursor's scan lines, out of the 8 of a colour text cell.
int console_cursor_size(uint8_t start, uint8_t end);

}  // namespace hx
