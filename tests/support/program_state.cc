/*
 * Detaches the trace's signal and the help hook around the three layer resets, so neither callback
 * stays installed between tests.
 */
#include "program_state.h"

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
}

}  // namespace hx
