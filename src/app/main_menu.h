// The interactive program: the banner, the main screen, the choice loop that
// runs one function screen at a time, the exit confirmation and the exit path.
// The main menu's functions stand in one table, from which the menu, its
// function-key labels, the keys the loop runs and the main menu's help menu
// are all made; a new screen is one more row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "app/workspace.h"
#include "ui/keys.h"

namespace hx {

// One function of the main menu: its key, its item and labels, the help topic
// in force while it runs, its item and text in the main menu's help menu, and
// the screen itself (nullptr while the screen is not part of the program: its
// key is then an invalid key).
struct MainMenuFunction {
    int16_t key;  // one of KC_F2 to KC_F9: F1 is help and F10 the way out
    const char* item;
    const char* label_upper;
    const char* label_lower;
    int16_t help_topic;
    const char* help_item;
    int16_t help_text;
    void (*run)(Workspace& work);
};
// The rows of a main menu, as many as it has functions.
using MainMenuTable = std::span<const MainMenuFunction>;

// The keys a function may take. F2 to F9 without a row are "Not Used".
constexpr bool main_menu_key_free(int16_t key) {
    return key >= KC_F2 && key <= KC_F9;
}

// Every row on a key of its own among F2 to F9. The program's table is held to
// it when it is compiled; a table made at run time that breaks it loses the
// rows at fault (see main_menu_function).
constexpr bool main_menu_table_valid(MainMenuTable table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!main_menu_key_free(table[i].key)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (table[j].key == table[i].key) return false;
    }
    return true;
}

// The row of a function key: the first row on it, or nullptr when the key is
// not F2 to F9 or has no row. The menus and the choice loop find every row
// through it, so a row on another key never shows, never runs and never
// stands for an index.
const MainMenuFunction* main_menu_function(MainMenuTable table, int16_t key);

// The program's own functions.
extern const MainMenuTable MAIN_MENU_TABLE;

// The main menu and the main menu's help menu made from a table.
MenuDef main_menu_def(MainMenuTable table);
MenuDef main_help_menu_def(MainMenuTable table, int16_t (&help_texts)[9]);
// Installs the main menu's help menu made from the table in the help viewer.
void main_help_menu_install(HelpViewer& viewer, MainMenuTable table);

// Banner, main screen and choice loop on the given functions and workspace;
// returns after the exit path (or F10 on the banner). port_close is called on
// the way out.
void interactive_program(MainMenuTable table, Workspace& work, void (*port_close)());

// Pieces of it, for tests.
void banner_show();
void main_screen_show(MainMenuTable table);
bool exit_confirmed();  // the strict Y/N exit question

}  // namespace hx
