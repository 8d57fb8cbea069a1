/*
 * Turns the command line into a ProgramOptions, or into one line that says why it is refused.
 * options_parse runs getopt_long to the end, storing each option as it comes and returning at the
 * first malformed one; the operands are gathered next, and only then are the options checked
 * against each other, since they may stand in any order. The error wording reads getopt's globals
 * optopt and optind, so it has to run before the next getopt_long call. The usage and version
 * texts are only built here as strings, and the usage text takes its last part from the exit
 * status table.
 */
#include "app/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/exit_status.h"
#include "link/link_pacing.h"

namespace hx {

namespace {

// The values getopt_long hands back, for a letter and its long name alike, so one switch case
// serves both forms. The codes without a letter start at 0x100, beyond what a char holds, and so
// cannot meet a letter or getopt's own ':' and '?'.
enum OptionCode : int {
    OPT_HELP = 'h',
    OPT_VERSION = 'V',
    OPT_READ = 'r',
    OPT_FORCE = 'f',
    OPT_VERIFY = 'v',
    OPT_BACKUP = 'b',
    OPT_DEVICE = 'd',
    OPT_TRACE = 't',
    OPT_SEND_AHEAD = 0x100,  // long options only
    OPT_ADAPTER_LATENCY,
    OPT_COMPARE,
    OPT_LOG,
    OPT_LIST_PORTS,
};

// Short letters and long names side by side; a leading ':' makes getopt
// report a missing argument apart from an unknown option, and opterr 0 keeps
// it from printing: the caller words both.
constexpr const char* SHORT_OPTIONS = ":hVr:fvb:d:t:";
// With a null flag pointer getopt_long returns the last column instead of storing it. The row of
// zeros ends the table for getopt_long, and the loops below run over it too, which is why each
// tests o.name before using it. Every option needs a row here, even one with a letter, because the
// error texts take the long name from this table.
constexpr option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"read", required_argument, nullptr, OPT_READ},
    {"force", no_argument, nullptr, OPT_FORCE},
    {"verify", no_argument, nullptr, OPT_VERIFY},
    {"backup", required_argument, nullptr, OPT_BACKUP},
    {"device", required_argument, nullptr, OPT_DEVICE},
    {"trace", required_argument, nullptr, OPT_TRACE},
    {"send-ahead", required_argument, nullptr, OPT_SEND_AHEAD},
    {"adapter-latency", required_argument, nullptr, OPT_ADAPTER_LATENCY},
    {"compare", required_argument, nullptr, OPT_COMPARE},
    {"log", required_argument, nullptr, OPT_LOG},
    {"list-ports", no_argument, nullptr, OPT_LIST_PORTS},
    {nullptr, 0, nullptr, 0},
};

// The limits (64 characters, 1000 ms) are typed into this text, while the parser takes its limits
// from SEND_AHEAD_MAX and ADAPTER_LATENCY_MAX_MS, so a change there has to be made here too. The
// text must end with the "Exit status:" line, as usage_text appends the table straight after it.
constexpr const char* USAGE_HEAD =
    "Usage: hx715util [OPTION]... [NAME]\n"
    "       hx715util --read NAME [--force] [OPTION]...\n"
    "       hx715util --compare A [B] [OPTION]...\n"
    "       hx715util --list-ports [--device PATH]\n"
    "Service utility for the HX715 portable radio.\n"
    "\n"
    "Without NAME, --read, --compare or --list-ports the interactive program\n"
    "runs (an 80x25 terminal).\n"
    "With NAME, the codeplug file NAME.CPD is programmed into the radio without\n"
    "a screen (NAME.CPD may be given with its extension). Outcomes are written\n"
    "to standard output, one line each naming the file; progress goes to\n"
    "standard error when it is a terminal.\n"
    "\n"
    "  -r, --read NAME    read the radio's codeplug and save it as NAME.CPD\n"
    "  -f, --force        with --read: replace an existing NAME.CPD\n"
    "      --compare A [B]\n"
    "                     compare the codeplug file A.CPD with B.CPD, or with the\n"
    "                     radio (read as --read reads it): a line for each byte\n"
    "                     that differs (address, A's byte, B's or the radio's),\n"
    "                     then the count, the checksum regions 1 (B600-B611),\n"
    "                     2 (B612-B63F) or 3 (B640-B7FF) they lie in, and whether\n"
    "                     each side's checksums are right; nothing is written\n"
    "  -v, --verify       after programming, read the programmed bytes back and\n"
    "                     compare them (also: configuration key \"verify ON\")\n"
    "  -b, --backup DIR   before programming, save the radio's codeplug in DIR\n"
    "                     as a new file BKnnnnnn.CPD and print its name; if that\n"
    "                     fails nothing is programmed (also: \"backup_path DIR\")\n"
    "  -d, --device PATH  use serial device PATH, over the configuration's\n"
    "                     serial_device and serial_port; given more than once\n"
    "                     with NAME, program every radio named at once (below)\n"
    "  -t, --trace FILE   append every character on the bus to FILE: time since\n"
    "                     start in seconds, direction, character, line errors;\n"
    "                     with several --device, one file per device (below)\n"
    "      --send-ahead N how many characters may be on their way while they\n"
    "                     wait for their echo (1 to 64; 1: one at a time); by\n"
    "                     default learnt from the echoes (also: \"send_ahead N\")\n"
    "      --adapter-latency MS\n"
    "                     allow MS ms (0 to 1000) for a USB serial adapter's\n"
    "                     delay on every wait for the radio, instead of the\n"
    "                     delay learnt from the echoes (\"adapter_latency MS\")\n"
    "      --log FILE     after every read or programming, unattended or from\n"
    "                     the codeplug menu, append one line of JSON to FILE:\n"
    "                     time, device, operation, file, SHA-256 of the bytes,\n"
    "                     backup, verify, exit status, outcome, seconds (also:\n"
    "                     \"log_file FILE\")\n"
    "      --list-ports   list the machine's serial devices and exit: for each its\n"
    "                     names, driver, USB adapter, latency timer, whether you\n"
    "                     may open it and who holds it; the configured one is\n"
    "                     marked. No port is opened\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n"
    "  --                 end of options (for a NAME that begins with '-')\n"
    "\n"
    "--verify, --backup, --device and --trace also apply to the interactive\n"
    "program. Settings come from K7Q_UTIL.CFG in the current directory; the\n"
    "serial device is \"serial_device PATH\" there (such as /dev/ttyUSB0 or a\n"
    "name under /dev/serial/by-id/; the user must be in the device's group,\n"
    "dialout on Debian), else COM1 /dev/ttyS0 or \"serial_port COM2\" /dev/ttyS1.\n"
    "\n"
    "A fleet: with NAME and --device given more than once, NAME.CPD is programmed\n"
    "into every radio named at the same time, one process per device, each with all\n"
    "the other options as given (its own backup, verify, log line and trace). Every\n"
    "line a device's process writes begins with the device; a last line counts the\n"
    "radios programmed and names those that failed. The exit status is 0 when every\n"
    "radio was programmed, else that of the first failed device in the order given.\n"
    "No progress is shown. SIGTERM and SIGHUP reach every device's process. The\n"
    "trace of a device is FILE with the device's path before its extension, /dev/\n"
    "left out and each '/' made '-': bus.trace and /dev/ttyUSB0 give\n"
    "bus-ttyUSB0.trace, /dev/pts/3 bus-pts-3.trace, /dev/serial/by-id/usb-X\n"
    "bus-serial-by-id-usb-X.trace. --read, --compare, --list-ports and the\n"
    "interactive program take one device; a device named twice is refused.\n"
    "\n"
    "Exit status:\n";

// The option as the user typed it: a long one from its argument (without any
// "=value"), a short one from the letter getopt stopped at.
// An unknown long option leaves optopt 0; a long option without its argument
// leaves its letter there, as a short one does.
std::string offending_option(const char* last) {
    // `last` is the argument before optind, which is not always the faulty one: inside a group of
    // letters getopt has not moved on yet. For "--verify -xv" the fault is 'x', but `last` is
    // still "--verify".
    const std::string text = last;
    const std::string long_name = text.substr(0, text.find('='));
    if (text.rfind("--", 0) == 0) {
        if (optopt == 0) return long_name;
        for (const option& o : LONG_OPTIONS) {
            // The long name is believed only if it belongs to the option in optopt. In the
            // "--verify -xv" case 'x' matches no row, so the answer falls through to "-x". An
            // abbreviation such as "--rea" with nothing after it is not the full name either and
            // is reported as "-r".
            if (o.name && o.val == optopt && long_name == std::string("--") + o.name)
                return long_name;
        }
    }
    return std::string("-") + static_cast<char>(optopt);
}

// The long option whose letter is `code`.
const option* long_option(int code) {
    // A linear search that gives a pointer into the static table, so the result stays valid for
    // the whole run. It is nullptr for a code without a row, such as an unknown letter.
    for (const option& o : LONG_OPTIONS) {
        if (o.name && o.val == code) return &o;
    }
    return nullptr;
}

// A long option (without "--" and "=value") that abbreviates more than one
// name and is none of them in full.
bool ambiguous(const std::string& typed) {
    int matches = 0;
    for (const option& o : LONG_OPTIONS) {
        if (o.name == nullptr) continue;
        const std::string name = o.name;
        // A full name wins at once, even if it also begins a longer one.
        if (name == typed) return false;
        // rfind from position 0 is a prefix test. "ver" begins both "version" and "verify", giving
        // 2 matches and an ambiguous option; "vers" begins one; "xyz" begins none and is simply
        // unknown.
        if (name.rfind(typed, 0) == 0) ++matches;
    }
    return matches > 1;
}

// getopt_long's '?': a known letter can only mean a long option given an
// argument it does not take; otherwise the option is unknown, or a long one
// abbreviated so far that it names several.
std::string refusal(const char* last) {
    // "--verify=yes" arrives here with optopt 'v', which has a row, and gives "option '--verify'
    // takes no argument". An unknown or ambiguous long option leaves optopt 0 and skips this.
    if (const option* o = optopt != 0 ? long_option(optopt) : nullptr)
        return std::string("option '--") + o->name + "' takes no argument";
    const std::string typed = offending_option(last);
    // Cutting off two characters cannot run past the end, as offending_option returns at least a
    // dash pair or a dash and a letter. Ambiguity is asked only when optopt is 0, since a bad
    // short letter has no abbreviations.
    if (optopt == 0 && ambiguous(typed.substr(2))) return "option '" + typed + "' is ambiguous";
    return "unknown option '" + typed + "'";
}

// A whole number from low to high as the argument of option --name; false
// with the error worded when it is none ("a whole number<unit> from ...").
bool number_option(const char* name, const char* unit, const std::string& arg, long low, long high,
                   int& out, std::string& error) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(arg.c_str(), &end, 10);
    // The empty argument needs its own test: strtol makes 0 of it and stops at the terminating
    // '\0', which would pass as a latency of 0 ms. "12x" fails because `end` stops at the 'x', and
    // a number too big for a long fails through errno.
    if (arg.empty() || errno != 0 || *end != '\0' || v < low || v > high) {
        error = std::string("option '--") + name + "' wants a whole number" + unit + " from " +
                std::to_string(low) + " to " + std::to_string(high) + ", not '" + arg + "'";
        return false;
    }
    // Reached only with low <= v <= high, so the cast keeps the value for bounds that fit an int.
    // On failure `out` is not touched.
    out = static_cast<int>(v);
    return true;
}

// --list-ports only looks at the machine: it reads no radio, compares and
// programs no file.
bool list_ports_misused(const ProgramOptions& o, std::string& error) {
    if (!o.list_ports) return false;
    if (!o.read_name.empty() || !o.compare_names.empty()) {
        error = "--list-ports does not go with --read or --compare";
    } else if (!o.operands.empty()) {
        error = "--list-ports takes no NAME; '" + o.operands[0] + "' is one too many";
    }
    // The result is read from the error text, so `error` must be empty on entry; options_parse
    // clears it before parsing.
    return !error.empty();
}

// An empty read_name means that --read was not given, which holds because the parser refuses an
// empty argument. The else branch therefore catches --force in every other mode, as in "--compare
// A --force".
bool misused(const ProgramOptions& o, std::string& error) {
    if (list_ports_misused(o, error)) return true;
    if (!o.read_name.empty()) {
        if (o.verify || !o.backup_dir.empty()) {
            error = "--read does not go with --verify or --backup";
            return true;
        }
        if (!o.operands.empty()) {
            error = "--read takes one NAME; '" + o.operands[0] + "' is one too many";
            return true;
        }
    } else if (o.force) {
        error = "--force goes only with --read";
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

// --compare names one or two files, its own and one operand; it reads the
// radio only to compare with it.
bool compare_misused(const ProgramOptions& o, std::string& error) {
    if (o.compare_names.empty()) return false;
    if (!o.read_name.empty()) {
        error = "--compare does not go with --read";
        return true;
    }
    if (o.verify || !o.backup_dir.empty()) {
        error = "--compare does not go with --verify or --backup";
        return true;
    }
    // The count is taken over both sources together: "--compare A B C" and "--compare A --compare
    // B C" both give three names, and files[2], the one refused, is C. A single name is allowed
    // and means a comparison with the radio.
    const std::vector<std::string> files = compared_files(o);
    if (files.size() > 2) {
        error = "--compare takes one or two NAMEs; '" + files[2] + "' is one too many";
        return true;
    }
    return false;
}

// Only programming a NAME works on several radios at once; every other mode
// works on one.
bool one_radio_only(const ProgramOptions& o, std::string& error) {
    // No --device at all, or just one, is fine in any mode. With two or more, the only case that
    // leaves `error` empty is a NAME without --read, --compare or --list-ports, which is the
    // fleet. The --compare test has to come before the operand test, since --compare may have an
    // operand as well. Like list_ports_misused, it needs `error` empty on entry.
    if (o.devices.size() < 2) return false;
    if (!o.read_name.empty()) {
        error = "--read works on one radio: give --device once";
    } else if (!o.compare_names.empty()) {
        error = "--compare works on one radio: give --device once";
    } else if (o.list_ports) {
        error = "--list-ports marks one device: give --device once";
    } else if (o.operands.empty()) {
        error =
            "the interactive program works on one radio: give --device once, or a NAME to "
            "program every radio named";
    }
    return !error.empty();
}

}  // namespace

// On USAGE_ERROR `options` may be partly filled and should not be acted on. HELP and VERSION are
// returned before the options are checked against each other, but after the whole line is parsed:
// "--help --force" gives HELP, while "--help --bogus" is a usage error.
OptionsOutcome options_parse(int argc, const char* const* argv, ProgramOptions& options,
                             std::string& error) {
    options = ProgramOptions{};
    error.clear();
    // getopt_long keeps its place in globals; 0 starts it afresh (and lets it
    // permute the operands behind the options, as GNU programs do).
    optind = 0;
    opterr = 0;
    // getopt_long moves operands behind the options by swapping the pointers in argv, in spite of
    // the const in the signature. The array itself must be writable, and its order may differ
    // after the call.
    char* const* args = const_cast<char* const*>(argv);
    for (;;) {
        const int c = getopt_long(argc, args, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (c == -1) break;
        // optarg is null for an option that takes no argument and points to an empty string for
        // one given "". Both become an empty `arg`, so the check after the switch has to look at
        // optarg itself.
        const std::string arg = optarg ? optarg : "";
        switch (c) {
            case OPT_HELP: options.help = true; break;
            case OPT_VERSION: options.version = true; break;
            case OPT_READ: options.read_name = arg; break;
            case OPT_FORCE: options.force = true; break;
            case OPT_VERIFY: options.verify = true; break;
            case OPT_BACKUP: options.backup_dir = arg; break;
            case OPT_DEVICE:
                // A repeated --device leaves the last path in `device`, while `devices` keeps them
                // all in order for the fleet and for the checks on several devices.
                options.device = arg;
                options.devices.push_back(arg);
                break;
            case OPT_TRACE: options.trace_file = arg; break;
            case OPT_COMPARE:
                options.compare_names.push_back(arg);
                break;
            case OPT_LOG: options.log_file = arg; break;
            case OPT_LIST_PORTS: options.list_ports = true; break;
            case OPT_SEND_AHEAD:
                // An empty number is refused here with the range in the message, so it does not
                // get as far as the check for empty arguments below.
                if (!number_option("send-ahead", "", arg, 1, SEND_AHEAD_MAX, options.send_ahead,
                                   error))
                    return OptionsOutcome::USAGE_ERROR;
                break;
            case OPT_ADAPTER_LATENCY:
                if (!number_option("adapter-latency", " of ms", arg, 0, ADAPTER_LATENCY_MAX_MS,
                                   options.adapter_latency, error))
                    return OptionsOutcome::USAGE_ERROR;
                break;
            case ':':
                // A required argument takes whatever element follows, so it can be missing only at
                // the end of the line, and argv[optind - 1] is the option itself. "-vr" gives "-r"
                // and "--read" gives "--read".
                error = "option '" + offending_option(argv[optind - 1]) + "' needs an argument";
                return OptionsOutcome::USAGE_ERROR;
            default:
                error = refusal(argv[optind - 1]);
                return OptionsOutcome::USAGE_ERROR;
        }
        // An empty name, directory, device or file would be taken as no
        // option at all: --read "" would run the interactive program and
        // --backup "" program without a backup.
        if (optarg != nullptr && arg.empty()) {
            // long_option cannot return nullptr here: c is one of the cases above and each has a
            // row. The message uses the long name even if the letter was typed, so -r "" is
            // reported as '--read'.
            error =
                std::string("option '--") + long_option(c)->name + "' needs a non-empty argument";
            return OptionsOutcome::USAGE_ERROR;
        }
    }
    // After the -1 getopt has put all operands from optind on and stepped over a "--", so a NAME
    // beginning with '-' that follows it lands here unparsed.
    for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
    if (options.help) return OptionsOutcome::HELP;
    if (options.version) return OptionsOutcome::VERSION;
    // The order decides which message appears when several rules are broken: "--compare A --read
    // B" is answered by the --compare rule. Any new rule has to come after the operands are
    // gathered, as most of these checks look at them.
    if (compare_misused(options, error)) return OptionsOutcome::USAGE_ERROR;
    if (misused(options, error)) return OptionsOutcome::USAGE_ERROR;
    // Repeats are looked for first, so "--read X -d P -d P" is told that P is named twice and not
    // that --read works on one radio.
    if (device_named_twice(options, error) || one_radio_only(options, error))
        return OptionsOutcome::USAGE_ERROR;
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
    std::string text = USAGE_HEAD;
    for (std::size_t i = 0; i < EXIT_STATUS_COUNT; ++i) {
        char line[160];
        // snprintf cuts a line at 159 characters, and the newline would be lost first. The indent,
        // a two-digit status, the gap and the newline take 7, which leaves 152 for the meaning.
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
