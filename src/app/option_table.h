// The command line's options, one row each: how an option is written, what
// it takes, what --help says of it, the configuration key it stands over,
// where it may be given and what giving it sets. getopt_long's tables, the
// option lines of --help and the misuse checks are all made from the rows;
// the kinds of run the command line chooses between are a table beside them.
// A new option is its row here and the code that does it (and its lines in
// the manual page and the bash completion, which a test holds to the rows).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

namespace hx {

// The places an option may be given: the kinds of run, and a fleet.
enum OptionUse : unsigned {
    USE_INTERACTIVE = 1u << 0,  // no NAME and no option that chooses a run
    USE_NAME = 1u << 1,         // programming NAME
    USE_READ = 1u << 2,         // --read
    USE_COMPARE = 1u << 3,      // --compare
    USE_LIST_PORTS = 1u << 4,   // --list-ports
    USE_FLEET = 1u << 5,        // NAME with several --device
};
constexpr unsigned USE_ANYWHERE =
    USE_INTERACTIVE | USE_NAME | USE_READ | USE_COMPARE | USE_LIST_PORTS | USE_FLEET;

// What giving an option sets in ProgramOptions: a flag, or its argument as a
// text (a later one replaces it), a list (every one in order), both, or a
// whole number from low to high.
struct OptionStore {
    bool ProgramOptions::*flag = nullptr;
    std::string ProgramOptions::*text = nullptr;
    std::vector<std::string> ProgramOptions::*list = nullptr;
    int ProgramOptions::*number = nullptr;
    int low = 0;
    int high = 0;
    const char* unit = "";  // of the number, as its fault words it: " of ms"
};

struct OptionRow {
    const char* name;        // the long name, without "--"
    char letter;             // the short one; 0: none
    const char* argument;    // the argument's name in --help; nullptr: it takes none
    const char* help;        // its lines in --help after the option, '\n' between them
    const char* config_key;  // the configuration key it stands over; nullptr: none
    unsigned uses;           // where it may be given: USE_ bits
    unsigned chooses;        // the run it chooses instead of the others: a USE_ bit, or 0
    OptionStore store;
};

// In --help order.
extern const std::span<const OptionRow> OPTION_TABLE;

// A kind of run, as the misuse checks speak of it.
struct RunKind {
    unsigned use;  // its USE_ bit
    // How a fault names it; nullptr: by the option that chooses it ("--read").
    const char* name;
    // The NAMEs it takes, its option's own arguments and the operands together,
    // and how the fault of one too many words it; nullptr: not counted here.
    std::size_t most_names;
    const char* names;
    // What several --device are told; nullptr: they make a fleet.
    const char* one_device;
};

extern const std::span<const RunKind> RUN_KINDS;

// "--" on the command line: what --help says of it.
constexpr const char* END_OF_OPTIONS_HELP = "end of options (for a NAME that begins with '-')";

// "--read"; the row's long name as typed in full.
std::string option_word(const OptionRow& row);
// The kind of run with the USE_ bit `use`, and its name in a fault.
const RunKind& run_kind(unsigned use);
std::string run_name(unsigned use);

// The option lines of --help: every row, then "--".
std::string option_usage();

}  // namespace hx
