#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "app_fixture.h"

namespace hx {
namespace {

int screen_calls = 0;
int16_t level_seen = 0;
int16_t topic_seen = 0;

void fake_editor(Workspace&) {
    ++screen_calls;
    level_seen = menu_level;
    topic_seen = help_topic;
    text_show_normal(10, 0, "editor was here");
}

class MainMenuTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        screen_calls = 0;
    }
    // Runs the whole interactive program; the script must end it.
    void run() { interactive_program(table, work, nullptr); }

    // The main screen as it stands after the banner.
    void expect_main_screen() {
        EXPECT_EQ(text(0, 0, 31), "VANTRELL RADIO SERVICE SOFTWARE");
        EXPECT_EQ(text(1, 0, 24), "HX715 Utility Programmer");
        EXPECT_EQ(text(3, 0, 9), "Main menu");
        EXPECT_EQ(text(8, 6, 12), "F1   -  Help");
        EXPECT_EQ(text(10, 6, 32), "F3   -  Read/Write Codeplug Data");
        EXPECT_EQ(text(17, 6, 21), "F10  -  Return To DOS");
        EXPECT_EQ(video.at(4, 40).ch, 0xC1);
        EXPECT_EQ(video.at(2, 40).ch, 0xB3);
        EXPECT_EQ(video.at(21, 0).ch, 0xC4);
        EXPECT_EQ(text(22, 0, 80),
                  "   F1      F2      F3      F4      F5      F6      F7      F8      F9      "
                  "F10  ");
        EXPECT_EQ(text(23, 75, 4), "EXIT");
        EXPECT_EQ(text(23, 2, 4), "HELP");
        EXPECT_EQ(text(23, 17, 6), "RD/WRT");
        EXPECT_EQ(text(24, 17, 5), "CDPLG");
        EXPECT_EQ(text(24, 34, 3), "SIM");
    }

    // The program's table with a stand-in editor and no other screens.
    static MainMenuFunction with_fake_editor(MainMenuFunction f) {
        f.run = f.key == KC_F4 ? fake_editor : nullptr;
        return f;
    }
    MainMenuTable table = {with_fake_editor(MAIN_MENU_TABLE[0]), with_fake_editor(MAIN_MENU_TABLE[1]),
                           with_fake_editor(MAIN_MENU_TABLE[2]), with_fake_editor(MAIN_MENU_TABLE[3]),
                           with_fake_editor(MAIN_MENU_TABLE[4]), with_fake_editor(MAIN_MENU_TABLE[5])};
    Workspace work;
};

TEST_F(MainMenuTest, BannerStandsAtItsPositions) {
    keys.fkey(10);
    run();
    // The exit path clears the screen; look at the banner through a second run
    // that stops at its key wait.
    keys.clear();
    screen_init();
    banner_show();
    EXPECT_EQ(text(17, 30, 21), "HX715 Utility Program");
    EXPECT_EQ(text(20, 15, 18), "Version :B01.05.01");
    EXPECT_EQ(text(20, 56, 11), "21.OCT.1991");
    EXPECT_EQ(text(22, 27, 25), "Press Any Key To Continue");
    EXPECT_EQ(video.at(17, 30).attr, style_attr(STYLE_NORMAL));
}

TEST_F(MainMenuTest, F10OnTheBannerLeavesWithoutTheQuestion) {
    keys.fkey(10);
    run();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(video.text(), HeadlessVideo().text());  // screen given back blank
    EXPECT_TRUE(video.cursor_visible());
}

TEST_F(MainMenuTest, AnyOtherKeyOnTheBannerShowsTheMainScreen) {
    keys.type("x");
    EXPECT_THROW(run(), KeyScriptExhausted);  // stopped at the menu's key wait
    expect_main_screen();
    EXPECT_EQ(menu_level, 1);
    EXPECT_EQ(help_topic, 1);
}

TEST_F(MainMenuTest, NotUsedKeysAnswerInvalidKeyWithABell) {
    for (int f : {2, 9}) {
        keys.clear();
        keys.type(" ").fkey(f);
        int bells = video.bells;
        EXPECT_THROW(run(), KeyScriptExhausted);
        EXPECT_EQ(text(2, 42, 11), "Invalid key");
        EXPECT_EQ(video.at(2, 42).attr, style_attr(STYLE_INVERSE));
        EXPECT_EQ(video.bells, bells + 1);
        expect_main_screen();
    }
}

TEST_F(MainMenuTest, MissingScreensAnswerInvalidKey) {
    keys.type(" ").fkey(3);
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(text(2, 42, 11), "Invalid key");
    EXPECT_EQ(screen_calls, 0);
}

TEST_F(MainMenuTest, FunctionScreenRunsAtLevelTwoWithItsTopicThenTheMenuIsRedrawn) {
    keys.type(" ").fkey(4);
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(screen_calls, 1);
    EXPECT_EQ(level_seen, 2);
    EXPECT_EQ(topic_seen, 400);
    EXPECT_EQ(text(10, 6, 32), "F3   -  Read/Write Codeplug Data");  // menu over the screen's text
    EXPECT_EQ(menu_level, 1);
    EXPECT_EQ(help_topic, 1);
}

TEST_F(MainMenuTest, EscAtTheMainMenuAsksTheExitQuestion) {
    keys.type(" ").esc();
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(text(0, 42, 16), " Exit Programmer");
    EXPECT_EQ(text(1, 42, 19), " Are You Sure (Y/N)");
    expect_main_screen();
}

TEST_F(MainMenuTest, ExitQuestionIsStrict) {
    // Esc, N: back at the menu with the prompt lines cleared.
    keys.type(" ").esc().type("N");
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(text(0, 41, 39), std::string(39, ' '));
    EXPECT_EQ(text(1, 41, 39), std::string(39, ' '));
    expect_main_screen();

    // Other keys keep the question: Esc, a digit, a function key, another letter.
    keys.clear();
    keys.type(" ").fkey(10).esc().type("5").fkey(3).type("q");
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(text(0, 42, 16), " Exit Programmer");
    EXPECT_EQ(text(2, 42, 11), "Invalid key");

    // Y ends the program; y counts as Y.
    keys.clear();
    keys.type(" ").fkey(10).type("5y");
    run();
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace hx
