// Help on the program's own screens: F1 opens the help of the screen's topic
// with the program's texts, and leaving help gives the screen back.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "codeplug/codeplug_menu.h"
#include "codeplug/srec.h"
#include "files/files_state.h"
#include "help_fixture.h"
#include "link/bus_session.h"

namespace hx {
namespace {

// Adds to HelpTest the program's own texts and the objects codeplug_menu takes. A test queues all
// its keys and checks first; the menu call then works through them, and the empty keyboard
// afterwards shows that the whole script was used.
class HelpScreensTest : public HelpTest {
protected:
    void SetUp() override {
        HelpTest::SetUp();
        const char* source = std::getenv("HX_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        texts = std::string(source) + "/help";
        // No help path is configured, so a text is looked for in the current directory, here the
        // empty scratch root, and then in this one.
        help_dir_default_set(viewer.files, texts.c_str());
        files.data_file_path = "C:\\";
        srec.interactive = true;
        menu_level = 2;
        help_topic = 2;
        screen_clear();
        frame_draw();
    }
    // Gives a text's first line as a screen row shows it: without its CR and padded with blanks to
    // 80 columns, so a line of 30 characters gets 50 blanks. The line must have at most 80
    // characters, or the padding count wraps round.
    std::string first_line(int topic) const {
        char name[16];
        std::snprintf(name, sizeof name, "/K7QUT%03d.HLP", topic);
        std::ifstream in(texts + name, std::ios::binary);
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line + std::string(80 - line.size(), ' ');
    }
    std::string whole_text(int topic) const {
        char name[16];
        std::snprintf(name, sizeof name, "/K7QUT%03d.HLP", topic);
        std::ifstream in(texts + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string texts;
    WorkingCodeplug work{};
    CodeplugImage& working = work.image;
    FileDialogState files;
    SrecState srec;
    BusSession session;  // no line: these screens never reach the radio
};

TEST_F(HelpScreensTest, CodeplugMenuF1OpensTheCodeplugHelpMenu) {
    std::vector<Cell> menu;
    // The picture is taken when the script runs, before F1 reaches the menu. Two F10s lead from
    // the text back to that picture, and the third leaves codeplug_menu so that the call returns.
    keys.check([&] { menu = cells(); })
        .fkey(1)
        .check([&] {
            EXPECT_EQ(at(3, 0, 32), "Help for Codeplug Functions Menu");
            EXPECT_EQ(at(17, 14, 36), "Exit Help, Return to Functions Menu.");
        })
        .fkey(6)
        .check([&] {
            EXPECT_EQ(at(3, 0, 9), "Help Text");
            EXPECT_EQ(row(5), first_line(26));
        })
        .fkey(10)
        .fkey(10)
        .check([&] { EXPECT_TRUE(cells() == menu); })
        .fkey(10);
    codeplug_menu(session, Settings{}, work, files, srec);
    EXPECT_TRUE(keys.empty());
}

TEST_F(HelpScreensTest, F1InTheLoadDialogShowsTheLoadText) {
    std::vector<Cell> dialog;
    // F3 opens the load dialog. Of the three F10s the first leaves help, and the other two leave
    // the dialog and the menu.
    keys.fkey(3)
        .check([&] { dialog = cells(); })
        .fkey(1)
        .check([&] {
            EXPECT_EQ(help_topic, 230);
            EXPECT_EQ(row(5), first_line(230));
        })
        .fkey(10)
        .check([&] { EXPECT_TRUE(cells() == dialog); })
        .fkey(10)
        .fkey(10);
    codeplug_menu(session, Settings{}, work, files, srec);
    EXPECT_TRUE(keys.empty());
}

// Both load texts (from the codeplug help menu and from F1 in the dialog)
// explain every message the codeplug reader can leave on the screen.
TEST_F(HelpScreensTest, LoadTextsExplainEveryMessageOfTheReader) {
    // The braces make both elements int, as the list needs one type.
    for (int topic : {23, int{HELP_TOPIC_LOAD}}) {
        const std::string text = whole_text(topic);
        for (const char* message : {SREC_LOADED_TEXT, SREC_INVALID_TEXT, "Invalid Checksum - Error"}) {
            EXPECT_NE(text.find(message), std::string::npos) << "topic " << topic << ": " << message;
        }
    }
}

}  // namespace
}  // namespace hx
