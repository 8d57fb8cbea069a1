/*
 * Holds the shared screen flags; all start at 0, which ui_state_reset restores.
 */
#include "ui/ui_state.h"

namespace hx {

int16_t help_topic = 0;
int16_t menu_level = 0;
int16_t help_active = 0;
int16_t cursor_wanted = 0;

void ui_state_reset() {
    help_topic = 0;
    menu_level = 0;
    help_active = 0;
    cursor_wanted = 0;
}

}  // namespace hx
