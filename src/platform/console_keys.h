// Turns the Windows console's key records into the codes the DOS console
// delivers: a character, or 0 followed by a scan code, the same codes the
// terminal keyboard gives for the same keys. Pure (no Windows headers): the
// console keyboard reads the records, this only decodes them.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

// What a KEY_EVENT_RECORD says, with the console's values for the keys and
// modifier bits (those of winuser.h and wincon.h).
struct ConsoleKey {
    bool down = true;
    uint16_t repeat = 1;
    uint16_t virtual_key = 0;
    char16_t ch = 0;  // the UTF-16 unit typed; 0 for none
    uint32_t modifiers = 0;
};

inline constexpr uint32_t CONSOLE_RIGHT_ALT = 0x0001;
inline constexpr uint32_t CONSOLE_LEFT_ALT = 0x0002;
inline constexpr uint32_t CONSOLE_RIGHT_CTRL = 0x0004;
inline constexpr uint32_t CONSOLE_LEFT_CTRL = 0x0008;
inline constexpr uint32_t CONSOLE_SHIFT = 0x0010;

// The DOS bytes of one record (empty for a key release, a modifier alone and
// the like); a key held down gives its bytes once for every repeat. A key or
// character that has no DOS code gives 0 and KeyDecoder::UNKNOWN_SCAN, an
// invalid key, as on the terminal.
std::string console_key_bytes(const ConsoleKey& key);

}  // namespace hx
