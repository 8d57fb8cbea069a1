// The help viewer that F1 opens on every screen: for the two menu topics a
// help menu from which a function's text is chosen, for every other topic its
// text, paged 16 lines at a time. It pops up over the current screen and gives
// it back cell for cell when left with F10; it never changes the caller's
// screen when there is no help to show. What it works on is a HelpViewer its
// owner keeps (the program's workspace).
#pragma once

#include <cstdint>

#include "help/help_files.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace hx {

constexpr int16_t HELP_TOPIC_MAX = 800;
constexpr int16_t HELP_MENU_TOPIC_MAX = 2;

// The viewer's state: where its texts are; one menu per menu topic (topic 1
// is entry 0) and for each the text topic of F1 to F9 (0 where a key has no
// text); and what the open viewer covers, for the way back. The main menu's
// entry is made from the main menu's own table and installed by the program;
// until then it is a menu of keys without texts.
struct HelpViewer {
    HelpViewer();
    HelpFiles files;
    MenuDef menus[HELP_MENU_TOPIC_MAX];
    int16_t subtopics[HELP_MENU_TOPIC_MAX][9];
    ScreenSaveBuffer saved_screen{};
};

void help_main_menu_install(HelpViewer& viewer, const MenuDef& menu,
                            const int16_t (&subtopics)[9]);

// The viewer for help_topic. KC_F10: help was left (or there was none) and
// the screen is as it was. KC_ESC: the return to the main menu was confirmed
// inside help; the screen is not given back and the caller must end.
int16_t help_show(HelpViewer& viewer);

// Makes F1 open `viewer`, which must outlive the hook, on every screen that
// reads keys with key_command, and sets the program's own help directory from
// the executable's location (nullptr: the running program's own).
void help_install(HelpViewer& viewer, const char* exe_path = nullptr);

}  // namespace hx
