/*
 * Checks the keyboard path from raw codes up to menus on a headless screen. key_classify turns a
 * character or scan code into a class; key_read adds the invalid-key message and bell; key_command
 * adds the cursor, F1 help and the Esc question; menu_choose accepts only function keys and a
 * confirmed Esc. The later tests cover the label bar and the menu page. Results depend on shared
 * state that a test sets first: menu_level, help_active, cursor_wanted, help_topic and the
 * installed help hook.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/keys.h"
#include "ui_fixture.h"

namespace hx {
namespace {

using KeysTest = UiTest;

// An ordinary key has its code in c and 0 in scan; an extended key has 0 in c and is told by scan.
// ch is what the caller gets back: the character, with letters in upper case, or the scan code.
struct ClassCase {
    int c, scan;
    int16_t cls;
    uint8_t ch;
};

// Punctuation classes are numbered in character order with digits and letters left out: '!' is 7
// and '/' 21, then ':' goes on with 22 and '@' with 28, '[' with 29, '`' with 34, '{' with 35.
// Testing the ends of each run catches a shift in the numbering.
TEST(KeyClassify, OrdinaryKeys) {
    const ClassCase cases[] = {
        {'q', 0, KC_LETTER, 'Q'}, {'Q', 0, KC_LETTER, 'Q'}, {'a', 0, KC_LETTER, 'A'},
        {'z', 0, KC_LETTER, 'Z'}, {'0', 0, KC_DIGIT, '0'},  {'9', 0, KC_DIGIT, '9'},
        {0x08, 0, KC_BACKSPACE, 0x08}, {0x09, 0, KC_TAB, 0x09}, {0x0D, 0, KC_ENTER, 0x0D},
        {0x1B, 0, KC_ESC, 0x1B},  {' ', 0, 6, ' '},  {'!', 0, 7, '!'},   {'/', 0, 21, '/'},
        {':', 0, 22, ':'},        {'@', 0, 28, '@'}, {'[', 0, 29, '['},  {'\\', 0, 30, '\\'},
        {'`', 0, 34, '`'},        {'{', 0, 35, '{'}, {'~', 0, 38, '~'},  {0x9C, 0, 39, 0x9C},
    };
    for (const ClassCase& c : cases) {
        uint8_t ch = 0;
        EXPECT_EQ(key_classify(c.c, c.scan, ch), c.cls) << "char " << c.c;
        EXPECT_EQ(ch, c.ch) << "char " << c.c;
    }
}

TEST(KeyClassify, EveryExtendedKeyOfTheTable) {
    const ClassCase cases[] = {
        {0, 0x0F, KC_SHIFT_TAB, 0x0F}, {0, 0x50, KC_DOWN, 0x50},   {0, 0x48, KC_UP, 0x48},
        {0, 0x4D, KC_RIGHT, 0x4D},     {0, 0x4B, KC_LEFT, 0x4B},   {0, 0x47, KC_HOME, 0x47},
        {0, 0x4F, KC_END, 0x4F},       {0, 0x51, KC_PGDN, 0x51},   {0, 0x49, KC_PGUP, 0x49},
        {0, 0x52, KC_INSERT, 0x52},    {0, 0x53, KC_DELETE, 0x53}, {0, 0x73, KC_CTRL_LEFT, 0x73},
        {0, 0x74, KC_CTRL_RIGHT, 0x74}, {0, 0x75, KC_CTRL_END, 0x75},
        {0, 0x76, KC_CTRL_PGDN, 0x76}, {0, 0x77, KC_CTRL_HOME, 0x77},
        {0, 0x84, KC_CTRL_PGUP, 0x84},
    };
    for (const ClassCase& c : cases) {
        uint8_t ch = 0;
        EXPECT_EQ(key_classify(c.c, c.scan, ch), c.cls) << "scan " << c.scan;
        EXPECT_EQ(ch, c.ch) << "scan " << c.scan;
    }
    // Function keys are consecutive both as scan codes and as classes: F1 to F10 are 0x3B to 0x44
    // and Shift-F1 to Shift-F10 are 0x54 to 0x5D. Code that computes KC_F1 + n relies on this.
    for (int n = 0; n < 10; ++n) {
        uint8_t ch = 0;
        EXPECT_EQ(key_classify(0, 0x3B + n, ch), KC_F1 + n);
        EXPECT_EQ(ch, 0x3B + n);
        EXPECT_EQ(key_classify(0, 0x54 + n, ch), KC_SHIFT_F1 + n);
        EXPECT_EQ(ch, 0x54 + n);
    }
    EXPECT_EQ(KC_SHIFT_F1 + 9, KC_SHIFT_F10);
}

// 0x55 is put in beforehand as a mark: it must still be there after an invalid key. The lists
// include the neighbours of accepted codes, such as 0x9B and 0x9D around 0x9C and 0x85 after 0x84,
// and values that do not fit a byte.
TEST(KeyClassify, KeysOutsideTheTableAreInvalidAndLeaveTheCharacterAlone) {
    const int chars[] = {0x01, 0x03, 0x0A, 0x1A, 0x7F, 0x80, 0x9B, 0x9D, 0xE1, 0xFF, 256, -1};
    for (int c : chars) {
        uint8_t ch = 0x55;
        EXPECT_EQ(key_classify(c, 0, ch), KC_INVALID) << "char " << c;
        EXPECT_EQ(ch, 0x55);
    }
    // Alt-X, Alt-F1, Ctrl-F1, Alt-1, the unused scan 0 and out-of-range codes.
    const int scans[] = {0x2D, 0x68, 0x5E, 0x78, 0x00, 0x4C, 0x85, 0xFF, 0x100, -1};
    for (int s : scans) {
        uint8_t ch = 0x55;
        EXPECT_EQ(key_classify(0, s, ch), KC_INVALID) << "scan " << s;
        EXPECT_EQ(ch, 0x55);
    }
    // No ordinary key ever gives the reserved class.
    for (int c = 1; c < 256; ++c) {
        uint8_t ch = 0;
        EXPECT_NE(key_classify(c, 0, ch), KC_RESERVED);
    }
}

// key_get and key_poll deliver raw codes: 'x' stays lower case, and F2 comes as two reads, a 0 and
// then its scan code.
TEST_F(KeysTest, GetAndPollDrawThePageBeforeWaiting) {
    keys.key('x').ext(scan::F2);
    EXPECT_EQ(key_get(), 'x');
    EXPECT_EQ(video.presents, 1);
    uint8_t ch = 0;
    EXPECT_EQ(key_poll(ch), 1);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(key_poll(ch), 1);
    EXPECT_EQ(ch, scan::F2);
    EXPECT_EQ(key_poll(ch), 0);
    // One draw for key_get and one for each of the three polls, including the last, which found no
    // key.
    EXPECT_EQ(video.presents, 4);
}

TEST_F(KeysTest, InvalidKeyRingsAndWaitsAndTheNextValidKeyClearsIt) {
    area_show("Status line", AREA_STATUS2);
    uint8_t ch = 0;
    // The script runs dry while key_read waits after the invalid keys.
    keys.ext(scan::ALT_X).key(0x7F);
    // Neither key makes key_read return. Each rings the bell, and the read goes on until the
    // script is empty.
    EXPECT_THROW(key_read(ch), KeyScriptExhausted);
    EXPECT_EQ(at(2, 42, 11), "Invalid key");
    EXPECT_EQ(attr(2, 42), style_attr(STYLE_INVERSE));
    // While the message is up, the status line below it is left alone.
    EXPECT_EQ(at(3, 42, 11), "Status line");
    EXPECT_EQ(video.bells, 2);

    keys.type("q");
    EXPECT_EQ(key_read(ch), KC_LETTER);
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(at(2, 41, 39), std::string(39, ' '));
    // The accepted key clears the status line together with the message.
    EXPECT_EQ(at(3, 41, 39), std::string(39, ' '));
}

// A help viewer that records how it was called.
struct HelpRecord {
    int calls = 0;
    // -1 tells a viewer that was never called from one opened on a real topic.
    int16_t topic = -1;
    // Starts as true, so a check that the cursor was hidden fails if the viewer never ran.
    bool cursor_visible = true;
    // With KC_F10 key_command drops the answer and reads the next key; with KC_ESC it returns at
    // once.
    int16_t answer = KC_F10;
};
// The hook takes no arguments, so the viewer reaches its record and the screen through these two
// variables.
HelpRecord help_record;
// Belongs to the running fixture, so it has to be set again in each test that installs the viewer.
HeadlessVideo* help_video = nullptr;

// Takes the topic and the cursor at the moment of the call, since key_command may have changed
// them by the time it returns.
int16_t recording_help() {
    ++help_record.calls;
    help_record.topic = help_topic;
    help_record.cursor_visible = help_video->cursor_visible();
    return help_record.answer;
}

// Starts each test with a fresh record; calls counted in one test would otherwise carry over to
// the next.
class KeyCommandTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        help_record = HelpRecord{};
        help_video = &video;
    }
};

// F1 is used up by the message and never returned. In the second half the Enter after it is what
// key_command returns.
TEST_F(KeyCommandTest, F1WithoutAViewerSaysNoHelpAndReadsOn) {
    uint8_t ch = 0;
    keys.fkey(1);
    EXPECT_THROW(key_command(ch), KeyScriptExhausted);
    EXPECT_EQ(at(2, 42, 31), "No help available at this point");
    EXPECT_EQ(video.bells, 1);

    keys.fkey(1).enter();
    EXPECT_EQ(key_command(ch), KC_ENTER);
    EXPECT_TRUE(keys.empty());
}

TEST_F(KeyCommandTest, F1OpensTheInstalledViewerOnTheCurrentTopic) {
    help_hook_install(recording_help);
    help_topic = 600;
    cursor_wanted = true;
    // The viewer's KC_F10 must not come out as the result: the read goes on and returns the 5.
    keys.fkey(1).type("5");
    uint8_t ch = 0;
    EXPECT_EQ(key_command(ch), KC_DIGIT);
    EXPECT_EQ(ch, '5');
    EXPECT_EQ(help_record.calls, 1);
    EXPECT_EQ(help_record.topic, 600);
    EXPECT_FALSE(help_record.cursor_visible);  // hidden while help runs
    EXPECT_TRUE(video.cursor_visible());       // and back for the field afterwards
    EXPECT_FALSE(help_active);                 // the viewer's own flag, never set here

    // Esc confirmed inside help ends the read with KC_ESC.
    help_record.answer = KC_ESC;
    keys.fkey(1);
    EXPECT_EQ(key_command(ch), KC_ESC);
    EXPECT_EQ(help_record.calls, 2);
}

// The caller only sets cursor_wanted; key_command makes the screen's cursor agree with it when it
// reads.
TEST_F(KeyCommandTest, CursorFollowsCursorWanted) {
    uint8_t ch = 0;
    keys.type("a");
    EXPECT_EQ(key_command(ch), KC_LETTER);
    EXPECT_FALSE(video.cursor_visible());
    cursor_wanted = true;
    keys.type("a");
    EXPECT_EQ(key_command(ch), KC_LETTER);
    EXPECT_TRUE(video.cursor_visible());
}

// Level 2 asks: N drops the Esc and the read goes on to F10, Y returns it. Level 1 returns an exit
// request and level 0 a plain Esc, both without a question, so no answer is queued for them.
TEST_F(KeyCommandTest, EscInAScreenAsksAndNoReadsOn) {
    menu_level = 2;
    uint8_t ch = 0;
    keys.esc().type("n").ext(scan::F10);
    EXPECT_EQ(key_command(ch), KC_F10);
    keys.esc().type("y");
    EXPECT_EQ(key_command(ch), KC_ESC);
    menu_level = 1;
    keys.esc();
    EXPECT_EQ(key_command(ch), KC_EXIT_REQUEST);
    menu_level = 0;
    keys.esc();
    EXPECT_EQ(key_command(ch), KC_ESC);
    EXPECT_TRUE(keys.empty());
}

struct EscapeCase {
    const char* name;
    int16_t level;
    bool help;
    const char* answer;  // keys typed at the question ("" when none is asked)
    // result is 1 to leave and 0 to stay. key goes in as KC_ESC and changes only at the main menu
    // outside help, where it becomes KC_EXIT_REQUEST.
    int16_t result, key;
    bool asked;
};

// Help open at level 1 asks like a screen does, because Esc then leaves the help and not the
// program. Only Y, in either case, means yes: another letter, a digit or a second Esc counts as
// no, and the second Esc does not ask again.
TEST_F(KeysTest, EscapeConfirmByMenuLevelAndHelp) {
    const EscapeCase cases[] = {
        {"before the main menu", 0, false, "", 1, KC_ESC, false},
        {"main menu", 1, false, "", 1, KC_EXIT_REQUEST, false},
        {"main menu help, yes", 1, true, "y", 1, KC_ESC, true},
        {"main menu help, no", 1, true, "n", 0, KC_ESC, true},
        {"screen, yes", 2, false, "Y", 1, KC_ESC, true},
        {"screen, no", 2, false, "N", 0, KC_ESC, true},
        {"screen, other letter", 2, false, "x", 0, KC_ESC, true},
        {"screen, digit", 2, false, "1", 0, KC_ESC, true},
        {"screen, Esc again", 2, false, "\x1b", 0, KC_ESC, true},
        {"screen help, yes", 2, true, "y", 1, KC_ESC, true},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen_clear();
        menu_level = c.level;
        help_active = c.help;
        keys.clear();
        keys.type(c.answer);
        area_show(" Load file", AREA_PROMPT1);
        area_show("Name:", AREA_PROMPT2);
        // The question is on the prompt lines while the answer is read.
        std::string asked_line;
        int16_t key = KC_ESC;
        // Cases with a question run twice: first without an answer, to read the question from the
        // screen, and then in full.
        if (c.asked) {
            keys.clear();
            EXPECT_THROW(escape_confirm(key), KeyScriptExhausted);
            asked_line = at(0, 41, 39) + "|" + at(1, 41, 39);
            // Each line is compared over its full 39 columns, 41 to 79: 21 characters and 18
            // blanks, then 20 and 19. Remains of "Load file" or "Name:" would show.
            EXPECT_EQ(asked_line, "  Return to main menu" + std::string(18, ' ') + "|" +
                                      "  Are You Sure (Y/N)" + std::string(19, ' '));
            // The cut-off run left the question on the screen, so the prompts are drawn again for
            // the second run to save and restore.
            area_show(" Load file", AREA_PROMPT1);
            area_show("Name:", AREA_PROMPT2);
            keys.type(c.answer);
            key = KC_ESC;
        }
        EXPECT_EQ(escape_confirm(key), c.result);
        EXPECT_EQ(key, c.key);
        EXPECT_TRUE(keys.empty());
        // Yes leaves both prompt lines blank for whatever comes next. No gives the old prompts
        // back, and without a question they were never touched.
        if (c.asked && c.result == 1) {
            EXPECT_EQ(at(0, 41, 39), std::string(39, ' '));
            EXPECT_EQ(at(1, 41, 39), std::string(39, ' '));
        } else {
            EXPECT_EQ(at(0, 42, 10), " Load file");
            EXPECT_EQ(at(1, 42, 5), "Name:");
        }
    }
}

// Compares whole cells, attribute and character, so prompts redrawn in the standard colours would
// not pass.
TEST_F(KeysTest, EscapeAnsweredNoGivesBackThePromptLinesExactly) {
    menu_level = 2;
    fill_page();
    area_show(" Overwrite existing file? (Y/N)", AREA_PROMPT1);
    // A cell with its own attribute in the last column, 79, shows that the restore covers the full
    // width and does not assume one colour.
    video.at(1, 79) = Cell{0x4F, '*'};
    cursor_move(12, 20);
    // A copy of the whole screen to compare with; it is taken after the last change to the page.
    HeadlessVideo before = video;
    cursor_wanted = true;
    keys.type("n");
    int16_t key = KC_ESC;
    EXPECT_EQ(escape_confirm(key), 0);
    for (int r = 0; r <= 1; ++r)
        for (int c = 41; c <= 79; ++c) EXPECT_EQ(video.at(r, c), before.at(r, c)) << r << "," << c;
    EXPECT_EQ(cursor(), std::make_pair(12, 20));
    EXPECT_TRUE(cursor_wanted);
    EXPECT_TRUE(video.cursor_visible());
}

// After a yes the field is being left, so cursor_wanted is dropped as well. After a no inside help
// the wish is kept for the field underneath, but the cursor is not shown yet.
TEST_F(KeysTest, EscapeAnsweredYesLeavesTheCursorHiddenAndUnwanted) {
    menu_level = 2;
    cursor_wanted = true;
    keys.type("y");
    int16_t key = KC_ESC;
    EXPECT_EQ(escape_confirm(key), 1);
    EXPECT_FALSE(cursor_wanted);
    EXPECT_FALSE(video.cursor_visible());

    // Answered no inside help: the cursor stays hidden for the viewer.
    help_active = true;
    cursor_wanted = true;
    keys.type("n");
    EXPECT_EQ(escape_confirm(key), 0);
    EXPECT_TRUE(cursor_wanted);
    EXPECT_FALSE(video.cursor_visible());
}

// An invalid key is not taken as a no: it rings once and the question waits for the Y.
TEST_F(KeysTest, EscapeQuestionAnswersInvalidKeysAndWaits) {
    menu_level = 2;
    keys.ext(scan::ALT_X).type("Y");
    int16_t key = KC_ESC;
    EXPECT_EQ(escape_confirm(key), 1);
    EXPECT_EQ(video.bells, 1);
}

// Builds a bar with one labelled key, counted from 0, so key 8 is F9. The other eight labels are
// empty, and F10 has none because the bar does not draw it.
FkeyLabels labels_with(int key, const char* upper, const char* lower) {
    FkeyLabels labels{};
    for (int i = 0; i < 9; ++i) labels.upper[i] = labels.lower[i] = "";
    labels.upper[key] = upper;
    labels.lower[key] = lower;
    return labels;
}

// A key's label field is 8 columns wide and starts at 8 * key. The text starts at the middle, 4
// columns in, less half its length rounded up: for "COVER" under F5 that is 32 + 4 - 3 = 33.
TEST_F(KeysTest, LabelsAreCentredUnderTheirKeyNumbers) {
    struct {
        int key;
        const char* text;
        int first_col;
    } cases[] = {
        {8, "ABCDEFGH", 64},  // F9, 8 characters: 64-71
        {0, "HELP", 2},       // half of 4 is 2
        {2, "RD/WRT", 17},    // half of 6 is 3
        {4, "COVER", 33},     // half of 5 rounds up to 3
        {5, "SIM", 42},       // half of 3 rounds up to 2
        {1, "X", 11},         // half of 1 rounds up to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Fills the page with letters first, so a column the bar fails to blank is seen at once.
        fill_page();
        fkey_bar_show(labels_with(c.key, c.text, "lo"));
        const int len = static_cast<int>(std::string(c.text).size());
        std::string row23 = at(23, 0, 75);
        EXPECT_EQ(row23.find_first_not_of(' '), static_cast<std::size_t>(c.first_col));
        EXPECT_EQ(row23.substr(c.first_col, len), c.text);
        EXPECT_EQ(row23.find_last_not_of(' '), static_cast<std::size_t>(c.first_col + len - 1));
        // The same rule for two characters: 4 - 1 = 3 columns into the key's field, so the label
        // ends at 8 * key + 4.
        EXPECT_EQ(at(24, 8 * c.key + 3, 2), "lo");
        // The rest of the bar is blank; EXIT and the columns after it are not the bar's.
        EXPECT_EQ(at(24, 0, 75).find_last_not_of(' '), static_cast<std::size_t>(8 * c.key + 4));
        // Column 75 is the first one outside the bar and must still hold its fill letter, (23 +
        // 75) % 26 = 20, a 'U'.
        EXPECT_EQ(video.at(23, 75).ch, 'A' + (23 + 75) % 26);
    }
}

TEST_F(KeysTest, EmptyLabelsDrawNothing) {
    fkey_bar_show(labels_with(0, "", ""));
    EXPECT_EQ(at(23, 0, 80), std::string(80, ' '));
    EXPECT_EQ(at(24, 0, 80), std::string(80, ' '));
}

// Ten items but nine labels to a row, as F10's EXIT is not part of the labels. The first row of
// labels goes to screen row 23, the second to row 24.
const MenuDef TEST_MENU = {
    "Main menu",
    {"Help", "Not Used", "Read/Write Codeplug Data", "Codeplug Editor", "Front Cover Simulator",
     "Keypad Simulator", "Message Monitor", "STX Bus Editor", "Not Used", "Return To DOS"},
    {{"HELP", "", "RD/WRT", "CDPLG", "COVER", "KPAD", "MESS", "BUS", ""},
     {"", "", "CDPLG", "EDIT", "SIM", "SIM", "MON", "EDIT", ""}},
};

TEST_F(KeysTest, MenuShowDrawsTitleTagsItemsAndLabels) {
    frame_draw();
    // Old text in the work area, which the menu has to clear before it draws.
    text_show_normal(5, 0, "old work area text");
    text_show_normal(20, 70, "old");
    menu_show(TEST_MENU);
    EXPECT_EQ(at(3, 0, 10), "Main menu ");
    for (int i = 0; i < 10; ++i) {
        // Item i is on row 8 + i: six blanks, a tag of six characters such as "F1   -" or "F10
        // -", and two blanks, so the names line up at column 14.
        EXPECT_EQ(at(8 + i, 0, 14), std::string(6, ' ') + MENU_KEY_TAGS[i] + "  ");
        EXPECT_EQ(at(8 + i, 14, static_cast<int>(std::string(TEST_MENU.items[i]).size())),
                  TEST_MENU.items[i]);
    }
    EXPECT_EQ(at(8, 0, 20), "      F1   -  Help  ");
    EXPECT_EQ(at(17, 0, 27), "      F10  -  Return To DOS");
    EXPECT_EQ(at(5, 0, 80), std::string(80, ' '));
    EXPECT_EQ(at(20, 0, 80), std::string(80, ' '));
    EXPECT_EQ(at(23, 0, 80),
              "  HELP           RD/WRT  CDPLG   COVER    KPAD    MESS    BUS              EXIT ");
    EXPECT_EQ(at(24, 0, 80),
              "                 CDPLG    EDIT    SIM     SIM     MON     EDIT                  ");
    EXPECT_EQ(at(22, 3, 2), "F1");  // the frame is left alone
}

// The four bells are F1 without a viewer, then the letter, Enter and Up. The last three are valid
// keys to key_command; it is the menu that refuses them.
TEST_F(KeysTest, MenuChooseServesHelpAndAnswersOtherKeysWithInvalidKey) {
    menu_level = 1;
    keys.fkey(1).type("a").enter().ext(scan::UP).fkey(5);
    EXPECT_EQ(menu_choose(), KC_F5);
    EXPECT_EQ(video.bells, 4);  // no help, and three invalid keys
    keys.ext(scan::SHIFT_F1).fkey(10);
    EXPECT_EQ(menu_choose(), KC_F10);
    keys.esc();
    EXPECT_EQ(menu_choose(), KC_EXIT_REQUEST);

    // Starts at 2 because F1 is served inside the menu and is not returned as a choice.
    for (int n = 2; n <= 10; ++n) {
        keys.fkey(n);
        EXPECT_EQ(menu_choose(), KC_F1 + n - 1);
    }
    help_hook_install(recording_help);
    // This fixture does not reset the record or point it at the screen, so the test does both
    // before F1 can call the viewer.
    help_record = HelpRecord{};
    help_video = &video;
    help_record.answer = KC_ESC;
    keys.fkey(1);
    EXPECT_EQ(menu_choose(), KC_ESC);
    EXPECT_TRUE(keys.empty());
}

// The 7 has a class of its own, so the message here comes from the menu. It has to stay up while
// the menu waits and go when F3 is accepted.
TEST_F(KeysTest, MenuChooseShowsInvalidKeyUntilTheNextAcceptedKey) {
    menu_level = 1;
    keys.type("7");
    EXPECT_THROW(menu_choose(), KeyScriptExhausted);
    EXPECT_EQ(at(2, 42, 11), "Invalid key");
    keys.fkey(3);
    EXPECT_EQ(menu_choose(), KC_F3);
    EXPECT_EQ(at(2, 41, 39), std::string(39, ' '));
}

}  // namespace
}  // namespace hx
