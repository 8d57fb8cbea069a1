// The table of options against what is shipped beside the program: --help,
// the manual page's OPTIONS section and the bash completion must name the
// same options, agree on which take an argument, and the configuration key
// an option stands over must be one the manual page describes.
#include "app/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace hx {
namespace {

std::string shipped_file(const std::string& path) {
    const char* source = std::getenv("HX_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every way the table lets an option be written, and "--".
std::set<std::string> table_options() {
    std::set<std::string> options{"--"};
    for (const OptionRow& row : OPTION_TABLE) {
        options.insert(option_word(row));
        if (row.letter) options.insert(std::string("-") + row.letter);
    }
    return options;
}

// The same, of the options that take an argument.
std::set<std::string> table_options_with_argument() {
    std::set<std::string> options;
    for (const OptionRow& row : OPTION_TABLE) {
        if (!row.argument) continue;
        options.insert(option_word(row));
        if (row.letter) options.insert(std::string("-") + row.letter);
    }
    return options;
}

std::set<std::string> help_options() {
    std::set<std::string> options;
    const std::regex entry(R"(^  +(?:(-[A-Za-z]), )?(--[a-z-]*)(?: |$))");
    std::istringstream lines(usage_text());
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, entry)) continue;
        if (m[1].matched) options.insert(m[1]);
        options.insert(m[2]);
    }
    return options;
}

// An entry of the manual page's OPTIONS: the line after ".TP" as it reads
// (escapes, fonts and quotes gone), and the text up to the next entry.
struct ManualEntry {
    std::string letter;    // "-r", or empty
    std::string argument;  // "name", or empty
    std::string text;
};

std::string roff_plain(const std::string& line) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
            plain += '-';
            ++i;
        } else if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
            i += 2;
        } else if (line[i] != '"') {
            plain += line[i];
        }
    }
    return plain;
}

// Entries by their long option, of the section `title`.
std::map<std::string, ManualEntry> manual_entries(const std::string& title) {
    std::map<std::string, ManualEntry> entries;
    std::istringstream lines(shipped_file("doc/hx715util.1"));
    const std::regex head(R"(^\.[BIR]+ +(?:(-[A-Za-z]) *, *)?(--[a-z-]*) *(.*)$)");
    bool in_section = false;
    bool head_next = false;
    ManualEntry* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH " + title;
            current = nullptr;
            continue;
        }
        if (!in_section) continue;
        if (line == ".TP") {
            head_next = true;
            current = nullptr;
            continue;
        }
        if (line.rfind(".PP", 0) == 0) current = nullptr;
        std::smatch m;
        const std::string plain = roff_plain(line);
        if (head_next && std::regex_match(plain, m, head)) {
            current = &entries[m[2]];
            current->letter = m[1];
            current->argument = m[3];
        } else if (head_next && title != "OPTIONS") {
            // A key: its name is the first word of the entry's line.
            std::istringstream words(plain.substr(plain.find(' ') + 1));
            std::string key;
            words >> key;
            current = &entries[key];
        } else if (current) {
            current->text += plain + "\n";
        }
        head_next = false;
    }
    return entries;
}

std::set<std::string> manual_options() {
    std::set<std::string> options;
    for (const auto& [option, entry] : manual_entries("OPTIONS")) {
        options.insert(option);
        if (!entry.letter.empty()) options.insert(entry.letter);
    }
    return options;
}

// The words of `compgen -W "..."` in the completion: what "-" completes to.
std::set<std::string> completion_options() {
    const std::string text = shipped_file("completion/hx715util");
    const std::string start = "compgen -W \"";
    const std::size_t from = text.find(start);
    if (from == std::string::npos) return {};
    const std::size_t begin = from + start.size();
    std::istringstream words(text.substr(begin, text.find('"', begin) - begin));
    std::set<std::string> options;
    for (std::string word; words >> word;) {
        if (word != "\\") options.insert(word);
    }
    return options;
}

// The options of the completion's `case $prev in` arms: those whose argument
// it completes (or, for the numbers, leaves alone).
std::set<std::string> completion_options_with_argument() {
    std::set<std::string> options;
    const std::regex arm(R"(^ *(-[-A-Za-z]+(?: *\| *-[-A-Za-z]+)*)\)$)");
    const std::regex option(R"(-[-A-Za-z]+)");
    std::istringstream lines(shipped_file("completion/hx715util"));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, arm)) continue;
        const std::string names = m[1];
        for (auto it = std::sregex_iterator(names.begin(), names.end(), option);
             it != std::sregex_iterator(); ++it)
            options.insert(it->str());
    }
    return options;
}

TEST(OptionTable, HelpTheManualAndTheCompletionNameTheTablesOptions) {
    const std::set<std::string> table = table_options();
    EXPECT_EQ(help_options(), table) << "--help";
    EXPECT_EQ(manual_options(), table) << "doc/hx715util.1, OPTIONS";
    EXPECT_EQ(completion_options(), table) << "completion/hx715util, compgen -W";
}

TEST(OptionTable, TheManualAndTheCompletionKnowWhichOptionsTakeAnArgument) {
    const std::map<std::string, ManualEntry> manual = manual_entries("OPTIONS");
    for (const OptionRow& row : OPTION_TABLE) {
        const auto entry = manual.find(option_word(row));
        if (entry == manual.end()) continue;  // the test above names it
        EXPECT_EQ(entry->second.argument, row.argument ? lower(row.argument) : "")
            << option_word(row) << " in doc/hx715util.1";
        EXPECT_EQ(entry->second.letter, row.letter ? std::string("-") + row.letter : "")
            << option_word(row) << " in doc/hx715util.1";
    }
    EXPECT_EQ(completion_options_with_argument(), table_options_with_argument())
        << "completion/hx715util, case $prev";
}

TEST(OptionTable, AKeyAnOptionStandsOverIsNamedBesideItAndDescribed) {
    const std::map<std::string, ManualEntry> options = manual_entries("OPTIONS");
    const std::map<std::string, ManualEntry> keys = manual_entries("CONFIGURATION");
    ASSERT_GT(keys.size(), 10u) << "no keys found in doc/hx715util.1, CONFIGURATION";
    for (const OptionRow& row : OPTION_TABLE) {
        if (!row.config_key) continue;
        const std::string key = row.config_key;
        EXPECT_NE(std::string(row.help).find(key), std::string::npos)
            << option_word(row) << ": --help does not name " << key;
        const auto entry = options.find(option_word(row));
        if (entry != options.end()) {
            EXPECT_NE(entry->second.text.find(key), std::string::npos)
                << option_word(row) << ": the manual does not name " << key << " beside it";
        }
        EXPECT_EQ(keys.count(key), 1u) << key << " is not a key of the manual's CONFIGURATION";
    }
}

// getopt_long takes the first of two rows with one name or letter without a
// word; a run chosen by two options, or by one the runs do not know, would
// be misnamed in every fault.
TEST(OptionTable, NamesLettersAndChosenRunsAreEachOnce) {
    std::set<std::string> names;
    std::set<char> letters;
    std::set<unsigned> runs;
    for (const OptionRow& row : OPTION_TABLE) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (row.letter) {
            EXPECT_TRUE(letters.insert(row.letter).second) << row.letter;
        }
        if (!row.chooses) continue;
        EXPECT_TRUE(runs.insert(row.chooses).second) << row.name;
        EXPECT_EQ(run_kind(row.chooses).use, row.chooses) << row.name << " chooses no known run";
    }
}

}  // namespace
}  // namespace hx
