// The help texts that come with the program: every topic the program can open
// has its file, and every file is one the viewer shows whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/exit_status.h"
#include "app/main_menu.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "help/help.h"
#include "ui/help_topics.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

// Without the variable, the tests must be run from the top of the source tree.
fs::path source_dir() {
    const char* dir = std::getenv("HX_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

// Binary mode keeps CR and LF as they are in the file, which the line end test relies on. A file
// that cannot be opened gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text topics the program can open: those of the help menus, those the
// screens set (the menu topics among them are no texts), and any the
// sources assign to help_topic.
std::set<int> topics_the_program_opens() {
    std::set<int> topics;
    for (int16_t t : HELP_SCREEN_TOPICS)
        if (t > HELP_MENU_TOPIC_MAX) topics.insert(t);
    // A viewer of its own is filled just as the program fills one, so the topics come from the
    // real menu table. Zero entries in it are skipped as no topic.
    HelpViewer viewer;
    main_help_menu_install(viewer, MAIN_MENU_TABLE);
    for (const auto& menu : viewer.subtopics)
        for (int16_t t : menu)
            if (t != 0) topics.insert(t);
    // Finds a number assigned to help_topic or to a HELP_TOPIC_ constant. Setting help_topic from
    // a named constant does not match, but the constant's own definition does; a comparison with
    // == does not match either.
    const std::regex assignment(R"((?:help_topic|HELP_TOPIC_\w+)\s*=\s*(\d+))");
    for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src")) {
        const fs::path ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h")) continue;
        const std::string code = slurp(entry.path());
        for (std::sregex_iterator m(code.begin(), code.end(), assignment), end; m != end; ++m) {
            int t = std::stoi((*m)[1]);
            // Numbers up to HELP_MENU_TOPIC_MAX are help menus, which have no text file.
            if (t > HELP_MENU_TOPIC_MAX && t <= HELP_TOPIC_MAX) topics.insert(t);
        }
    }
    return topics;
}

// Pads the topic to three digits, so 13 gives K7QUT013.HLP. The name's 12 characters and the
// closing zero fit the buffer.
std::string file_of(int topic) {
    char name[16];
    std::snprintf(name, sizeof name, "K7QUT%03d.HLP", topic);
    return name;
}

TEST(HelpTexts, EveryTopicTheProgramOpensHasItsFile) {
    for (int topic : topics_the_program_opens())
        EXPECT_TRUE(fs::is_regular_file(source_dir() / "help" / file_of(topic)))
            << "no text for topic " << topic;
}

TEST(HelpTexts, EveryFileBelongsToATopic) {
    const std::set<int> topics = topics_the_program_opens();
    for (const auto& entry : fs::directory_iterator(source_dir() / "help")) {
        const std::string name = entry.path().filename().string();
        // Stays -1 for a name of another form, so that a stray file fails the lookup below. For
        // K7QUT013.HLP the three characters from position 5 give 13.
        int topic = -1;
        if (name.size() == 12 && name.rfind("K7QUT", 0) == 0 && name.substr(8) == ".HLP")
            topic = std::atoi(name.substr(5, 3).c_str());
        EXPECT_TRUE(topics.count(topic)) << name << " is opened by no screen";
    }
}

TEST(HelpTexts, EveryLineFitsTheRowAndEndsWithCrLf) {
    for (int topic : topics_the_program_opens()) {
        const std::string name = file_of(topic);
        const std::string text = slurp(source_dir() / "help" / name);
        SCOPED_TRACE(name);
        // A missing file also reads as empty. The test has to stop here, since size() - 2 would
        // wrap round on an empty text.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line has no line end";
        std::size_t line_no = 1, start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                // The first condition keeps the look back within the current line, and within the
                // text at its very start.
                EXPECT_TRUE(i > start && text[i - 1] == '\r') << "line " << line_no << ": LF alone";
                // Leaves out the CR: for "abc\r\n" from 0 the LF is at 4, giving a length of 3. An
                // LF that opens a line wraps round to a huge length and fails here too.
                EXPECT_LE(i - start - 1, 80u) << "line " << line_no << " is too long";
                start = i + 1;
                ++line_no;
            } else if (c == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n')
                    << "line " << line_no << ": CR alone";
            } else {
                // Printable ASCII only, so a tab fails as well.
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << line_no << ": byte " << int(c);
            }
        }
    }
}

// The manual page's EXIT STATUS section lists exactly the statuses the
// program ends with, each as a ".TP" / ".B n" entry.
TEST(ManualPage, ExitStatusSectionListsEveryStatusOfTheProgram) {
    const std::string page = slurp(source_dir() / "doc" / "hx715util.1");
    const std::size_t begin = page.find(".SH EXIT STATUS");
    ASSERT_NE(begin, std::string::npos);
    // The search starts one character on, or it would find this section's own heading again. If no
    // section follows, end is npos and substr takes the rest of the page.
    const std::size_t end = page.find(".SH", begin + 1);
    const std::string section = page.substr(begin, end - begin);
    std::set<int> listed;
    const std::regex entry(R"(\.TP\n\.B (\d+)\n)");
    for (std::sregex_iterator m(section.begin(), section.end(), entry), e; m != e; ++m)
        listed.insert(std::stoi((*m)[1]));
    std::set<int> statuses;
    for (std::size_t i = 0; i < EXIT_STATUS_COUNT; ++i) statuses.insert(EXIT_STATUSES[i].status);
    // Comparing sets ignores order and repeats, but fails both for a status the page lacks and for
    // one the program does not have.
    EXPECT_EQ(listed, statuses);
}

}  // namespace
}  // namespace hx
