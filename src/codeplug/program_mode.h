// How the program was started: `interactive` is 1 while the menus run and 0 in
// unattended programming from the command line, where nothing may be drawn on
// the screen. Start-up sets it; the layers below the menus read it.
#pragma once

#include <cstdint>

namespace hx {

extern int16_t interactive;

// Back to the value before start-up chose a mode (0: silent).
void program_mode_reset();

}  // namespace hx
