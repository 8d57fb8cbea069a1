/*
 * Puts command lines through options_parse and checks the outcome, the fields it fills in and the
 * exact words of its refusals, then holds the usage text and the manual page to the program's
 * table of exit statuses. The parsing tests share a helper that adds the program name, so their
 * lists hold just what is typed after it. The first of them keeps one ProgramOptions through all
 * its calls; the table of cases takes a new one for each row. The last test reads the manual page
 * from disk and compares it with EXIT_STATUSES in both directions.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "app/exit_status.h"

namespace hx {
namespace {

// The list is taken by value because the program name is put in front of it; the caller's copy,
// which the failure messages print, stays as typed. No null pointer follows the last word, so the
// count alone says where the words end.
OptionsOutcome parse(std::vector<const char*> args, ProgramOptions& o, std::string& error) {
    args.insert(args.begin(), "hx715util");
    return options_parse(static_cast<int>(args.size()), args.data(), o, error);
}

// The same o goes through every call here, so each parse must start from clean options. The three
// devices expected further down, for one, would otherwise come after the /dev/ttyUSB1 of the first
// call.
TEST(Options, EachOptionAndTheOperandsLeft) {
    ProgramOptions o;
    std::string error;
    // Three ways of giving an argument in one line: after a letter, after "=" and as the next
    // word. The outcome is an ASSERT because the fields say nothing useful once a parse has
    // failed.
    ASSERT_EQ(parse({"--verify", "-b", "/srv/bk", "--device=/dev/ttyUSB1", "--trace", "t.log",
                     "FLEET1"},
                    o, error),
              OptionsOutcome::RUN);
    EXPECT_TRUE(o.verify);
    EXPECT_EQ(o.backup_dir, "/srv/bk");
    EXPECT_EQ(o.device, "/dev/ttyUSB1");
    EXPECT_EQ(o.trace_file, "t.log");
    EXPECT_EQ(o.operands, std::vector<std::string>{"FLEET1"});

    // Options after the name count too; "--" ends them.
    ASSERT_EQ(parse({"FLEET1", "-v", "--", "-x", "--help"}, o, error), OptionsOutcome::RUN);
    EXPECT_TRUE(o.verify);
    // Past the "--" even "--help" is an operand, so the outcome is RUN and not HELP. The "--"
    // itself is not kept.
    EXPECT_EQ(o.operands, (std::vector<std::string>{"FLEET1", "-x", "--help"}));

    ASSERT_EQ(parse({"--send-ahead", "1", "--adapter-latency=16"}, o, error), OptionsOutcome::RUN);
    // 1 is the lowest count accepted; the table of errors below has 0 and 65 refused on either
    // side of the range 1 to 64.
    EXPECT_EQ(o.send_ahead, 1);
    EXPECT_EQ(o.adapter_latency, 16);

    // Every --device in order; the last is the run's device.
    ASSERT_EQ(
        parse({"-d", "/dev/ttyUSB2", "FLEET1", "--device", "/dev/pts/4", "-d/dev/ttyS0"}, o, error),
        OptionsOutcome::RUN);
    // The operand between the first two devices does not break the list, and "-d/dev/ttyS0" shows
    // the argument joined to its letter.
    EXPECT_EQ(o.devices, (std::vector<std::string>{"/dev/ttyUSB2", "/dev/pts/4", "/dev/ttyS0"}));
    EXPECT_EQ(o.device, "/dev/ttyS0");

    // --compare names its file; the one operand left is the other.
    ASSERT_EQ(parse({"--compare", "A", "--device", "/dev/ttyUSB0", "B.CPD"}, o, error),
              OptionsOutcome::RUN);
    // compare_names holds only what --compare itself was given. compared_files adds the operands
    // after it, so A comes from the option and B.CPD from the operand.
    EXPECT_EQ(o.compare_names, std::vector<std::string>{"A"});
    EXPECT_EQ(compared_files(o), (std::vector<std::string>{"A", "B.CPD"}));
    // A second --compare gives the second file in place of an operand. Since the option needs an
    // argument, it takes the next word even when that begins with "-", which is how a file named
    // "-ODD" can be given.
    ASSERT_EQ(parse({"--compare=A", "--compare", "-ODD"}, o, error), OptionsOutcome::RUN);
    EXPECT_EQ(compared_files(o), (std::vector<std::string>{"A", "-ODD"}));
    // "--comp" is enough to mean --compare, and one file alone is still a valid run.
    ASSERT_EQ(parse({"--trace", "t.log", "--comp", "A"}, o, error), OptionsOutcome::RUN);
    EXPECT_EQ(compared_files(o), std::vector<std::string>{"A"});
    ASSERT_EQ(parse({"--log", "shop.log", "--read", "R1"}, o, error), OptionsOutcome::RUN);
    EXPECT_EQ(o.log_file, "shop.log");

    ASSERT_EQ(parse({"--list-ports", "-d", "/dev/ttyUSB1"}, o, error), OptionsOutcome::RUN);
    EXPECT_TRUE(o.list_ports);
    EXPECT_EQ(o.device, "/dev/ttyUSB1");
    EXPECT_TRUE(o.operands.empty());

    // --force is accepted because --read is there; with a plain NAME the table below has it
    // refused.
    ASSERT_EQ(parse({"--read", "COPY", "--force"}, o, error), OptionsOutcome::RUN);
    EXPECT_EQ(o.read_name, "COPY");
    EXPECT_TRUE(o.force);

    // No option at all: exactly the old command line.
    ASSERT_EQ(parse({}, o, error), OptionsOutcome::RUN);
    // The call before this one set read_name and force, so the empty command line also shows that
    // nothing is carried over.
    EXPECT_TRUE(o.operands.empty());
    EXPECT_TRUE(compared_files(o).empty());
    EXPECT_FALSE(o.verify || o.force || o.list_ports || !o.read_name.empty() ||
                 !o.backup_dir.empty());
}

// Errors are compared whole, so a change of wording in the parser must be made here too. Several
// rows fix the order of the checks: "-h" followed by "--bogus" is an error, so help is not granted
// before the remaining words are read, and one device given twice without a NAME is reported as
// named twice, not as one device too many.
TEST(Options, HelpVersionAndEveryUsageError) {
    struct Case {
        std::vector<const char*> args;
        OptionsOutcome outcome;
        const char* error;
    } cases[] = {
        {{"--help"}, OptionsOutcome::HELP, ""},
        {{"-h", "--bogus"}, OptionsOutcome::USAGE_ERROR, "unknown option '--bogus'"},
        {{"FLEET1", "--version"}, OptionsOutcome::VERSION, ""},
        {{"--frobnicate=3"}, OptionsOutcome::USAGE_ERROR, "unknown option '--frobnicate'"},
        {{"-vq"}, OptionsOutcome::USAGE_ERROR, "unknown option '-q'"},
        {{"--verify", "-q"}, OptionsOutcome::USAGE_ERROR, "unknown option '-q'"},
        {{"--read"}, OptionsOutcome::USAGE_ERROR, "option '--read' needs an argument"},
        // A long option abbreviated is named in full, with or without a letter.
        {{"--rea"}, OptionsOutcome::USAGE_ERROR, "option '--read' needs an argument"},
        {{"R1", "--adapter"},
         OptionsOutcome::USAGE_ERROR,
         "option '--adapter-latency' needs an argument"},
        {{"-b"}, OptionsOutcome::USAGE_ERROR, "option '-b' needs an argument"},
        {{"--backup", "", "R1"},
         OptionsOutcome::USAGE_ERROR,
         "option '--backup' needs a non-empty argument"},
        {{"--read="}, OptionsOutcome::USAGE_ERROR, "option '--read' needs a non-empty argument"},
        {{"-d", "", "R1"},
         OptionsOutcome::USAGE_ERROR,
         "option '--device' needs a non-empty argument"},
        {{"--trace", ""},
         OptionsOutcome::USAGE_ERROR,
         "option '--trace' needs a non-empty argument"},
        {{"--log=", "R1"},
         OptionsOutcome::USAGE_ERROR,
         "option '--log' needs a non-empty argument"},
        {{"--verify=yes", "R1"},
         OptionsOutcome::USAGE_ERROR,
         "option '--verify' takes no argument"},
        {{"--verif=yes"}, OptionsOutcome::USAGE_ERROR, "option '--verify' takes no argument"},
        {{"--ver", "R1"}, OptionsOutcome::USAGE_ERROR, "option '--ver' is ambiguous"},
        {{"--ver=x"}, OptionsOutcome::USAGE_ERROR, "option '--ver' is ambiguous"},
        {{"--dev", "/dev/ttyUSB0", "R1"}, OptionsOutcome::RUN, ""},  // one name: an abbreviation
        {{"--force", "FLEET1"}, OptionsOutcome::USAGE_ERROR, "--force goes only with --read"},
        {{"--read", "A", "--verify"},
         OptionsOutcome::USAGE_ERROR,
         "--read does not go with --verify, --backup or --repeat"},
        {{"--send-ahead", "0"},
         OptionsOutcome::USAGE_ERROR,
         "option '--send-ahead' wants a whole number from 1 to 64, not '0'"},
        {{"--send-ahead=65"},
         OptionsOutcome::USAGE_ERROR,
         "option '--send-ahead' wants a whole number from 1 to 64, not '65'"},
        {{"--adapter-latency", "4ms"},
         OptionsOutcome::USAGE_ERROR,
         "option '--adapter-latency' wants a whole number of ms from 0 to 1000, not '4ms'"},
        {{"--adapter-latency"},
         OptionsOutcome::USAGE_ERROR,
         "option '--adapter-latency' needs an argument"},
        {{"--read", "A", "B"},
         OptionsOutcome::USAGE_ERROR,
         "--read takes one NAME; 'B' is one too many"},
        // Several devices: only programming a NAME takes them.
        {{"-d", "/dev/ttyUSB0", "--device=/dev/ttyUSB1", "F"}, OptionsOutcome::RUN, ""},
        {{"-d", "/dev/ttyUSB0", "--read", "A", "-d", "/dev/ttyUSB1"},
         OptionsOutcome::USAGE_ERROR,
         "--read works on one radio: give --device once"},
        {{"-d", "/dev/ttyUSB0", "-d", "/dev/ttyUSB1"},
         OptionsOutcome::USAGE_ERROR,
         "the interactive program works on one radio: give --device once, or a NAME to program "
         "every radio named"},
        {{"-d", "/dev/ttyUSB0", "-d", "/dev/ttyUSB1", "--dev", "/dev/ttyUSB0", "F"},
         OptionsOutcome::USAGE_ERROR,
         "device '/dev/ttyUSB0' is named twice"},
        {{"-d", "/dev/ttyUSB0", "-d", "/dev/ttyUSB0"},
         OptionsOutcome::USAGE_ERROR,
         "device '/dev/ttyUSB0' is named twice"},
        {{"--compare", "A", "-d", "/dev/ttyUSB0", "-d", "/dev/ttyUSB1"},
         OptionsOutcome::USAGE_ERROR,
         "--compare works on one radio: give --device once"},
        {{"--list-ports", "-d", "/dev/ttyUSB0", "-d", "/dev/ttyUSB1"},
         OptionsOutcome::USAGE_ERROR,
         "--list-ports marks one device: give --device once"},
        {{"--compare"}, OptionsOutcome::USAGE_ERROR, "option '--compare' needs an argument"},
        {{"--compare", "A", "--read", "B"},
         OptionsOutcome::USAGE_ERROR,
         "--compare does not go with --read"},
        {{"--read", "B", "--compare", "A"},
         OptionsOutcome::USAGE_ERROR,
         "--compare does not go with --read"},
        {{"--compare", "A", "B", "C"},
         OptionsOutcome::USAGE_ERROR,
         "--compare takes one or two NAMEs; 'C' is one too many"},
        {{"--compare", "A", "--compare", "B", "C"},
         OptionsOutcome::USAGE_ERROR,
         "--compare takes one or two NAMEs; 'C' is one too many"},
        {{"--verify", "--compare", "A"},
         OptionsOutcome::USAGE_ERROR,
         "--compare does not go with --verify, --backup or --repeat"},
        {{"--compare", "A", "-b", "bk"},
         OptionsOutcome::USAGE_ERROR,
         "--compare does not go with --verify, --backup or --repeat"},
        {{"--compare", "A", "--force"},
         OptionsOutcome::USAGE_ERROR,
         "--force goes only with --read"},
        {{"--list-ports", "FLEET1"},
         OptionsOutcome::USAGE_ERROR,
         "--list-ports takes no NAME; 'FLEET1' is one too many"},
        {{"--read", "A", "--list-ports"},
         OptionsOutcome::USAGE_ERROR,
         "--list-ports does not go with --read or --compare"},
        {{"--list-ports", "--compare", "A", "B"},
         OptionsOutcome::USAGE_ERROR,
         "--list-ports does not go with --read or --compare"},
        // Two runs at once come before what either run refuses.
        {{"--list-ports", "--compare", "A", "--verify"},
         OptionsOutcome::USAGE_ERROR,
         "--list-ports does not go with --read or --compare"},
        // The production line programs a NAME, on one device or several.
        {{"--repeat", "F"}, OptionsOutcome::RUN, ""},
        {{"--repeat", "-d", "/dev/ttyUSB0", "-d", "/dev/ttyUSB1", "F"}, OptionsOutcome::RUN, ""},
        {{"--repeat"}, OptionsOutcome::USAGE_ERROR, "--repeat goes only with a NAME"},
        {{"--repeat", "-d", "/dev/ttyUSB0"},
         OptionsOutcome::USAGE_ERROR,
         "--repeat goes only with a NAME"},
        {{"--repeat", "--read", "A"},
         OptionsOutcome::USAGE_ERROR,
         "--read does not go with --verify, --backup or --repeat"},
        {{"--compare", "A", "--repeat"},
         OptionsOutcome::USAGE_ERROR,
         "--compare does not go with --verify, --backup or --repeat"},
        {{"--list-ports", "--repeat"},
         OptionsOutcome::USAGE_ERROR,
         "--list-ports does not go with --repeat"},
        {{"--repeat=yes", "F"}, OptionsOutcome::USAGE_ERROR, "option '--repeat' takes no argument"},
        {{"--list-ports=all"},
         OptionsOutcome::USAGE_ERROR,
         "option '--list-ports' takes no argument"},
    };
    // Each row needs at least one word, because args[0] labels its failures.
    for (const Case& c : cases) {
        ProgramOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), c.outcome) << c.args[0];
        // Accepted rows are compared as well: for RUN, HELP and VERSION the error must stay empty.
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

// Options are looked for together with the word for their argument, so renaming DIR or PATH in the
// usage fails here. The two blanks after the bare "--" keep that search from being met by the
// start of a long option.
TEST(Options, UsageNamesEveryOptionAndEveryExitStatus) {
    const std::string usage = usage_text();
    for (const char* option :
         {"--read NAME", "--force", "--compare A [B]", "--verify", "--backup DIR", "--device PATH",
          "--trace FILE", "--send-ahead N", "--adapter-latency MS", "--list-ports", "--help",
          "--version", "--  "})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_NE(usage.find("--log FILE"), std::string::npos);
    // The meaning must stand in the usage unbroken; one wrapped over two lines would not be found.
    for (std::size_t i = 0; i < EXIT_STATUS_COUNT; ++i)
        EXPECT_NE(usage.find(EXIT_STATUSES[i].meaning), std::string::npos) << EXIT_STATUSES[i].status;
    std::istringstream lines(usage);
    // getline has taken off the newline, so a line of 80 characters passes and one of 81 fails.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The manual page's EXIT STATUS entries: ".TP", ".B n", then the text.
std::map<int, std::string> manual_exit_statuses() {
    // If the file cannot be opened the loop below never runs and the map comes back empty, which
    // the test using it reports first.
    const char* source = std::getenv("HX_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/doc/hx715util.1");
    std::map<int, std::string> entries;
    bool in_section = false;
    // -1 means that no entry is open; text met in that state is dropped.
    int current = -1;
    for (std::string line; std::getline(in, line);) {
        // Any section heading closes the open entry, so the text of the next section is not added
        // to the last status.
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH EXIT STATUS";
            current = -1;
        } else if (in_section && line.rfind(".B ", 0) == 0) {
            // The number starts after the three characters of ".B ", so ".B 4" gives 4.
            current = std::atoi(line.c_str() + 3);
            // Naming the key creates the entry, so a status without any text is still counted and
            // fails on its meaning instead of seeming absent.
            entries[current];
        } else if (in_section && current >= 0 && line[0] != '.') {
            // Macro lines, which begin with ".", do not get here. An empty line does, since its
            // line[0] is the terminating null, and it adds a blank at most.
            std::string text;
            for (std::size_t i = 0; i < line.size(); ++i) {
                // Only the backslash is skipped; the "-" after it is copied on the next round, so
                // "\-" becomes "-".
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
                text += line[i];
            }
            // Source lines are joined with one blank, so a meaning wrapped in the manual reads as
            // one sentence. The first piece gets no blank in front, because the meaning is looked
            // for at position 0.
            entries[current] += (entries[current].empty() ? "" : " ") + text;
        }
    }
    return entries;
}

TEST(Options, TheManualPagesExitStatusesAreTheProgramsTable) {
    const std::map<int, std::string> manual = manual_exit_statuses();
    ASSERT_FALSE(manual.empty()) << "doc/hx715util.1 not found or without EXIT STATUS";
    std::map<int, std::string> program;
    for (std::size_t i = 0; i < EXIT_STATUS_COUNT; ++i)
        program[EXIT_STATUSES[i].status] = EXIT_STATUSES[i].meaning;
    // Equal sizes, and then each of the program's statuses found in the manual, together prove
    // that neither side has a status the other lacks.
    ASSERT_EQ(manual.size(), program.size());
    for (const auto& [status, meaning] : program) {
        ASSERT_EQ(manual.count(status), 1u) << "status " << status << " missing from the manual";
        // rfind with position 0 matches at the start only: the entry must begin with the table's
        // meaning and may go on after it.
        EXPECT_EQ(manual.at(status).rfind(meaning, 0), 0u)
            << "status " << status << ": manual says \"" << manual.at(status) << "\"";
    }
}

}  // namespace
}  // namespace hx
