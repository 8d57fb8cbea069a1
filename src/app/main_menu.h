// The interactive program: the banner, the main screen, the choice loop that
// runs one function screen at a time, the exit confirmation and the exit path.
// The main menu's functions stand in one table, from which the menu, its
// function-key labels and the main menu's help menu are all made.
#pragma once

#include <cstdint>

#include "app/workspace.h"
#include "ui/keys.h"

namespace hx {

// One function of the main menu: its key, its item and labels, the help topic
// in force while it runs, its item and text in the main menu's help menu, and
// the screen itself (nullptr while the screen is not part of the program: its
// key is then an invalid key).
struct MainMenuFunction {
    int16_t key;  // KC_F3 to KC_F8
    const char* item;
    const char* label_upper;
    const char* label_lower;
    int16_t help_topic;
    const char* help_item;
    int16_t help_text;
    void (*run)(Workspace& work);
};
constexpr int MAIN_MENU_FUNCTIONS = 6;  // F3 to F8
using MainMenuTable = MainMenuFunction[MAIN_MENU_FUNCTIONS];

// The program's own functions.
extern const MainMenuTable MAIN_MENU_TABLE;

// The main menu and the main menu's help menu made from a table.
MenuDef main_menu_def(const MainMenuTable& table);
MenuDef main_help_menu_def(const MainMenuTable& table, int16_t (&help_texts)[9]);
// Installs the main menu's help menu made from the table in the help viewer.
void main_help_menu_install(const MainMenuTable& table);

// Banner, main screen and choice loop on the given functions and workspace;
// returns after the exit path (or F10 on the banner). port_close is called on
// the way out.
void interactive_program(const MainMenuTable& table, Workspace& work, void (*port_close)());

// Pieces of it, for tests.
void banner_show();
void main_screen_show(const MainMenuTable& table);
bool exit_confirmed();  // the strict Y/N exit question

}  // namespace hx
