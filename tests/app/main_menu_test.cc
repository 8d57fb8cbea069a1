#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "ui/screen_visit.h"

namespace hx {
namespace {

// What a stand-in screen saw when it ran: menu_level and help_topic.
std::vector<std::pair<int16_t, int16_t>> visits;

void fake_screen(Workspace&) {
    visits.emplace_back(menu_level, help_topic);
    text_show_normal(10, 0, "screen was here");
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

int fkey_number(int16_t key) {
    return key - KC_F1 + 1;
}

// The program's rows with every screen a stand-in.
std::vector<MainMenuFunction> rows_with_fake_screens() {
    std::vector<MainMenuFunction> rows(MAIN_MENU_TABLE.begin(), MAIN_MENU_TABLE.end());
    for (MainMenuFunction& row : rows) row.run = fake_screen;
    return rows;
}

// The free keys that no row of the table takes.
std::vector<int16_t> keys_without_row(MainMenuTable table) {
    std::vector<int16_t> keys;
    for (int16_t key = KC_F2; key <= KC_F9; ++key) {
        bool taken = false;
        for (const MainMenuFunction& row : table) taken = taken || row.key == key;
        if (!taken) keys.push_back(key);
    }
    return keys;
}

class MainMenuTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        visits.clear();
    }
    // Runs the whole interactive program; the script must end it.
    void run() { interactive_program(rows, work, nullptr); }

    // The item shown beside a key, and a label line in the key's eight columns.
    std::string item_of(int16_t key) const { return trimmed(text(8 + key - KC_F1, 14, 66)); }
    std::string label_of(int16_t key, int line) const {
        return trimmed(text(23 + line, 8 * (key - KC_F1), 8));
    }

    // The main screen as it stands after the banner, its functions read from
    // the rows: every row's item and labels on its key, "Not Used" and no
    // labels on the free keys without a row, Help and Return To DOS on F1 and
    // F10.
    void expect_main_screen() {
        EXPECT_EQ(text(0, 0, 31), "VANTRELL RADIO SERVICE SOFTWARE");
        EXPECT_EQ(text(1, 0, 24), "HX715 Utility Programmer");
        EXPECT_EQ(text(3, 0, 9), "Main menu");
        EXPECT_EQ(video.at(4, 40).ch, 0xC1);
        EXPECT_EQ(video.at(2, 40).ch, 0xB3);
        EXPECT_EQ(video.at(21, 0).ch, 0xC4);
        EXPECT_EQ(text(22, 0, 80),
                  "   F1      F2      F3      F4      F5      F6      F7      F8      F9      "
                  "F10  ");
        EXPECT_EQ(text(23, 75, 4), "EXIT");
        EXPECT_EQ(text(8, 6, 12), "F1   -  Help");
        EXPECT_EQ(label_of(KC_F1, 0), "HELP");
        EXPECT_EQ(label_of(KC_F1, 1), "");
        EXPECT_EQ(text(17, 6, 21), "F10  -  Return To DOS");
        for (const MainMenuFunction& row : rows) {
            SCOPED_TRACE(row.item);
            EXPECT_EQ(item_of(row.key), row.item);
            EXPECT_EQ(label_of(row.key, 0), row.label_upper);
            EXPECT_EQ(label_of(row.key, 1), row.label_lower);
        }
        for (int16_t key : keys_without_row(rows)) {
            SCOPED_TRACE(fkey_number(key));
            EXPECT_EQ(item_of(key), "Not Used");
            EXPECT_EQ(label_of(key, 0), "");
            EXPECT_EQ(label_of(key, 1), "");
        }
    }

    std::vector<MainMenuFunction> rows = rows_with_fake_screens();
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
    const std::vector<int16_t> free_keys = keys_without_row(rows);
    ASSERT_FALSE(free_keys.empty()) << "the program leaves F2 and F9 free";
    for (int16_t key : free_keys) {
        SCOPED_TRACE(fkey_number(key));
        keys.clear();
        keys.type(" ").fkey(fkey_number(key));
        int bells = video.bells;
        EXPECT_THROW(run(), KeyScriptExhausted);
        EXPECT_EQ(text(2, 42, 11), "Invalid key");
        EXPECT_EQ(video.at(2, 42).attr, style_attr(STYLE_INVERSE));
        EXPECT_EQ(video.bells, bells + 1);
        expect_main_screen();
    }
    EXPECT_TRUE(visits.empty());
}

TEST_F(MainMenuTest, EveryFunctionRunsItsScreenAtLevelTwoWithItsTopicThenTheMenuIsRedrawn) {
    keys.type(" ");
    for (const MainMenuFunction& row : rows) {
        keys.fkey(fkey_number(row.key)).check([&] {
            SCOPED_TRACE(row.item);
            ASSERT_FALSE(visits.empty());
            EXPECT_EQ(visits.back(), std::make_pair(int16_t{2}, row.help_topic));
            EXPECT_EQ(text(10, 0, 6), "      ") << "the menu is drawn over the screen";
            expect_main_screen();
            EXPECT_EQ(menu_level, 1);
            EXPECT_EQ(help_topic, 1);
        });
    }
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(visits.size(), rows.size());
}

TEST_F(MainMenuTest, AFunctionWithoutItsScreenAnswersInvalidKey) {
    rows.front().run = nullptr;
    keys.type(" ").fkey(fkey_number(rows.front().key));
    EXPECT_THROW(run(), KeyScriptExhausted);
    EXPECT_EQ(text(2, 42, 11), "Invalid key");
    EXPECT_TRUE(visits.empty());
    expect_main_screen();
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
    EXPECT_TRUE(visits.empty());
}

TEST_F(MainMenuTest, TheHelpMenuTakesEveryRowsItemLabelsAndText) {
    int16_t texts[9];
    const MenuDef menu = main_help_menu_def(MAIN_MENU_TABLE, texts);
    EXPECT_STREQ(menu.title, "Help for Main Menu");
    EXPECT_STREQ(menu.items[0], "Not Used");
    EXPECT_STREQ(menu.labels.upper[0], "");
    EXPECT_STREQ(menu.items[9], "Exit Help, Return to Main Menu");
    for (const MainMenuFunction& row : MAIN_MENU_TABLE) {
        SCOPED_TRACE(row.item);
        const int i = row.key - KC_F1;
        EXPECT_STREQ(menu.items[i], row.help_item);
        EXPECT_STREQ(menu.labels.upper[i], row.label_upper);
        EXPECT_STREQ(menu.labels.lower[i], row.label_lower);
        EXPECT_EQ(texts[i], row.help_text);
    }
    for (int16_t key : keys_without_row(MAIN_MENU_TABLE)) {
        const int i = key - KC_F1;
        EXPECT_STREQ(menu.items[i], "Not Used");
        EXPECT_STREQ(menu.labels.upper[i], "");
        EXPECT_EQ(texts[i], 0);
    }
}

// Tables held to the rule when they are compiled: a key of its own, F2 to F9.
constexpr MainMenuFunction row_on(int16_t key) {
    return {key, "item", "UP", "LOW", 900, "help item", 90, fake_screen};
}
constexpr MainMenuFunction GOOD_ROWS[] = {row_on(KC_F2), row_on(KC_F9)};
constexpr MainMenuFunction ROW_ON_F1[] = {row_on(KC_F1)};
constexpr MainMenuFunction ROW_ON_F10[] = {row_on(KC_F3), row_on(KC_F10)};
constexpr MainMenuFunction ROW_ON_SHIFT_F1[] = {row_on(KC_SHIFT_F1)};
constexpr MainMenuFunction TWO_ROWS_ON_F4[] = {row_on(KC_F4), row_on(KC_F5), row_on(KC_F4)};
static_assert(main_menu_table_valid(GOOD_ROWS));
static_assert(main_menu_table_valid(MainMenuTable{}));
static_assert(!main_menu_table_valid(ROW_ON_F1));
static_assert(!main_menu_table_valid(ROW_ON_F10));
static_assert(!main_menu_table_valid(ROW_ON_SHIFT_F1));
static_assert(!main_menu_table_valid(TWO_ROWS_ON_F4));

// A table made at run time with rows on F2 and F9, and rows that break the
// rule: on F1, on F10, on keys no menu has, and a second row on F2.
TEST_F(MainMenuTest, RowsTakeF2AndF9AndRowsOnOtherKeysAreLeftOut) {
    auto row = [](int16_t key, const char* item, int16_t topic) {
        return MainMenuFunction{key, item, "UP", "LOW", topic, item, 90, fake_screen};
    };
    rows = {row(KC_F1, "On F1", 901),   row(KC_F2, "Two", 902),
            row(KC_F10, "On F10", 903), row(-50, "Far below", 904),
            row(KC_F9, "Nine", 905),    row(KC_F10 + 5, "Past", 906),
            row(KC_F2, "Again", 907),   row(int16_t{0x7FFF}, "Top", 908)};

    const MenuDef menu = main_menu_def(rows);
    EXPECT_STREQ(menu.items[0], "Help");
    EXPECT_STREQ(menu.labels.upper[0], "HELP");
    EXPECT_STREQ(menu.items[1], "Two");
    EXPECT_STREQ(menu.labels.upper[1], "UP");
    EXPECT_STREQ(menu.labels.lower[1], "LOW");
    for (int i = 2; i <= 7; ++i) EXPECT_STREQ(menu.items[i], "Not Used");
    EXPECT_STREQ(menu.items[8], "Nine");
    EXPECT_STREQ(menu.items[9], "Return To DOS");
    int16_t texts[9];
    const MenuDef help = main_help_menu_def(rows, texts);
    EXPECT_STREQ(help.items[0], "Not Used");
    EXPECT_STREQ(help.items[1], "Two");
    EXPECT_STREQ(help.items[9], "Exit Help, Return to Main Menu");
    EXPECT_EQ(std::vector<int16_t>(texts, texts + 9),
              (std::vector<int16_t>{0, 90, 0, 0, 0, 0, 0, 0, 90}));

    // F2 and F9 run their screens; F10 is still the way out.
    keys.type(" ").fkey(2).fkey(9).fkey(10).check(
        [&] { EXPECT_EQ(text(0, 42, 16), " Exit Programmer"); });
    keys.type("y");
    run();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(visits, (std::vector<std::pair<int16_t, int16_t>>{{2, 902}, {2, 905}}));
}

// A screen's way in and out, seen from the main menu's side.
class ScreenVisitTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        screen_init();
        prepare();
    }
    // Every area the visit may touch written over, and the main menu's state.
    void prepare() {
        for (int16_t area : {AREA_HEAD3, AREA_SCREEN_TITLE, AREA_PROMPT1, AREA_MESSAGES_PLAIN,
                             AREA_WORK, AREA_FKEYS})
            fill(area);
        help_topic = 1;
        menu_level = 1;
    }
    void fill(int16_t area) {
        const Rect& r = screen_area(area)->rect;
        for (int16_t row = r.top; row <= r.bottom; ++row)
            text_show_normal(row, r.left, std::string(r.right - r.left + 1, 'x').c_str());
    }
    bool blank(int16_t area) const {
        const Rect& r = screen_area(area)->rect;
        for (int16_t row = r.top; row <= r.bottom; ++row)
            if (text(row, r.left, r.right - r.left + 1) != std::string(r.right - r.left + 1, ' '))
                return false;
        return true;
    }
};

constexpr int16_t VISIT_ENTRY[] = {AREA_WORK, AREA_FKEYS};
constexpr int16_t VISIT_EXIT[] = {AREA_PROMPT1, AREA_MESSAGES_PLAIN};
constexpr ScreenVisitDef VISIT = {777, "A Screen", VISIT_ENTRY, VISIT_EXIT};

TEST_F(ScreenVisitTest, EntryAndEveryWayOutTakeTheirSteps) {
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "early return" : "to the end");
        prepare();
        [&] {
            const ScreenVisit visit(VISIT);
            EXPECT_EQ(help_topic, 777);
            EXPECT_EQ(menu_level, 2);
            EXPECT_EQ(trimmed(text(3, 0, 40)), "A Screen");
            EXPECT_TRUE(blank(AREA_WORK));
            EXPECT_TRUE(blank(AREA_FKEYS));
            EXPECT_FALSE(blank(AREA_PROMPT1)) << "cleared only on the way out";
            if (early) return;
            text_show_normal(10, 0, "working");
        }();
        EXPECT_TRUE(blank(AREA_PROMPT1));
        EXPECT_TRUE(blank(AREA_MESSAGES_PLAIN));
        EXPECT_EQ(trimmed(text(3, 0, 40)), "A Screen") << "the title is not among the exit areas";
        EXPECT_EQ(text(2, 0, 1), "x") << "areas of neither list stay";
        EXPECT_EQ(help_topic, 1);
        EXPECT_EQ(menu_level, 1);
    }
}

TEST_F(ScreenVisitTest, AScreenThatDrawsItsOwnTitleGetsNone) {
    constexpr ScreenVisitDef untitled = {2, nullptr, {}, SCREEN_EXIT_CLEARS};
    {
        const ScreenVisit visit(untitled);
        EXPECT_EQ(text(3, 0, 1), "x");
    }
    for (int16_t area : SCREEN_EXIT_CLEARS) EXPECT_TRUE(blank(area)) << "area " << area;
    EXPECT_FALSE(blank(AREA_HEAD3));
    EXPECT_FALSE(blank(AREA_FKEYS));
}

}  // namespace
}  // namespace hx
