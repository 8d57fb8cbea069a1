// A fleet: one codeplug file programmed into several radios at once, one
// process per --device. Each member process runs the single-radio program
// with every other option exactly as parsed (with --repeat, a production
// line of its own); the parent relays the ending signals to them, writes
// each whole line they write with their device in front, draws their
// progress on one line (app/progress_relay.h), waits for all and counts
// them. It never opens a port or reads the configuration itself. The naming, prefixing and counting are pure
// functions, tested alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace hx {

// More than one --device and one NAME to program.
bool fleet_wanted(const ProgramOptions& options);

// Two devices of the list that are one device under two names (a link, a
// name under /dev/serial/by-id): the usage error, or "" when all differ.
std::string fleet_same_device(const std::vector<std::string>& devices);

// The device's part of its trace file's name: its path with /dev/ left out,
// the directories joined by '-', characters other than letters, digits and
// . _ + , : = @ - made '_', at most its last FLEET_LABEL_MAX characters.
constexpr std::size_t FLEET_LABEL_MAX = 100;
std::string fleet_device_label(const std::string& device);
// Each device's name in the fleet's progress line: the fewest last parts of
// its path that no other device of the list ends in (/dev/ttyUSB0 ->
// ttyUSB0; a/radio-link and b/radio-link keep their directories).
std::vector<std::string> fleet_short_names(const std::vector<std::string>& devices);

// FILE with the label before its extension: bus.trace, ttyUSB0 ->
// bus-ttyUSB0.trace; logs/bus -> logs/bus-ttyUSB0.
std::string fleet_trace_file(const std::string& trace_file, const std::string& label);
// Each device's trace file, all distinct: a name another device of the list
// has already takes "-" and the device's place in the list (from 1).
std::vector<std::string> fleet_trace_files(const std::string& trace_file,
                                           const std::vector<std::string>& devices);

// Whole lines out of a member's output as it arrives.
class LineSplitter {
  public:
    // The lines that `bytes` complete, without their '\n'.
    std::vector<std::string> feed(std::string_view bytes);
    // What is left after the last '\n' ("" when nothing), and none after it.
    std::string rest();

  private:
    std::string pending_;
};

// A member's line as the fleet writes it: the device, ": ", the line and
// '\n'; "" for a blank line (those only frame a single program's messages).
std::string fleet_line(const std::string& device, const std::string& line);

// How a member ended, as a shell's status: its exit status, or 128 and the
// signal that ended it.
int fleet_member_status(int wait_status);
// A member's status as the platform says it (member_exit_status): the
// program's "aborted" status for one that has none of its own.
int fleet_member_status_shown(int status);
// The arguments a member process is started with where it is the program
// started again (Windows): every option given that a fleet takes, with the
// member's own device and trace file (none when `trace_file` is empty), then
// "--" and NAME.
std::vector<std::string> fleet_member_arguments(const ProgramOptions& options, std::size_t index,
                                                const std::string& trace_file);
// The outcome line of a member that a signal ended, which says nothing itself.
std::string fleet_stopped_text(int signal);
// "FILE: 2 of 3 radios programmed; failed: /dev/ttyUSB2".
std::string fleet_summary(const std::string& file, const std::vector<std::string>& devices,
                          const std::vector<int>& statuses);
// 0 when every member succeeded, else the status of the first that failed.
int fleet_exit_status(const std::vector<int>& statuses);

// The fleet run. In the parent: the members started, their lines relayed,
// the summary written; returns the exit status, or ends the program as the
// SIGTERM or SIGHUP it relayed would (as a single program does). In each
// member: returns -1 with `options` made that device's own (its --device and
// its trace file), to go on as a single program.
int fleet_run(ProgramOptions& options);

}  // namespace hx
