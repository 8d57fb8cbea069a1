// The command line: options parsed with getopt_long, the operands that are
// left, the usage text and the version, all after the table of options
// (app/option_table.h). An argument that begins with "-" is
// an option; "--" ends the options. Parsing never prints and never exits: the
// caller gets the outcome and the one-line error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hx {

constexpr const char* PROGRAM_NAME = "hx715util";
constexpr const char* PROGRAM_VERSION = "1.0";

// A fleet member that a signal it could not handle (SIGKILL) stopped, as the
// fleet tells the process it starts to tidy up after it: the outcome the
// fleet printed for it, its status and how long it ran.
struct StoppedMember {
    std::string outcome;
    int status = 0;
    double seconds = 0;
};

struct ProgramOptions {
    bool help = false;
    bool version = false;
    std::string read_name;  // --read NAME: read the radio into NAME.CPD
    bool force = false;     // --read may replace NAME.CPD
    bool verify = false;    // read the programmed bytes back and compare
    std::string backup_dir;  // save the radio's codeplug here before programming
    std::string device;      // the serial device for this run (the last --device)
    std::vector<std::string> devices;  // every --device in order: several program a fleet
    std::string trace_file;  // every character on the bus appended here
    std::string log_file;    // one line for every read or programming appended here
    int send_ahead = -1;       // characters waiting for their echo at once; -1: not given
    int adapter_latency = -1;  // the adapter's delay allowed for, in ms; -1: not given
    // --compare A: compare A.CPD with the operand B.CPD, or with the radio;
    // each --compare given names one file.
    std::vector<std::string> compare_names;
    bool list_ports = false;   // list the serial devices instead of running
    bool repeat = false;       // program one radio after another until stopped
    std::vector<std::string> operands;
    // Not from the command line: set by a fleet in the process that tidies up
    // after a stopped member (its shop-log line, its radio's rate).
    std::optional<StoppedMember> stopped;
    // Not from the command line: set by a fleet in each member, the write end
    // of the pipe its progress goes to the parent over (app/progress_relay.h);
    // -1: none.
    int progress_fd = -1;
};

enum class OptionsOutcome { RUN, HELP, VERSION, USAGE_ERROR };

// Parses argv; on USAGE_ERROR `error` holds one line naming the fault.
OptionsOutcome options_parse(int argc, const char* const* argv, ProgramOptions& options,
                             std::string& error);

// The files --compare names, its own first and then the operand: none
// without it.
std::vector<std::string> compared_files(const ProgramOptions& options);

// Every option and the exit statuses, for standard output.
std::string usage_text();
std::string version_text();
// The hint after a usage error, for standard error.
std::string usage_hint();

}  // namespace hx
