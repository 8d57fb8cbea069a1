/*
 * Defines the shared flags once; the reset repeats their starting values, so change both together.
 */
#include "ui/ui_state.h"

namespace hx {

int16_t help_topic = 0;
int16_t menu_level = 0;
bool help_active = false;
bool cursor_wanted = false;

void ui_state_reset() {
    help_topic = 0;
    menu_level = 0;
    help_active = false;
    cursor_wanted = false;
}

}  // namespace hx
