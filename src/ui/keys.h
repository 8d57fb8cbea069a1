// Keys turned into the program's key classes, the two program-wide keys (F1
// opens help, Esc asks to return to the main menu), the function-key labels
// and the function-key menus. The help viewer lives above this layer: it is
// installed with help_hook_install.
#pragma once

#include <cstdint>
#include <functional>

namespace hx {

constexpr int16_t KC_DIGIT = 0;
constexpr int16_t KC_LETTER = 1;
constexpr int16_t KC_BACKSPACE = 2;
constexpr int16_t KC_TAB = 3;
constexpr int16_t KC_ENTER = 4;
constexpr int16_t KC_ESC = 5;
constexpr int16_t KC_PUNCT_FIRST = 6;   // classes 6-39: one per blank or punctuation mark
constexpr int16_t KC_PUNCT_LAST = 39;
constexpr int16_t KC_RESERVED = 40;
constexpr int16_t KC_SHIFT_TAB = 41;
constexpr int16_t KC_DOWN = 42;
constexpr int16_t KC_UP = 43;
constexpr int16_t KC_RIGHT = 44;
constexpr int16_t KC_LEFT = 45;
constexpr int16_t KC_HOME = 46;
constexpr int16_t KC_END = 47;
constexpr int16_t KC_PGDN = 48;
constexpr int16_t KC_PGUP = 49;
constexpr int16_t KC_F1 = 50;
constexpr int16_t KC_F2 = 51;
constexpr int16_t KC_F3 = 52;
constexpr int16_t KC_F4 = 53;
constexpr int16_t KC_F5 = 54;
constexpr int16_t KC_F6 = 55;
constexpr int16_t KC_F7 = 56;
constexpr int16_t KC_F8 = 57;
constexpr int16_t KC_F9 = 58;
constexpr int16_t KC_F10 = 59;
constexpr int16_t KC_SHIFT_F1 = 60;
constexpr int16_t KC_SHIFT_F10 = 69;
constexpr int16_t KC_INSERT = 70;
constexpr int16_t KC_DELETE = 71;
constexpr int16_t KC_CTRL_LEFT = 72;
constexpr int16_t KC_CTRL_RIGHT = 73;
constexpr int16_t KC_CTRL_END = 74;
constexpr int16_t KC_CTRL_PGDN = 75;
constexpr int16_t KC_CTRL_HOME = 76;
constexpr int16_t KC_CTRL_PGUP = 77;
constexpr int16_t KC_EXIT_REQUEST = 100;
constexpr int16_t KC_INVALID = -1;  // key_classify only: the key is in no class

// Nine label pairs {upper line, lower line} for F1 to F9; "" leaves a line blank.
struct FkeyLabels {
    const char* upper[9];
    const char* lower[9];
};

struct MenuDef {
    const char* title;
    const char* items[10];  // F1 to F10
    FkeyLabels labels;
};

extern const char* const MENU_KEY_TAGS[10];  // "F1   -" ... "F10  -"

// DOS direct console input (draws the page before waiting).
int16_t key_get();
int16_t key_poll(uint8_t& ch);
// Drops the keys typed while the program could not take them.
void key_discard_waiting();

// Classify one DOS key: c the first byte, scan the scan code when c is 0.
// Gives the class and the key character, or KC_INVALID.
int16_t key_classify(int c, int scan, uint8_t& ch);

int16_t key_read(uint8_t& ch);
int16_t key_command(uint8_t& ch);
int16_t escape_confirm(int16_t& key);
void fkey_bar_show(const FkeyLabels& labels);
void menu_show(const MenuDef& menu);
int16_t menu_choose();

// The help viewer that F1 opens: returns KC_F10 (screen given back) or KC_ESC
// (return to the main menu confirmed inside help). Without an installed viewer
// F1 answers "No help available at this point"; help_hook_install(nullptr)
// puts that default back.
// The hook may carry what it works on (the program's help viewer).
using HelpHook = std::function<int16_t()>;
void help_hook_install(HelpHook hook);
int16_t help_call();

}  // namespace hx
