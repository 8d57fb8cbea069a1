// hx715util: the service utility on a real terminal and serial device. This
// is where the layers are put together: the terminal as screen and keyboard,
// the configuration's hooks, the help viewer, and the function screens of the
// main menu.
#include <memory>
#include <string>

#include "app/compare.h"
#include "app/config_wiring.h"
#include "app/main_menu.h"
#include "app/repeat.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "app/workspace.h"
#include "config/config.h"
#include "help/help.h"
#include "link/bus_session.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/serial_ports.h"
#include "platform/tty.h"
#include "platform/tty_check.h"
#include "serial/serial.h"
#include "serial/serial_trace.h"

namespace {

using namespace hx;

// What the program works with for its whole run: the serial port, the trace
// over it when one is asked for, the workspace the screens and the
// unattended runs work on (its bus session on the port, its settings), and
// the configuration's hooks into the workspace's file dialogs. Program-wide
// because the start-up's services are plain functions and the port's
// give-back runs in a signal handler: they reach it from here, and everything
// under them is handed what it works on.
struct Program {
    HostSerial port;
    std::unique_ptr<SerialTrace> trace;
    Workspace workspace;
    ConfigHooks config_hooks;
};
Program program;

BusSession& bus() { return program.workspace.bus_session; }

void codeplug_clear() { program.workspace.codeplug.reset(); }

// The trace goes over the serial port before it opens; a signal that ends
// the program writes out what is buffered.
std::string trace_start(const std::string& path) {
    auto trace = std::make_unique<SerialTrace>(program.port);
    const std::string error = trace->start(path);
    if (!error.empty()) return error;
    program.trace = std::move(trace);
    bus().device = program.trace.get();
    bus().trace = program.trace.get();
    serial_trace_signal_install(program.trace.get());
    tty_ending_hook_install(serial_trace_signal_flush);
    return {};
}

// The configuration into the settings, its other values through the hooks.
int16_t configuration_read(Settings& settings) {
    return config_read(settings, &program.config_hooks);
}

// The port opened at the normal rate with the settings as they stand.
int16_t port_open(const Settings& settings) {
    bus_configure(bus(), bus_settings_from(settings));
    return bus_open_normal(bus());
}

void port_close() { bus_close(bus()); }
std::string port_failure_reason() { return bus_open_failure(bus()); }

// From a signal's handler: the port's settings put back and the port closed.
void port_give_back() {
    if (SerialDevice* device = bus().device) device->close();
}

int program_file(const Settings& settings, const char* name) {
    return unattended_program(bus(), settings, name);
}
int repeat_file(const Settings& settings, const char* name, RepeatWatch* watch) {
    return repeat_program(bus(), settings, name, watch);
}
int read_file(const Settings& settings, const char* name, bool force) {
    return unattended_read(bus(), settings, name, force);
}
int compare_files(const Settings& settings, const char* a, const char* b) {
    return unattended_compare(bus(), settings, a, b);
}
int tidy_after(const Settings& settings, const char* name, const StoppedMember& stopped) {
    return unattended_tidy(bus(), settings, name, stopped);
}

std::string ports_text(const std::string& configured) {
    return serial_ports_text(configured);
}

}  // namespace

int main(int argc, char** argv) {
    HostVideo video;
    HostKeyboard keyboard(&video);
    platform_set_video(&video);
    platform_set_keyboard(&keyboard);
    bus().device = &program.port;
    bus().key_wake = &keyboard;  // a key ends a screen's wait for bus traffic
    tty_exit_handlers_install();
    // SIGTERM and SIGHUP give the port back too, and wait while a codeplug
    // transfer has the bus at another rate until it is back at the normal one.
    tty_port_give_back_install(port_give_back);
    bus().rate_watch = tty_ending_hold;
    tty_resize_watch_install();

    program.config_hooks =
        program_config_hooks(program.workspace.files, program.workspace.help);
    help_install(program.workspace.help);
    main_help_menu_install(program.workspace.help, MAIN_MENU_TABLE);

    StartupServices services;
    services.break_trap_install = tty_break_trap_install;
    services.config_read = configuration_read;
    services.port_open = port_open;
    services.port_close = port_close;
    services.port_failure_reason = port_failure_reason;
    services.codeplug_clear = codeplug_clear;
    services.unattended_program = program_file;
    services.menu = &MAIN_MENU_TABLE;
    services.work = &program.workspace;
    services.terminal_problem = tty_unusable_reason;
    services.unattended_repeat = repeat_file;
    services.unattended_read = read_file;
    services.unattended_compare = compare_files;
    services.unattended_tidy = tidy_after;
    services.trace_start = trace_start;
    services.config_settings_read = configuration_read;
    services.port_list_text = ports_text;

    int status = program_main(argc, argv, services);
    bus().key_wake = nullptr;
    platform_set_keyboard(nullptr);
    platform_set_video(nullptr);
    return status;
}
