#include "ui/keys.h"

#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "ui/screen.h"
#include "ui/texts.h"
#include "ui/ui_state.h"

namespace hx {

const char* const MENU_KEY_TAGS[10] = {"F1   -", "F2   -", "F3   -", "F4   -", "F5   -",
                                       "F6   -", "F7   -", "F8   -", "F9   -", "F10  -"};

namespace {

// The key table. Each row covers a run of codes: with `one_class` every code of
// the run gives `first_class`, otherwise the classes count up with the codes.
// Ordinary keys are looked up by character, extended keys by scan code.
struct KeyRow {
    int16_t first_class;
    bool extended;
    uint8_t first_code, last_code;
    bool one_class;
};

// The punctuation rows join without a gap: '/' gives 6 + 15 = 21, ':' starts at 22, and so on up
// to 39. A change to one first_class shifts its whole run.
constexpr KeyRow KEY_TABLE[] = {
    // class               ext    codes          one class
    {KC_DIGIT,             false, '0', '9',      true},
    {KC_LETTER,            false, 'A', 'Z',      true},
    {KC_BACKSPACE,         false, 0x08, 0x08,    false},
    {KC_TAB,               false, 0x09, 0x09,    false},
    {KC_ENTER,             false, 0x0D, 0x0D,    false},
    {KC_ESC,               false, 0x1B, 0x1B,    false},
    {6,                    false, 0x20, 0x2F,    false},  // blank, ! to /
    {22,                   false, 0x3A, 0x40,    false},  // : to @
    {29,                   false, 0x5B, 0x60,    false},  // [ to grave accent
    {35,                   false, 0x7B, 0x7E,    false},  // { to ~
    {39,                   false, 0x9C, 0x9C,    false},  // pound sign
    {KC_SHIFT_TAB,         true,  0x0F, 0x0F,    false},
    {KC_DOWN,              true,  0x50, 0x50,    false},
    {KC_UP,                true,  0x48, 0x48,    false},
    {KC_RIGHT,             true,  0x4D, 0x4D,    false},
    {KC_LEFT,              true,  0x4B, 0x4B,    false},
    {KC_HOME,              true,  0x47, 0x47,    false},
    {KC_END,               true,  0x4F, 0x4F,    false},
    {KC_PGDN,              true,  0x51, 0x51,    false},
    {KC_PGUP,              true,  0x49, 0x49,    false},
    {KC_F1,                true,  0x3B, 0x44,    false},  // F1 to F10
    {KC_SHIFT_F1,          true,  0x54, 0x5D,    false},  // Shift-F1 to Shift-F10
    {KC_INSERT,            true,  0x52, 0x52,    false},
    {KC_DELETE,            true,  0x53, 0x53,    false},
    {KC_CTRL_LEFT,         true,  0x73, 0x77,    false},  // Ctrl-Left, -Right, -End, -PgDn, -Home
    {KC_CTRL_PGUP,         true,  0x84, 0x84,    false},
};

int16_t table_lookup(bool extended, int code) {
    for (const KeyRow& row : KEY_TABLE) {
        // The kind must match as well as the code: 0x3B is ';' as a character but F1 as a scan
        // code.
        if (row.extended != extended || code < row.first_code || code > row.last_code) continue;
        return row.one_class ? row.first_class
                             : static_cast<int16_t>(row.first_class + (code - row.first_code));
    }
    return KC_INVALID;
}

// The viewer F1 opens; nullptr until the help layer installs one.
// Program-wide because it is the injection point by which the toolkit's key
// reader, below the help layer, reaches the viewer above it.
HelpHook help_hook;

constexpr const char* NO_HELP = "No help available at this point";

void cursor_as_wanted() {
    if (cursor_wanted)
        cursor_show();
    else
        cursor_hide();
}

}  // namespace

// An extended key takes two calls, the first giving 0 and the second its scan code.
int16_t key_get() {
    platform_before_wait();
    return static_cast<int16_t>(platform_keyboard().get());
}

int16_t key_poll(uint8_t& ch) {
    platform_before_wait();
    return static_cast<int16_t>(platform_keyboard().poll(ch));
}

void key_discard_waiting() {
    platform_keyboard().discard_waiting();
}

int16_t key_classify(int c, int scan, uint8_t& ch) {
    if (c == 0) {
        if (scan < 0 || scan > 0xFF) return KC_INVALID;
        int16_t cls = table_lookup(true, scan);
        // ch is set only for a key found in the table: to the scan code here, to the character
        // below.
        if (cls != KC_INVALID) ch = static_cast<uint8_t>(scan);
        return cls;
    }
    if (c < 0 || c > 0xFF) return KC_INVALID;
    // The table has only capitals, so 'f' is looked up, and handed back in ch, as 'F';
    // hex_byte_parse relies on that.
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    int16_t cls = table_lookup(false, c);
    if (cls != KC_INVALID) ch = static_cast<uint8_t>(c);
    return cls;
}

int16_t key_read(uint8_t& ch) {
    for (;;) {
        int c = key_get();
        int scan = 0;
        if (c == 0) scan = key_get();
        int16_t cls = key_classify(c, scan, ch);
        if (cls != KC_INVALID) {
            area_clear(AREA_MESSAGES);
            return cls;
        }
        area_show(TEXT_INVALID_KEY, AREA_ERROR);
    }
}

int16_t key_command(uint8_t& ch) {
    int16_t k;
    for (;;) {
        cursor_as_wanted();
        k = key_read(ch);
        if (k == KC_ESC) {
            if (escape_confirm(k) == 1) break;
            continue;
        }
        if (k == KC_F1) {
            cursor_hide();
            if (help_call() == KC_ESC) {
                k = KC_ESC;
                break;
            }
            continue;
        }
        break;
    }
    if (cursor_wanted) cursor_show();
    return k;
}

int16_t escape_confirm(int16_t& key) {
    const bool kept_wanted = cursor_wanted;
    cursor_wanted = false;
    cursor_hide();

    int16_t leave = 1;
    if (menu_level >= 2 || (menu_level == 1 && help_active)) {
        prompt_area_save();
        area_show(TEXT_RETURN_TO_MAIN, AREA_PROMPT1);
        area_show(TEXT_ARE_YOU_SURE, AREA_PROMPT2);
        uint8_t ch = 0;
        int16_t answer = key_read(ch);
        leave = answer_is_yes(answer, ch) ? 1 : 0;
        if (leave == 1)
            area_clear(AREA_PROMPT);
        else
            prompt_area_restore();
    } else if (menu_level == 1) {
        // The main menu asks its own exit question.
        key = KC_EXIT_REQUEST;
    }
    // Before the main menu runs there is nothing to go back to: leave.

    if (leave == 0) {
        cursor_wanted = kept_wanted;
        if (cursor_wanted && !help_active) cursor_show();
    }
    return leave;
}

void fkey_bar_show(const FkeyLabels& labels) {
    area_clear(AREA_FKEYS);
    for (int i = 0; i < 9; ++i) {
        const char* lines[2] = {labels.upper[i], labels.lower[i]};
        for (int j = 0; j < 2; ++j) {
            const char* t = lines[j];
            if (t == nullptr) continue;
            // Centred under the key number: half the length, rounded half up,
            // to the left of the label's column.
            int half = (static_cast<int>(std::strlen(t)) + 1) / 2;
            // Key i has columns 8i to 8i + 7. RELEASE, 7 long, at i = 1 has half 4 and starts at
            // 12 - 4 = 8. A label over 8 characters would start left of column 0 at the first key.
            text_show_normal(static_cast<int16_t>(23 + j), static_cast<int16_t>(8 * i + 4 - half),
                             t);
        }
    }
}

void menu_show(const MenuDef& menu) {
    area_clear(AREA_WORK);
    area_show(menu.title, AREA_SCREEN_TITLE);
    for (int i = 0; i < 10; ++i) {
        const int16_t row = static_cast<int16_t>(8 + i);
        text_show_normal(row, 6, MENU_KEY_TAGS[i]);
        if (menu.items[i] != nullptr) text_show_normal(row, 14, menu.items[i]);
    }
    fkey_bar_show(menu.labels);
}

int16_t menu_choose() {
    for (;;) {
        uint8_t ch = 0;
        int16_t k = key_command(ch);
        // The range test needs the classes of F1 to F10 in sequence, which is how the key table
        // counts them up from KC_F1.
        if (k == KC_ESC || k == KC_EXIT_REQUEST || (k >= KC_F1 && k <= KC_F10)) return k;
        area_show(TEXT_INVALID_KEY, AREA_ERROR);
    }
}

void help_hook_install(HelpHook hook) { help_hook = std::move(hook); }

int16_t help_call() {
    if (help_hook != nullptr) return help_hook();
    area_show(NO_HELP, AREA_ERROR);
    // Callers leave on KC_ESC, so with no viewer installed another class is returned and they
    // carry on.
    return KC_F10;
}

}  // namespace hx
