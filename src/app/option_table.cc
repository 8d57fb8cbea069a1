/*
 * Keeps what the command line accepts as two constant tables and turns them into words. The option
 * rows are pure data: the parser reads an option's bits to judge where it may stand, and follows
 * its member pointer to the field of ProgramOptions it sets. The run rows hold the limits and
 * fault wording of each kind of run. The functions at the end search the tables linearly and build
 * new strings, so they change no state and may be called in any order.
 */
#include "app/option_table.h"

#include "link/link_pacing.h"

namespace hx {

namespace {

// --verify and --backup may be given wherever nothing is only read: with
// --list-ports they do nothing, as every option there but the run's own.
constexpr unsigned USE_PROGRAMMING_ANYWHERE = USE_ANYWHERE & ~(USE_READ | USE_COMPARE);

// A row's position counts beyond --help. Options without a short letter get their getopt_long code
// from their index, and when two options that choose a run are given, the later row is named
// first: "--compare does not go with --read". Short letters must differ, since the parser takes
// the first row whose code matches. Where a row fills several store pointers, as --device does,
// the text keeps the last argument and the list keeps them all; a number pointer is handled before
// the others and alone.
constexpr OptionRow ROWS[] = {
    {.name = "read",
     .letter = 'r',
     .argument = "NAME",
     .help = "read the radio's codeplug and save it as NAME.CPD",
     .config_key = nullptr,
     .uses = USE_READ,
     .chooses = USE_READ,
     .store = {.text = &ProgramOptions::read_name}},
    {.name = "force",
     .letter = 'f',
     .argument = nullptr,
     .help = "with --read: replace an existing NAME.CPD",
     .config_key = nullptr,
     .uses = USE_READ,
     .chooses = 0,
     .store = {.flag = &ProgramOptions::force}},
    {.name = "compare",
     .letter = 0,
     .argument = "A [B]",
     .help = "compare the codeplug file A.CPD with B.CPD, or with the\n"
             "radio (read as --read reads it): a line for each byte\n"
             "that differs (address, A's byte, B's or the radio's),\n"
             "then the count, the checksum regions 1 (B600-B611),\n"
             "2 (B612-B63F) or 3 (B640-B7FF) they lie in, and whether\n"
             "each side's checksums are right; nothing is written",
     .config_key = nullptr,
     .uses = USE_COMPARE,
     .chooses = USE_COMPARE,
     .store = {.list = &ProgramOptions::compare_names}},
    {.name = "verify",
     .letter = 'v',
     .argument = nullptr,
     .help = "after programming, read the programmed bytes back and\n"
             "compare them (also: configuration key \"verify ON\")",
     .config_key = "verify",
     .uses = USE_PROGRAMMING_ANYWHERE,
     .chooses = 0,
     .store = {.flag = &ProgramOptions::verify}},
    {.name = "backup",
     .letter = 'b',
     .argument = "DIR",
     .help = "before programming, save the radio's codeplug in DIR\n"
             "as a new file BKnnnnnn.CPD and print its name; if that\n"
             "fails nothing is programmed (also: \"backup_path DIR\")",
     .config_key = "backup_path",
     .uses = USE_PROGRAMMING_ANYWHERE,
     .chooses = 0,
     .store = {.text = &ProgramOptions::backup_dir}},
    {.name = "repeat",
     .letter = 0,
     .argument = nullptr,
     .help = "with NAME: a production line, on each --device given:\n"
             "wait for a radio to answer, program it, write its\n"
             "numbered outcome (\"radio 3: ...\") with a bell (two for\n"
             "a failure), wait until it is taken off, and again, until\n"
             "Ctrl-C or SIGTERM; a last line counts them (below)",
     .config_key = nullptr,
     .uses = USE_NAME | USE_FLEET,
     .chooses = 0,
     .store = {.flag = &ProgramOptions::repeat}},
    {.name = "device",
     .letter = 'd',
     .argument = "PATH",
     .help = "use serial device PATH, over the configuration's\n"
             "serial_device and serial_port; given more than once\n"
             "with NAME, program every radio named at once (below)",
     .config_key = "serial_device",
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.text = &ProgramOptions::device, .list = &ProgramOptions::devices}},
    {.name = "trace",
     .letter = 't',
     .argument = "FILE",
     .help = "append every character on the bus to FILE: time since\n"
             "start in seconds, direction, character, line errors;\n"
             "with several --device, one file per device (below)",
     .config_key = nullptr,
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.text = &ProgramOptions::trace_file}},
    {.name = "send-ahead",
     .letter = 0,
     .argument = "N",
     .help = "how many characters may be on their way while they\n"
             "wait for their echo (1 to 64; 1: one at a time); by\n"
             "default learnt from the echoes (also: \"send_ahead N\")",
     .config_key = "send_ahead",
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.number = &ProgramOptions::send_ahead, .low = 1, .high = SEND_AHEAD_MAX}},
    {.name = "adapter-latency",
     .letter = 0,
     .argument = "MS",
     .help = "a USB serial adapter delays MS ms (0 to 1000), as\n"
             "its latency timer is set: allowed on every wait for\n"
             "the radio, twice on an echo (out and back), instead of\n"
             "the delay learnt from the echoes (\"adapter_latency MS\")",
     .config_key = "adapter_latency",
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.number = &ProgramOptions::adapter_latency,
               .low = 0,
               .high = ADAPTER_LATENCY_MAX_MS,
               .unit = " of ms"}},
    {.name = "log",
     .letter = 0,
     .argument = "FILE",
     .help = "after every read or programming, unattended or from\n"
             "the codeplug menu, append one line of JSON to FILE:\n"
             "time, device, operation, file, SHA-256 of the bytes,\n"
             "backup, verify, exit status, outcome, seconds (also:\n"
             "\"log_file FILE\")",
     .config_key = "log_file",
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.text = &ProgramOptions::log_file}},
    {.name = "list-ports",
     .letter = 0,
     .argument = nullptr,
     .help = "list the machine's serial devices and exit: for each its\n"
             "names, driver, USB adapter, latency timer, whether you\n"
             "may open it and who holds it; the configured one is\n"
             "marked. No port is opened",
     .config_key = nullptr,
     .uses = USE_LIST_PORTS,
     .chooses = USE_LIST_PORTS,
     .store = {.flag = &ProgramOptions::list_ports}},
    {.name = "help",
     .letter = 'h',
     .argument = nullptr,
     .help = "show this text and exit",
     .config_key = nullptr,
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.flag = &ProgramOptions::help}},
    {.name = "version",
     .letter = 'V',
     .argument = nullptr,
     .help = "show the version and exit",
     .config_key = nullptr,
     .uses = USE_ANYWHERE,
     .chooses = 0,
     .store = {.flag = &ProgramOptions::version}},
};

// Programming NAME refuses a second operand itself ("Too Many Parameters"),
// as it always has: that is not a usage error of the options.
constexpr RunKind RUNS[] = {
    {USE_INTERACTIVE, "the interactive program", 0, nullptr,
     "works on one radio: give --device once, or a NAME to program every radio named"},
    {USE_NAME, "a NAME", 0, nullptr, nullptr},
    {USE_READ, nullptr, 1, "one NAME", "works on one radio: give --device once"},
    {USE_COMPARE, nullptr, 2, "one or two NAMEs", "works on one radio: give --device once"},
    {USE_LIST_PORTS, nullptr, 0, "no NAME", "marks one device: give --device once"},
};

// The option's text starts in this column of --help; an option written wider
// than the gap before it has its text start on the next line.
constexpr std::size_t HELP_COLUMN = 21;

// One entry of --help: the option as written, then its lines.
std::string usage_entry(const std::string& written, const std::string& help) {
    std::string text = written;
    // Strictly less, so that at least one blank parts the option from its text. "  -r, --read
    // NAME" is 17 characters and gets 4 blanks; "      --compare A [B]" is exactly 21, would touch
    // its text, and so takes the other branch.
    if (written.size() < HELP_COLUMN) {
        text.append(HELP_COLUMN - written.size(), ' ');
    } else {
        text += '\n' + std::string(HELP_COLUMN, ' ');
    }
    // The rows carry no indentation of their own: each '\n' in them is followed here by the blanks
    // that bring the next line under the first. A help text must therefore not end in '\n', or the
    // entry would close with a line of blanks only.
    for (const char c : help) {
        text += c;
        if (c == '\n') text.append(HELP_COLUMN, ' ');
    }
    return text + '\n';
}

}  // namespace

// The extern declaration in the header gives this const object external linkage; without it the
// name would be local to this file. The span only points at the rows, which last for the whole
// run, so pointers and references to them stay valid.
const std::span<const OptionRow> OPTION_TABLE{ROWS};
// There is no row for USE_FLEET, which is a NAME with several devices and not a run of its own. A
// fault that lists where --repeat may go thus says "a NAME" once and nothing for the fleet.
const std::span<const RunKind> RUN_KINDS{RUNS};

std::string option_word(const OptionRow& row) {
    return std::string("--") + row.name;
}

// The comparison is for equality, so `use` has to be a single bit and not a mask of several.
const RunKind& run_kind(unsigned use) {
    for (const RunKind& kind : RUN_KINDS) {
        if (kind.use == use) return kind;
    }
    // A value without a row, such as USE_FLEET, gets the first row, the interactive program. The
    // reference is thus valid for whatever is passed, but a new row put at the front would change
    // this answer.
    return RUN_KINDS.front();
}

// USE_NAME has its words in the run table and gives "a NAME". USE_READ has a null name there, so
// the option rows are searched for the one that chooses it, which gives "--read".
std::string run_name(unsigned use) {
    const RunKind& kind = run_kind(use);
    if (kind.name != nullptr) return kind.name;
    for (const OptionRow& row : OPTION_TABLE) {
        if (row.chooses == use) return option_word(row);
    }
    // Reached only by a run row with neither a name nor an option that chooses it; each row now in
    // the table has one or the other.
    return {};
}

std::string option_usage() {
    std::string text;
    for (const OptionRow& row : OPTION_TABLE) {
        // Six blanks are as wide as "  -r, ", so the long names line up whether or not an option
        // has a short letter.
        std::string written = row.letter ? std::string("  -") + row.letter + ", " : "      ";
        written += option_word(row);
        if (row.argument) written += std::string(" ") + row.argument;
        text += usage_entry(written, row.help);
    }
    // "--" has no row because getopt_long handles it itself and it sets nothing, so its entry is
    // added by hand after the rows.
    return text + usage_entry("  --", END_OF_OPTIONS_HELP);
}

}  // namespace hx
