#include "program_state.h"

#include "help/help.h"
#include "help/help_files.h"
#include "platform/dosfs.h"
#include "serial/serial_trace.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

void program_state_reset() {
    serial_trace_signal_install(nullptr);
    dosfs_state_reset();
    ui_state_reset();
    screen_state_reset();
    help_hook_install(nullptr);
    help_files_reset();
    help_main_menu_reset();
}

}  // namespace hx
