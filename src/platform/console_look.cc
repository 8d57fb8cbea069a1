#include "platform/console_look.h"

#include <algorithm>

#include "platform/cp437.h"

namespace hx {

char16_t console_char(uint8_t ch) {
    return CP437_UNICODE[ch];
}

uint16_t console_attribute(uint8_t attr) {
    uint16_t look = attr & (CONSOLE_FOREGROUND_MASK | CONSOLE_BACKGROUND_MASK);
    if (attr & 0x80) look |= CONSOLE_UNDERSCORE;
    return look;
}

int console_cursor_size(uint8_t start, uint8_t end) {
    constexpr int LINES = 8;
    const int first = std::min(start & 0x1F, LINES - 1);
    const int last = std::min(end & 0x1F, LINES - 1);
    const int lines = last >= first ? last - first + 1 : 1;
    return std::clamp(lines * 100 / LINES, 1, 100);
}

}  // namespace hx
