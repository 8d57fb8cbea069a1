#include "app/startup.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "app/console.h"
#include "app/fleet.h"
#include "app/options.h"
#include "app/progress_relay.h"
#include "app/repeat.h"
#include "app/workspace.h"
#include "config/config.h"
#include "link/bus_session.h"
#include "link/link_status.h"
#include "platform/raw_file.h"
#include "platform/shown_name.h"
#include "ui/screen.h"

namespace hx {

namespace {


// The screen must be 80 columns where a screen will be drawn: unattended runs
// work in any window, under `script`, from cron or with no terminal at all.
bool environment_check(bool interactive_wanted, const StartupServices& services) {
    if (interactive_wanted && screen_columns() != 80) {
        console_write(MSG_SCREEN_WIDTH);
        const std::string problem = services.terminal_problem ? services.terminal_problem() : "";
        if (!problem.empty()) console_error(std::string(PROGRAM_NAME) + ": " + problem + "\n");
        return false;
    }
    return true;
}

// The break trap makes Ctrl-C harmless. (There is no critical-error handler to
// install: a failing file call returns its error.)
bool traps_install(const StartupServices& services) {
    if (services.break_trap_install && !services.break_trap_install()) {
        console_write(MSG_BREAK_TRAP);
        return false;
    }
    return true;
}

// The options that stand over the configuration's keys for this run.
void options_apply(const ProgramOptions& options, Settings& settings) {
    config_device_override(settings, options.device);
    if (options.verify) settings.verify = 1;
    if (!options.backup_dir.empty()) settings.backup_path = options.backup_dir;
    if (!options.log_file.empty()) settings.log_file = options.log_file;
    if (options.send_ahead >= 0) settings.send_ahead = static_cast<int16_t>(options.send_ahead);
    if (options.adapter_latency >= 0) {
        settings.adapter_latency = static_cast<int16_t>(options.adapter_latency);
    }
}

// Configuration, the options over it, then the port opened with what they
// say; a port error aborts the start-up, unless the run has no use for the
// port.
bool configuration_step(const StartupServices& services, const ProgramOptions& options,
                        Settings& settings, bool port_needed = true) {
    int16_t result = services.config_read ? services.config_read(settings) : CONFIG_NO_FILE;
    options_apply(options, settings);
    if ((result == CONFIG_READ || result == CONFIG_NO_FILE) && services.port_open) {
        const int16_t opened = services.port_open(settings);
        if (opened != LINK_OK) result = opened;
    }
    if (result == CONFIG_READ || result == CONFIG_NO_FILE) return true;
    if (!port_needed) {
        // A production line waits for its device; why it did not open yet is
        // said once, in case it never will.
        if (options.repeat) {
            const std::string reason =
                services.port_failure_reason ? services.port_failure_reason() : "";
            std::string first = reason.substr(0, reason.find('\n'));
            if (!first.empty() && first.back() == '.') first.pop_back();
            if (!first.empty()) console_error(first + " - waiting for it\n");
        }
        return true;
    }
    console_write('\n' + numbered_message(MSG_PORT_PREFIX, result) + '\n');
    // The reason goes beside the message, to standard error, so that the
    // message itself stays as scripts know it.
    std::string reason = services.port_failure_reason ? services.port_failure_reason() : "";
    if (!reason.empty()) console_error(reason + "\n");
    return false;
}

int usage_error(const std::string& error) {
    console_error(std::string(PROGRAM_NAME) + ": " + error + "\n" + usage_hint());
    return EXIT_USAGE;
}

// What the command line asked for before anything else runs: the help, the
// version or a usage error end the program here; -1 goes on.
int options_step(int argc, const char* const* argv, ProgramOptions& options) {
    std::string error;
    switch (options_parse(argc, argv, options, error)) {
        case OptionsOutcome::HELP: console_write(usage_text()); return EXIT_NORMAL;
        case OptionsOutcome::VERSION: console_write(version_text()); return EXIT_NORMAL;
        case OptionsOutcome::USAGE_ERROR:
            return usage_error(error);
        case OptionsOutcome::RUN: break;
    }
    return -1;
}

bool trace_step(const ProgramOptions& options, const StartupServices& services) {
    if (options.trace_file.empty() || !services.trace_start) return true;
    const std::string error = services.trace_start(options.trace_file);
    if (error.empty()) return true;
    console_error(std::string(PROGRAM_NAME) + ": trace file " + shown_name(options.trace_file) + ": " + error +
                  "\n");
    return false;
}

// --list-ports: the serial devices, the configured one marked. The settings
// are read to know which that is, but no port is opened, no trace started
// and no screen drawn.
int list_ports_step(const ProgramOptions& options, const StartupServices& services) {
    Settings settings;
    if (services.config_settings_read) services.config_settings_read(settings);
    config_device_override(settings, options.device);
    if (services.port_list_text)
        console_write(services.port_list_text(bus_device(bus_settings_from(settings))));
    return EXIT_NORMAL;
}

}  // namespace

int program_main(int argc, const char* const* argv, const StartupServices& services) {
    ProgramOptions options;
    const int ended = options_step(argc, argv, options);
    if (ended >= 0) return ended;
    if (options.list_ports) return list_ports_step(options, services);
    // Several devices: the parent runs the fleet and ends here; each member
    // goes on below as a single program on its own device.
    if (fleet_wanted(options)) {
        const std::string same = fleet_same_device(options.devices);
        if (!same.empty()) return usage_error(same);
        const int fleet_status = fleet_run(options);
        if (fleet_status >= 0) return fleet_status;
    }
    const std::size_t operands = options.operands.size();
    const bool reading = !options.read_name.empty();
    const std::vector<std::string> compared = compared_files(options);
    const bool interactive_wanted = operands == 0 && !reading && compared.empty();

    bool aborted = !environment_check(interactive_wanted, services);
    if (!aborted) aborted = !traps_install(services);
    if (!aborted) aborted = !trace_step(options, services);
    // The settings are the workspace's: the interactive program's screens
    // and the unattended run are handed them.
    Workspace spare;
    Workspace& work = services.work ? *services.work : spare;
    Settings& settings = work.settings;
    // Two files are compared without the radio: a port that does not open
    // does not stop them.
    if (!configuration_step(services, options, settings, compared.size() != 2 && !options.repeat))
        aborted = true;
    if (services.codeplug_clear) services.codeplug_clear();

    // A fleet member's progress goes to the fleet's line for its whole run;
    // otherwise a production line on a terminal shows its own.
    std::optional<ProgressRelay> relay;
    std::optional<TerminalRepeatWatch> terminal_watch;
    RepeatWatch* watch = nullptr;
    if (options.progress_fd >= 0 && services.work) {
        relay.emplace(options.progress_fd);
        services.work->bus_session.progress = &*relay;
        watch = &*relay;
    } else if (options.repeat && raw_is_terminal(RAW_STDERR)) {
        watch = &terminal_watch.emplace();
    }

    int status = EXIT_NORMAL;
    if (aborted) {
        status = EXIT_ABORTED;
    } else if (!compared.empty()) {
        if (services.unattended_compare)
            status = services.unattended_compare(
                settings, compared[0].c_str(), compared.size() > 1 ? compared[1].c_str() : nullptr);
    } else if (options.stopped) {
        if (services.unattended_tidy)
            status = services.unattended_tidy(settings, options.operands[0].c_str(),
                                              *options.stopped);
    } else if (operands >= 2) {
        console_write(MSG_TOO_MANY);
        status = EXIT_TOO_MANY;
    } else if (reading) {
        if (services.unattended_read)
            status = services.unattended_read(settings, options.read_name.c_str(), options.force);
    } else if (operands == 0) {
        interactive_program(services.menu ? *services.menu : MAIN_MENU_TABLE, work,
                            services.port_close);
    } else if (options.repeat) {
        if (services.unattended_repeat)
            status = services.unattended_repeat(settings, options.operands[0].c_str(), watch);
    } else if (services.unattended_program) {
        status = services.unattended_program(settings, options.operands[0].c_str());
    }
    if (relay) services.work->bus_session.progress = nullptr;
    if (services.port_close) services.port_close();
    return status;
}

}  // namespace hx
