// hx715util: the service utility on a real terminal and serial device. This
// is where the layers are put together: the terminal as screen and keyboard,
// the configuration's hooks, the help viewer, and the function screens of the
// main menu.
#include <string>

#include "app/compare.h"
#include "app/config_wiring.h"
#include "app/main_menu.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "app/workspace.h"
#include "config/config.h"
#include "help/help.h"
#include "link/link_state.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/tty.h"
#include "platform/tty_check.h"
#include "serial/port_list.h"
#include "serial/serial.h"
#include "serial/serial_trace.h"

namespace {

using namespace hx;

// What the screens work on, handed to each screen. The configuration fills
// its data path before start-up clears the codeplug.
Workspace workspace;

void codeplug_clear() { workspace.codeplug.reset(); }

// The trace goes under the serial port before it opens; a signal that ends
// the program writes out what is buffered.
std::string trace_start(const std::string& path) {
    std::string error = serial_trace_start(path);
    if (error.empty()) tty_ending_hook_install(serial_trace_flush_now);
    return error;
}

std::string ports_text(const std::string& configured) {
    return port_list_text(port_list(configured));
}

}  // namespace

int main(int argc, char** argv) {
    TerminalVideo video;
    TerminalKeyboard keyboard(&video);
    platform_set_video(&video);
    platform_set_keyboard(&keyboard);
    link_key_wake_install(&keyboard);  // a key ends a screen's wait for bus traffic
    tty_exit_handlers_install();
    // SIGTERM and SIGHUP give the port back too, and wait while a codeplug
    // transfer has the bus at another rate until it is back at the normal one.
    tty_port_give_back_install(port_close);
    link_rate_watch_install(tty_ending_hold);
    tty_resize_watch_install();

    const ConfigHooks hooks = program_config_hooks(workspace.files);
    config_hooks_install(&hooks);
    help_install();
    main_help_menu_install(MAIN_MENU_TABLE);

    StartupServices services;
    services.break_trap_install = tty_break_trap_install;
    services.config_read = config_read;
    services.port_close = port_close;
    services.port_failure_reason = serial_open_failure;
    services.codeplug_clear = codeplug_clear;
    services.unattended_program = unattended_program;
    services.menu = &MAIN_MENU_TABLE;
    services.work = &workspace;
    services.terminal_problem = tty_unusable_reason;
    services.unattended_read = unattended_read;
    services.unattended_compare = unattended_compare;
    services.unattended_tidy = unattended_tidy;
    services.trace_start = trace_start;
    services.config_settings_read = config_settings_read;
    services.port_list_text = ports_text;

    int status = program_main(argc, argv, services);
    link_key_wake_install(nullptr);
    platform_set_keyboard(nullptr);
    platform_set_video(nullptr);
    return status;
}
