#include "app/startup.h"

#include <cstdio>

#include "app/console.h"
#include "ui/screen.h"

namespace hx {

namespace {

constexpr int16_t CONFIG_READ_OK = 0;
constexpr int16_t CONFIG_FILE_ABSENT = 30;

// Step 1: the screen must be 80 columns; then the DOS version. The width only
// matters where a screen will be drawn or where there is a terminal at all:
// unattended programming from a script has none.
bool environment_check(bool interactive_wanted, const StartupServices& services) {
    if (interactive_wanted || services.have_terminal) {
        if (screen_columns() != 80) {
            console_write(MSG_SCREEN_WIDTH);
            return false;
        }
    }
    if (!dos_version_acceptable(services.dos_major, services.dos_minor)) {
        console_write(MSG_DOS_VERSION);
        return false;
    }
    return true;
}

// Step 2: the critical-error handler has no counterpart on this platform (a
// failing file call returns its error); the break trap makes Ctrl-C harmless.
bool traps_install(const StartupServices& services) {
    if (services.break_trap_install && !services.break_trap_install()) {
        console_write(MSG_BREAK_TRAP);
        return false;
    }
    return true;
}

// Step 3: configuration and port; a port error aborts the start-up.
bool configuration_step(const StartupServices& services) {
    int16_t result = services.config_read ? services.config_read() : CONFIG_FILE_ABSENT;
    if (result == CONFIG_READ_OK || result == CONFIG_FILE_ABSENT) return true;
    console_write('\n' + numbered_message(MSG_PORT_PREFIX, result) + '\n');
    // The reason goes beside the message, to standard error, so that the
    // message itself stays as scripts know it.
    std::string reason = services.port_failure_reason ? services.port_failure_reason() : "";
    if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
    return false;
}

}  // namespace

bool dos_version_acceptable(int major, int minor) { return !(major < 3 && minor == 0); }

int program_main(int argc, const char* const* argv, const StartupServices& services) {
    int arguments = argc > 0 ? argc - 1 : 0;
    bool aborted = !environment_check(arguments == 0, services);
    if (!aborted) aborted = !traps_install(services);
    if (!configuration_step(services)) aborted = true;
    if (services.codeplug_clear) services.codeplug_clear();

    int status = EXIT_NORMAL;
    if (aborted) {
        status = EXIT_ABORTED;
    } else if (arguments == 0) {
        Workspace spare;
        interactive_program(services.menu ? *services.menu : MAIN_MENU_TABLE,
                            services.work ? *services.work : spare, services.port_close);
    } else if (arguments >= 2) {
        console_write(MSG_TOO_MANY);
        status = EXIT_TOO_MANY;
    } else if (services.unattended_program) {
        status = services.unattended_program(argv[1]);
    }
    if (services.port_close) services.port_close();
    return status;
}

}  // namespace hx
