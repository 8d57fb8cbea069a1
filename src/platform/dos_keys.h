// The codes the DOS console delivers for the PC's keys: the scan codes of the
// cursor and function keys alone and with Shift, Ctrl and Alt, and of Alt with
// a letter or a punctuation key. Shared by every keyboard that turns its own
// events into DOS codes (a terminal's sequences, the Windows console's
// records), so that a key gives the same code on both.
#pragma once

#include <cstdint>

namespace hx {

enum class DosKey { UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL, F1, F10 = F1 + 9 };

struct DosKeyCodes {
    uint8_t plain, shift, ctrl, alt;
};

// Shift leaves the cursor keys as they are, as on the PC.
// clang-format off
inline constexpr DosKeyCodes DOS_KEY_CODES[] = {
    /* UP    */ {0x48, 0x48, 0x8D, 0x98},
    /* DOWN  */ {0x50, 0x50, 0x91, 0xA0},
    /* LEFT  */ {0x4B, 0x4B, 0x73, 0x9B},
    /* RIGHT */ {0x4D, 0x4D, 0x74, 0x9D},
    /* HOME  */ {0x47, 0x47, 0x77, 0x97},
    /* END   */ {0x4F, 0x4F, 0x75, 0x9F},
    /* PGUP  */ {0x49, 0x49, 0x84, 0x99},
    /* PGDN  */ {0x51, 0x51, 0x76, 0xA1},
    /* INS   */ {0x52, 0x52, 0x92, 0xA2},
    /* DEL   */ {0x53, 0x53, 0x93, 0xA3},
    /* F1    */ {0x3B, 0x54, 0x5E, 0x68},
    /* F2    */ {0x3C, 0x55, 0x5F, 0x69},
    /* F3    */ {0x3D, 0x56, 0x60, 0x6A},
    /* F4    */ {0x3E, 0x57, 0x61, 0x6B},
    /* F5    */ {0x3F, 0x58, 0x62, 0x6C},
    /* F6    */ {0x40, 0x59, 0x63, 0x6D},
    /* F7    */ {0x41, 0x5A, 0x64, 0x6E},
    /* F8    */ {0x42, 0x5B, 0x65, 0x6F},
    /* F9    */ {0x43, 0x5C, 0x66, 0x70},
    /* F10   */ {0x44, 0x5D, 0x67, 0x71},
};
// clang-format on

inline DosKey dos_function_key(int number) {  // 1..10
    return static_cast<DosKey>(static_cast<int>(DosKey::F1) + number - 1);
}

// The key's scan code with the modifiers held: Alt before Ctrl before Shift.
inline uint8_t dos_key_scan(DosKey key, bool shift, bool ctrl, bool alt) {
    const DosKeyCodes& codes = DOS_KEY_CODES[static_cast<int>(key)];
    if (alt) return codes.alt;
    if (ctrl) return codes.ctrl;
    if (shift) return codes.shift;
    return codes.plain;
}

// Shift-Tab's scan code.
inline constexpr uint8_t DOS_SHIFT_TAB = 0x0F;

// Alt with a letter or a punctuation key, as the PC's keyboard codes them.
// clang-format off
inline constexpr uint8_t DOS_ALT_LETTER[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};
// clang-format on

struct DosAltChar {
    uint8_t ch, scan;
};

// clang-format off
inline constexpr DosAltChar DOS_ALT_CHARS[] = {
    {'-', 0x82}, {'=', 0x83}, {'[', 0x1A}, {']', 0x1B}, {';', 0x27}, {'\'', 0x28},
    {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
    {0x7F, 0x0E}, {0x08, 0x0E}, {0x0D, 0x1C}, {0x09, 0xA5},
};
// clang-format on

// -1 for a character that has no Alt code.
inline int dos_alt_scan(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return DOS_ALT_LETTER[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') return DOS_ALT_LETTER[ch - 'A'];
    for (const DosAltChar& a : DOS_ALT_CHARS)
        if (a.ch == ch) return a.scan;
    return -1;
}

}  // namespace hx
