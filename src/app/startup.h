// The program's entry: the start-up checks and traps, the configuration step,
// the choice between the interactive program and unattended programming, and
// the exit status. The services it uses come in a table so that tests can
// stand in for the machine (a failing trap, a failing port). The settings
// are the run's own (the workspace's): the configuration fills them and every
// service that works by them is handed them.
#pragma once

#include <cstdint>
#include <string>

#include "app/exit_status.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "app/repeat.h"
#include "config/settings.h"

namespace hx {

struct StartupServices {
    // Installs the Ctrl-C / Ctrl-Break trap; false when it cannot.
    bool (*break_trap_install)() = nullptr;
    // Reads the configuration into the settings: 0 or 30 (a port error, for
    // a stand-in that opens the port too).
    int16_t (*config_read)(Settings& settings) = nullptr;
    // Opens the port with the settings as the configuration and the options
    // left them: 0 or a port error. nullptr: nothing to open.
    int16_t (*port_open)(const Settings& settings) = nullptr;
    void (*port_close)() = nullptr;
    // Why the port did not open, in the technician's words ("" when unknown).
    std::string (*port_failure_reason)() = nullptr;
    // Clears the working codeplug image.
    void (*codeplug_clear)() = nullptr;
    // Why the terminal cannot carry the interactive program ("" when it can),
    // said after the width message.
    std::string (*terminal_problem)() = nullptr;
    // Starts the bus trace into the file; "" or why it could not.
    std::string (*trace_start)(const std::string& path) = nullptr;
    // Unattended programming of the named file; the exit status it earns.
    int (*unattended_program)(const Settings& settings, const char* name) = nullptr;
    // The production line of --repeat on the named file, showing what it
    // does to `watch` (nullptr: nothing shown); the exit status.
    int (*unattended_repeat)(const Settings& settings, const char* name,
                             RepeatWatch* watch) = nullptr;
    // Unattended read of the radio into the named file; the exit status.
    int (*unattended_read)(const Settings& settings, const char* name, bool force) = nullptr;
    // Unattended comparison of file a with file b, or with the radio when b
    // is nullptr; the exit status.
    int (*unattended_compare)(const Settings& settings, const char* a, const char* b) = nullptr;
    // After a fleet member that programmed the named file was stopped by a
    // signal: its shop-log line, and its radio put back at the normal rate.
    int (*unattended_tidy)(const Settings& settings, const char* name,
                           const StoppedMember& stopped) = nullptr;
    // Reads the configuration into the settings without opening the port: 0 or 30.
    int16_t (*config_settings_read)(Settings& settings) = nullptr;
    // The machine's serial devices as text, the configured one marked.
    std::string (*port_list_text)(const std::string& configured) = nullptr;
    // The main menu's functions and what their screens work on.
    const MainMenuTable* menu = nullptr;
    Workspace* work = nullptr;
};

// Messages of the start-up, written to standard output.
constexpr const char* MSG_SCREEN_WIDTH = "\nProgrammer aborted - Incorrect screen width \n\n";
constexpr const char* MSG_BREAK_TRAP = "\nCan't set up break trap\n";
constexpr const char* MSG_PORT_PREFIX = "Unable to initialise comms port. Error : ";
constexpr const char* MSG_TOO_MANY = "\nToo Many Parameters\n";

// The whole program: the options (getopt_long), then the start-up and the
// mode they choose; returns the exit status. Without options it behaves as
// the program always has. With several --device and a NAME, a fleet
// (app/fleet.h): every member process goes on here as a single program.
int program_main(int argc, const char* const* argv, const StartupServices& services);

}  // namespace hx
