#include "platform/console_keys.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/dos_keys.h"
#include "platform/key_decoder.h"

namespace hx {

namespace {

// Virtual-key codes.
constexpr uint16_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                   VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
                   VK_ESCAPE = 0x1B, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
                   VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RMENU = 0xA5,
                   VK_F1 = 0x70, VK_F10 = 0x79;

struct CursorKey {
    uint16_t virtual_key;
    DosKey key;
};

constexpr CursorKey CURSOR_KEYS[] = {
    {0x26, DosKey::UP},   {0x28, DosKey::DOWN}, {0x25, DosKey::LEFT}, {0x27, DosKey::RIGHT},
    {0x24, DosKey::HOME}, {0x23, DosKey::END},  {0x21, DosKey::PGUP}, {0x22, DosKey::PGDN},
    {0x2D, DosKey::INS},  {0x2E, DosKey::DEL},
};

// Keys that change what other keys type and type nothing themselves.
bool modifier_only(uint16_t vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL ||
           vk == VK_NUMLOCK || vk == VK_SCROLL || vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS ||
           vk == VK_PAUSE || (vk >= VK_LSHIFT && vk <= VK_RMENU);
}

// The character whose Alt code a key gives: a letter by its key (what the
// record carries changes with the layout and with Alt), Backspace, Enter and
// Tab by theirs (their key codes are their characters), punctuation by what
// it types; -1 for none.
int alt_character(uint16_t vk, char16_t ch) {
    if (vk >= 'A' && vk <= 'Z') return vk;
    if (vk == VK_BACK || vk == VK_RETURN || vk == VK_TAB) return vk;
    if (ch > 0x20 && ch < 0x7F) return ch;
    return -1;
}

std::string scan(uint8_t code) {
    return std::string{'\0', static_cast<char>(code)};
}

std::string character(uint8_t ch) {
    return std::string(1, static_cast<char>(ch));
}

// A typed character, as code page 437 has it; a character outside it (or
// half of a surrogate pair) is an invalid key.
std::string typed(char16_t ch) {
    const int byte = ch >= 0xD800 && ch <= 0xDFFF ? -1 : unicode_to_cp437(ch);
    if (byte < 0) return scan(KeyDecoder::UNKNOWN_SCAN);
    return character(static_cast<uint8_t>(byte));
}

std::string one_press(const ConsoleKey& key) {
    const bool shift = (key.modifiers & CONSOLE_SHIFT) != 0;
    const bool ctrl = (key.modifiers & (CONSOLE_LEFT_CTRL | CONSOLE_RIGHT_CTRL)) != 0;
    const bool alt = (key.modifiers & (CONSOLE_LEFT_ALT | CONSOLE_RIGHT_ALT)) != 0;
    const uint16_t vk = key.virtual_key;
    if (modifier_only(vk)) return {};

    for (const CursorKey& k : CURSOR_KEYS)
        if (k.virtual_key == vk) return scan(dos_key_scan(k.key, shift, ctrl, alt));
    if (vk >= VK_F1 && vk <= VK_F10)
        return scan(dos_key_scan(dos_function_key(vk - VK_F1 + 1), shift, ctrl, alt));

    // AltGr is Ctrl and Alt together on the console: what it types is a character.
    const bool alt_gr = ctrl && alt && key.ch >= 0x20;
    if (alt && !alt_gr) {
        // Alt-1 ... Alt-0 are F1 ... F10, as on terminals that keep the F-keys.
        if (vk >= '0' && vk <= '9') {
            const int number = vk == '0' ? 10 : vk - '0';
            return scan(dos_key_scan(dos_function_key(number), false, false, false));
        }
        const int ch = alt_character(vk, key.ch);
        const int code = ch >= 0 ? dos_alt_scan(static_cast<uint8_t>(ch)) : -1;
        return scan(code >= 0 ? static_cast<uint8_t>(code) : KeyDecoder::UNKNOWN_SCAN);
    }

    switch (vk) {
        case VK_TAB:
            return shift ? scan(DOS_SHIFT_TAB) : character(0x09);
        case VK_RETURN:
            return character(0x0D);
        case VK_BACK:
            return character(0x08);
        case VK_ESCAPE:  // Wine gives Esc without its character
            return character(0x1B);
        default:
            break;
    }
    if (ctrl && !alt_gr) {
        // Ctrl with a letter is its control character even where the record
        // carries none; Ctrl-@ (Ctrl-2) is 0 followed by 3, as on the PC.
        if (vk >= 'A' && vk <= 'Z') return character(static_cast<uint8_t>(vk - 'A' + 1));
        if (vk == '2') return scan(0x03);
        if (key.ch > 0 && key.ch < 0x20) return character(static_cast<uint8_t>(key.ch));
    }
    if (key.ch == 0) return scan(KeyDecoder::UNKNOWN_SCAN);
    return typed(key.ch);
}

}  // namespace

std::string console_key_bytes(const ConsoleKey& key) {
    // A character composed with Alt and the keypad digits comes with the Alt key's release.
    if (!key.down) return key.virtual_key == VK_MENU && key.ch != 0 ? typed(key.ch) : std::string();
    const std::string bytes = one_press(key);
    std::string all;
    const int repeat = std::clamp<int>(key.repeat, 1, 64);
    for (int i = 0; i < repeat; ++i) all += bytes;
    return all;
}

}  // namespace hx
