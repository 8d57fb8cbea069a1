// How the configuration's values reach the layers that keep them: the help
// directory through the path check and the help viewer, the data directory
// through the file checks, the colour scheme and cursor mode through the
// screen toolkit.
#pragma once

#include "config/config.h"

namespace hx {

const ConfigHooks& program_config_hooks();

}  // namespace hx
