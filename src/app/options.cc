#include "app/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/exit_status.h"
#include "app/option_table.h"
#include "platform/serial_ports.h"

namespace hx {

namespace {

// --help around the option lines of the table.
constexpr const char* USAGE_HEAD =
    "Usage: hx715util [OPTION]... [NAME]\n"
    "       hx715util --read NAME [--force] [OPTION]...\n"
    "       hx715util --compare A [B] [OPTION]...\n"
    "       hx715util --list-ports [--device PATH]\n"
    "       hx715util --repeat [OPTION]... NAME\n"
    "Service utility for the HX715 portable radio.\n"
    "\n"
    "Without NAME, --read, --compare or --list-ports the interactive program\n"
    "runs (an 80x25 terminal).\n"
    "With NAME, the codeplug file NAME.CPD is programmed into the radio without\n"
    "a screen (NAME.CPD may be given with its extension). Outcomes are written\n"
    "to standard output, one line each naming the file; progress goes to\n"
    "standard error when it is a terminal.\n"
    "\n";

// Before and after the words on naming the serial device, which are the
// platform's (serial_ports_naming_help).
constexpr const char* USAGE_SETTINGS =
    "\n"
    "--verify, --backup, --device and --trace also apply to the interactive\n"
    "program. Settings come from K7Q_UTIL.CFG in the current directory; the\n";
constexpr const char* USAGE_TAIL =
    "\n"
    "A fleet: with NAME and --device given more than once, NAME.CPD is programmed\n"
    "into every radio named at the same time, one process per device, each with all\n"
    "the other options as given (its own backup, verify, log line and trace). Every\n"
    "line a device's process writes begins with the device; a last line counts the\n"
    "radios programmed and names those that failed. The exit status is 0 when every\n"
    "radio was programmed, else that of the first failed device in the order given.\n"
    "On a terminal, standard error shows one progress line with a short field per\n"
    "device (ttyUSB0 Programming 12/35 | ttyUSB1 Verifying 3/35), cleared before\n"
    "each line written. SIGTERM and SIGHUP reach every device's process. The\n"
    "trace of a device is FILE with the device's path before its extension, /dev/\n"
    "left out and each '/' made '-': bus.trace and /dev/ttyUSB0 give\n"
    "bus-ttyUSB0.trace, /dev/pts/3 bus-pts-3.trace, /dev/serial/by-id/usb-X\n"
    "bus-serial-by-id-usb-X.trace. --read, --compare, --list-ports and the\n"
    "interactive program take one device; a device named twice is refused.\n"
    "\n"
    "A production line: with --repeat and NAME, on each device, again and again:\n"
    "the radio is waited for (asked every half second, with a one-byte read at the\n"
    "normal rate, whether it answers; a device not there yet, or gone, is waited\n"
    "for too), programmed as a single run programs it (with --backup, --verify,\n"
    "--log, --trace as given), its outcome written numbered (NAME.CPD: radio 3:\n"
    "Radio successfully programmed) with one bell, two for a failure; then it is\n"
    "waited for until it no longer answers (taken off the cable), so that a radio\n"
    "left on the cable is never programmed twice. Ctrl-C or SIGTERM while waiting\n"
    "ends the run with NAME.CPD: N radios programmed, M failed; its status is 0\n"
    "when none failed, else the first failure's. Ctrl-C during a radio lets it\n"
    "finish first; SIGTERM interrupts it as it interrupts a single run.\n"
    "\n"
    "Exit status:\n";

// What getopt_long returns for a row: its short letter, or past every
// character for a long option alone.
constexpr int LONG_ONLY_CODE = 0x100;

int option_code(std::size_t row) {
    const char letter = OPTION_TABLE[row].letter;
    return letter ? letter : LONG_ONLY_CODE + static_cast<int>(row);
}

// The row getopt_long returned `code` for, nullptr when none.
const OptionRow* row_of_code(int code) {
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        if (option_code(i) == code) return &OPTION_TABLE[i];
    }
    return nullptr;
}

// getopt_long's two tables, made from the rows. A leading ':' makes getopt
// report a missing argument apart from an unknown option, and opterr 0 keeps
// it from printing: the caller words both.
struct GetoptTables {
    std::string letters = ":";
    std::vector<option> longs;
};

GetoptTables getopt_tables() {
    GetoptTables tables;
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        const OptionRow& row = OPTION_TABLE[i];
        if (row.letter) {
            tables.letters += row.letter;
            if (row.argument) tables.letters += ':';
        }
        tables.longs.push_back(
            {row.name, row.argument ? required_argument : no_argument, nullptr, option_code(i)});
    }
    tables.longs.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

// The option as the user typed it: a long one from its argument (without any
// "=value"), a short one from the letter getopt stopped at. An unknown long
// option leaves optopt 0; a known long one leaves its code there (a
// letter, as for a short one), and is named in full.
std::string offending_option(const char* last) {
    const std::string text = last;
    if (text.rfind("--", 0) == 0) {
        if (optopt == 0) return text.substr(0, text.find('='));
        if (const OptionRow* row = row_of_code(optopt)) return option_word(*row);
    }
    return std::string("-") + static_cast<char>(optopt);
}

// A long option (without "--" and "=value") that abbreviates more than one
// name and is none of them in full.
bool ambiguous(const std::string& typed) {
    int matches = 0;
    for (const OptionRow& row : OPTION_TABLE) {
        const std::string name = row.name;
        if (name == typed) return false;
        if (name.rfind(typed, 0) == 0) ++matches;
    }
    return matches > 1;
}

// getopt_long's '?': a known code can only mean a long option given an
// argument it does not take; otherwise the option is unknown, or a long one
// abbreviated so far that it names several.
std::string refusal(const char* last) {
    if (const OptionRow* row = optopt != 0 ? row_of_code(optopt) : nullptr)
        return "option '" + option_word(*row) + "' takes no argument";
    const std::string typed = offending_option(last);
    if (optopt == 0 && ambiguous(typed.substr(2))) return "option '" + typed + "' is ambiguous";
    return "unknown option '" + typed + "'";
}

// A whole number from the row's low to high as its argument; false with the
// error worded when it is none ("a whole number<unit> from ...").
bool number_option(const OptionRow& row, const std::string& arg, ProgramOptions& options,
                   std::string& error) {
    const OptionStore& store = row.store;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(arg.c_str(), &end, 10);
    if (arg.empty() || errno != 0 || *end != '\0' || v < store.low || v > store.high) {
        error = "option '" + option_word(row) + "' wants a whole number" + store.unit + " from " +
                std::to_string(store.low) + " to " + std::to_string(store.high) + ", not '" + arg +
                "'";
        return false;
    }
    options.*store.number = static_cast<int>(v);
    return true;
}

// What giving the row sets; false with the error worded when its argument
// will not do. An empty name, directory, device or file would be taken as no
// option at all: --read "" would run the interactive program and --backup ""
// program without a backup.
bool option_store(const OptionRow& row, const char* argument, ProgramOptions& options,
                  std::string& error) {
    const OptionStore& store = row.store;
    const std::string arg = argument ? argument : "";
    if (store.number) return number_option(row, arg, options, error);
    if (argument != nullptr && arg.empty()) {
        error = "option '" + option_word(row) + "' needs a non-empty argument";
        return false;
    }
    if (store.flag) options.*store.flag = true;
    if (store.text) options.*store.text = arg;
    if (store.list) (options.*store.list).push_back(arg);
    return true;
}

// "--a", "--a or --b", "--a, --b or --c".
std::string either(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

// How many times each row of the table was given.
using Given = std::vector<int>;

// Options that choose a run go one at a time: the later in the table names
// every one before it.
bool runs_clash(const Given& given, std::string& error) {
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        if (!OPTION_TABLE[i].chooses || !given[i]) continue;
        std::vector<std::string> earlier;
        bool clash = false;
        for (std::size_t k = 0; k < i; ++k) {
            if (!OPTION_TABLE[k].chooses) continue;
            earlier.push_back(option_word(OPTION_TABLE[k]));
            clash = clash || given[k];
        }
        if (clash) {
            error = option_word(OPTION_TABLE[i]) + " does not go with " + either(earlier);
            return true;
        }
    }
    return false;
}

// The row that chose the run, nullptr when none did (NAME or the interactive
// program), once runs_clash has let at most one through.
const OptionRow* run_chooser(const Given& given) {
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        if (OPTION_TABLE[i].chooses && given[i]) return &OPTION_TABLE[i];
    }
    return nullptr;
}

unsigned chosen_run(const OptionRow* chooser, const ProgramOptions& options) {
    if (chooser) return chooser->chooses;
    return options.operands.empty() ? USE_INTERACTIVE : USE_NAME;
}

// An option that works only with options that choose a run (--force with
// --read) is refused elsewhere in its own name; one that works more widely
// is refused in the name of the run it does not go with.
bool only_with_choosers(const OptionRow& row) {
    return !row.chooses && (row.uses & (USE_INTERACTIVE | USE_NAME)) == 0;
}

// The NAMEs a run's option takes: its own arguments, then the operands.
std::vector<std::string> run_names(const OptionRow& chooser, const ProgramOptions& options) {
    std::vector<std::string> names;
    if (chooser.store.list) {
        names = options.*chooser.store.list;
    } else if (chooser.store.text) {
        names.push_back(options.*chooser.store.text);
    }
    names.insert(names.end(), options.operands.begin(), options.operands.end());
    return names;
}

// What the run chosen by an option refuses: the options it does not go with,
// then NAMEs beyond those it takes.
bool chooser_misused(const OptionRow& chooser, const Given& given, const ProgramOptions& options,
                     std::string& error) {
    std::vector<std::string> barred;
    bool refused = false;
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        const OptionRow& row = OPTION_TABLE[i];
        if (row.chooses || only_with_choosers(row) || (row.uses & chooser.chooses)) continue;
        barred.push_back(option_word(row));
        refused = refused || given[i];
    }
    if (refused) {
        error = option_word(chooser) + " does not go with " + either(barred);
        return true;
    }
    const RunKind& kind = run_kind(chooser.chooses);
    if (kind.names == nullptr) return false;
    const std::vector<std::string> names = run_names(chooser, options);
    if (names.size() <= kind.most_names) return false;
    error = option_word(chooser) + " takes " + kind.names + "; '" + names[kind.most_names] +
            "' is one too many";
    return true;
}

// An option given in a run it has no part in, in its own name: where it goes.
bool out_of_its_runs(unsigned run, const Given& given, std::string& error) {
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        const OptionRow& row = OPTION_TABLE[i];
        if (!given[i] || row.chooses || (row.uses & run)) continue;
        std::vector<std::string> runs;
        for (const RunKind& kind : RUN_KINDS) {
            if (row.uses & kind.use) runs.push_back(run_name(kind.use));
        }
        error = option_word(row) + " goes only with " + either(runs);
        return true;
    }
    return false;
}

// Two programs on one port would spoil each other's transfers.
bool device_named_twice(const ProgramOptions& o, std::string& error) {
    // Each device is compared with those before it, as text, so the error names the first one that
    // repeats an earlier path.
    for (std::size_t i = 1; i < o.devices.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (o.devices[i] != o.devices[k]) continue;
            error = "device '" + o.devices[i] + "' is named twice";
            return true;
        }
    }
    return false;
}

// Several devices make a fleet where the run takes them, and every option
// given must go to a fleet too.
bool one_device_only(unsigned run, const Given& given, const ProgramOptions& o,
                     std::string& error) {
    if (o.devices.size() < 2) return false;
    if (const char* one_device = run_kind(run).one_device) {
        error = run_name(run) + " " + one_device;
        return true;
    }
    for (std::size_t i = 0; i < OPTION_TABLE.size(); ++i) {
        if (!given[i] || (OPTION_TABLE[i].uses & USE_FLEET)) continue;
        error = option_word(OPTION_TABLE[i]) + " does not go with several --device";
        return true;
    }
    return false;
}

bool misused(const Given& given, const ProgramOptions& options, std::string& error) {
    if (runs_clash(given, error)) return true;
    const OptionRow* chooser = run_chooser(given);
    if (chooser && chooser_misused(*chooser, given, options, error)) return true;
    const unsigned run = chosen_run(chooser, options);
    return out_of_its_runs(run, given, error) || device_named_twice(options, error) ||
           one_device_only(run, given, options, error);
}

}  // namespace

OptionsOutcome options_parse(int argc, const char* const* argv, ProgramOptions& options,
                             std::string& error) {
    options = ProgramOptions{};
    error.clear();
    const GetoptTables tables = getopt_tables();
    Given given(OPTION_TABLE.size(), 0);
    // getopt_long keeps its place in globals; 0 starts it afresh (and lets it
    // permute the operands behind the options, as GNU programs do).
    optind = 0;
    opterr = 0;
    // getopt_long permutes the arguments and, in some C libraries (MinGW's),
    // looks for their end at a null pointer rather than at argc: it works
    // on a copy that ends in one.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    char* const* args = arguments.data();
    for (;;) {
        const int c = getopt_long(argc, args, tables.letters.c_str(), tables.longs.data(), nullptr);
        if (c == -1) break;
        // A C library may also give ':' for an argument to an option that
        // takes none ("--verify=yes"), which GNU's gives as '?'.
        const OptionRow* missing = c == ':' && optopt != 0 ? row_of_code(optopt) : nullptr;
        if (c == ':' && (missing == nullptr || missing->argument != nullptr)) {
            error = "option '" + offending_option(args[optind - 1]) + "' needs an argument";
            return OptionsOutcome::USAGE_ERROR;
        }
        if (c == ':') {
            error = refusal(args[optind - 1]);
            return OptionsOutcome::USAGE_ERROR;
        }
        const OptionRow* row = row_of_code(c);
        if (row == nullptr) {
            error = refusal(args[optind - 1]);
            return OptionsOutcome::USAGE_ERROR;
        }
        if (!option_store(*row, optarg, options, error)) return OptionsOutcome::USAGE_ERROR;
        ++given[static_cast<std::size_t>(row - OPTION_TABLE.data())];
    }
    for (int i = optind; i < argc; ++i) options.operands.emplace_back(args[i]);
    if (options.help) return OptionsOutcome::HELP;
    if (options.version) return OptionsOutcome::VERSION;
    if (misused(given, options, error)) return OptionsOutcome::USAGE_ERROR;
    return OptionsOutcome::RUN;
}

// The names given with --compare come first wherever they stood on the line: "B --compare A" gives
// A, B. Without --compare the operands are names to program, so the list is empty.
std::vector<std::string> compared_files(const ProgramOptions& options) {
    if (options.compare_names.empty()) return {};
    std::vector<std::string> files = options.compare_names;
    files.insert(files.end(), options.operands.begin(), options.operands.end());
    return files;
}

std::string usage_text() {
    std::string text = std::string(USAGE_HEAD) + option_usage() + USAGE_SETTINGS +
                       serial_ports_naming_help() + USAGE_TAIL;
    for (std::size_t i = 0; i < EXIT_STATUS_COUNT; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "  %2d  %s\n", EXIT_STATUSES[i].status,
                      EXIT_STATUSES[i].meaning);
        text += line;
    }
    return text;
}

std::string version_text() {
    // Gives "hx715util 1.0 (HX715 Utility Program B01.05.01, 21.OCT.1991)". The number and date in
    // brackets are also typed into the banner of the main menu, so the two places have to be
    // changed together.
    return std::string(PROGRAM_NAME) + " " + PROGRAM_VERSION +
           " (HX715 Utility Program B01.05.01, 21.OCT.1991)\n";
}

std::string usage_hint() { return std::string("Try '") + PROGRAM_NAME + " --help' for more information.\n"; }

}  // namespace hx
