// How the configuration's values reach the layers that keep them: the help
// directory through the path check and the help viewer, the data directory
// through the file checks, the colour scheme and cursor mode through the
// screen toolkit.
#pragma once

#include "config/config.h"
#include "files/files_state.h"
#include "help/help.h"

namespace hx {

// The program's hooks; the data path goes into `files` and the help path into
// `help`, which must outlive them.
ConfigHooks program_config_hooks(FileDialogState& files, HelpViewer& help);

}  // namespace hx
