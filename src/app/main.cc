// hx715util: the service utility on a real terminal and serial device.
#include "app/startup.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/tty.h"

int main(int argc, char** argv) {
    using namespace hx;
    TerminalVideo video;
    TerminalKeyboard keyboard(&video);
    platform_set_video(&video);
    platform_set_keyboard(&keyboard);
    tty_exit_handlers_install();
    tty_resize_watch_install();

    StartupServices services;
    services.have_terminal = tty_present();
    services.break_trap_install = tty_break_trap_install;

    int status = program_main(argc, argv, services);
    platform_set_keyboard(nullptr);
    platform_set_video(nullptr);
    return status;
}
