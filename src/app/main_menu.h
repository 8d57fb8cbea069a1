// The interactive program: the banner, the main screen, the choice loop that
// runs one function screen at a time, the exit confirmation and the exit path.
#pragma once

#include <cstdint>

#include "ui/keys.h"

namespace hx {

extern const MenuDef MAIN_MENU;

// A function screen of the main menu: the key that starts it, the help topic
// in force while it runs, and the screen itself (nullptr while the screen is
// not part of the program: its key is then an invalid key).
struct MainMenuScreen {
    int16_t key;
    int16_t help_topic;
    void (*run)();
};
constexpr int MAIN_MENU_SCREENS = 6;  // F3 to F8
using MainMenuScreens = MainMenuScreen[MAIN_MENU_SCREENS];

// Banner, main screen and choice loop; returns after the exit path (or F10 on
// the banner). port_close is called on the way out.
void interactive_program(const MainMenuScreens& screens, void (*port_close)());

// Pieces of it, for tests.
void banner_show();
void main_screen_show();
bool exit_confirmed();  // the strict Y/N exit question

}  // namespace hx
