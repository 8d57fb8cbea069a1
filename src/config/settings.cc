/*
 * Holds the one shared settings object and restores its defaults.
 */
#include "config/settings.h"

namespace hx {

Settings settings;

void settings_reset() {
    settings = Settings{};
}

}  // namespace hx
