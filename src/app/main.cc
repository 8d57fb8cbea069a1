// hx715util: the service utility on a real terminal and serial device. This
// is where the layers are put together: the terminal as screen and keyboard,
// the configuration's hooks, the help viewer, and the function screens of the
// main menu.
#include <string>

#include "app/config_wiring.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "codeplug/codeplug_image.h"
#include "codeplug/codeplug_menu.h"
#include "config/config.h"
#include "help/help.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/tty.h"
#include "serial/serial.h"

namespace {

using namespace hx;

// The working codeplug: cleared at start-up, handed to the screens that use it.
WorkingCodeplug working_image{};

void working_image_clear() { working_image.reset(); }
void codeplug_screen() { codeplug_menu(working_image); }

}  // namespace

int main(int argc, char** argv) {
    TerminalVideo video;
    TerminalKeyboard keyboard(&video);
    platform_set_video(&video);
    platform_set_keyboard(&keyboard);
    tty_exit_handlers_install();
    tty_resize_watch_install();

    config_hooks_install(&program_config_hooks());
    help_install();

    StartupServices services;
    services.have_terminal = tty_present();
    services.break_trap_install = tty_break_trap_install;
    services.config_read = config_read;
    services.port_close = port_close;
    services.port_failure_reason = serial_open_failure;
    services.codeplug_clear = working_image_clear;
    services.unattended_program = unattended_program;
    services.screens[0] = {KC_F3, 2, codeplug_screen};
    services.screens[1] = {KC_F4, 400, nullptr};
    services.screens[2] = {KC_F5, 500, nullptr};
    services.screens[3] = {KC_F6, 600, nullptr};
    services.screens[4] = {KC_F7, 700, nullptr};
    services.screens[5] = {KC_F8, 800, nullptr};

    int status = program_main(argc, argv, services);
    platform_set_keyboard(nullptr);
    platform_set_video(nullptr);
    return status;
}
