// The program-wide flags the screen toolkit reads: which help topic F1 opens,
// how deep in the menus the program is, whether the help viewer is open and
// whether an editing field wants the cursor. Program-wide because the key
// reader and the help viewer, which every screen reaches without handing
// anything, read them as the screens set them. Tests put them back with
// ui_state_reset().
#pragma once

#include <cstdint>

namespace hx {

extern int16_t help_topic;     // topic F1 opens; each screen sets it on entry
extern int16_t menu_level;     // 0 before the main menu, 1 in it, 2 in a screen
extern bool help_active;       // while the help viewer runs
extern bool cursor_wanted;     // while an editing field wants the cursor

void ui_state_reset();

}  // namespace hx
