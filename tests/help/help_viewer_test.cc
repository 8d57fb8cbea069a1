/*
 * Drives the help viewer with a key script on a drawn screen and checks both what it shows and
 * what it leaves behind. Each test draws a screen, sets menu_level and help_topic, queues keys
 * with checks between them, and only then calls menu_choose, help_show or key_command, which plays
 * the script. The checks therefore run inside that call, each seeing the screen as the keys before
 * it left it. Most expectations concern the text pages, the message lines, the returned key code
 * and the cells handed back at the end.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include "help_fixture.h"
#include "ui/keys.h"

namespace hx {
namespace {

using HelpViewerTest = HelpTest;

// A main screen as the program draws it, with a menu of its own.
const MenuDef TEST_MAIN_MENU = {
    "Main menu",
    {"Help", "Not Used", "Read/Write Codeplug Data", "Codeplug Editor", "Front Cover Simulator",
     "Keypad Simulator", "Message Monitor", "STX Bus Editor", "Not Used", "Return To DOS"},
    {{"HELP", "", "RD/WRT", "CDPLG", "COVER", "KPAD", "MESS", "BUS", ""},
     {"", "", "CDPLG", "EDIT", "SIM", "SIM", "MON", "EDIT", ""}}};

void main_screen_draw() {
    screen_clear();
    area_show("VANTRELL RADIO SERVICE SOFTWARE", AREA_HEAD1);
    area_show("HX715 Utility Programmer", AREA_HEAD2);
    frame_draw();
    menu_show(TEST_MAIN_MENU);
}

// A function screen with something in every area the viewer covers.
void function_screen_draw() {
    main_screen_draw();
    area_show("Radio Pass : 2a", AREA_HEAD3);
    area_show("Some Screen", AREA_SCREEN_TITLE);
    area_show("A prompt of the screen", AREA_PROMPT1);
    area_show("Radio successfully read", AREA_STATUS);
    text_show_normal(12, 30, "work area text");
}

// Every cell but those of the message lines (rows 2 and 3, columns 41-79),
// which every accepted key clears.
bool same_outside_message_lines(const std::vector<Cell>& a, const std::vector<Cell>& b) {
    // Cells are indexed as r * 80 + c, so both vectors must hold full screens of 80 columns. The
    // first difference is reported and ends the comparison, so a wholly different screen gives one
    // failure instead of thousands.
    for (int r = 0; r < VideoPage::ROWS; ++r)
        for (int c = 0; c < VideoPage::COLS; ++c)
            if (!((r == 2 || r == 3) && c >= 41) && !(a[r * 80 + c] == b[r * 80 + c])) {
                ADD_FAILURE() << "cell (" << r << ", " << c << ") differs";
                return false;
            }
    return true;
}

// Joins the characters row after row without separators. Comparing two such strings looks only at
// ch, a looser test than comparing the cells themselves.
std::string text_of(const std::vector<Cell>& cells) {
    std::string text;
    for (const Cell& c : cells) text += static_cast<char>(c.ch);
    return text;
}

// Fills text with blanks to a full row, so that comparing it with row() also proves nothing is
// left behind the text. The text must have at most 80 characters, because 80 - size() is unsigned
// and would wrap to a huge count.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Binary mode keeps a CR on every platform, and it is then removed here, so CRLF and LF files give
// the same result. A file that cannot be opened gives an empty string.
std::string first_line_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TEST_F(HelpViewerTest, MainMenuHelpOpensTextsAndGivesTheScreenBackCellForCell) {
    // The program's own texts, found beside it since no help path is set.
    const char* source = std::getenv("HX_SOURCE_DIR");
    // Must come before the path is built: constructing a std::string from a null pointer is
    // undefined.
    ASSERT_NE(source, nullptr);
    help_dir_default_set(viewer.files, (std::string(source) + "/help").c_str());
    const std::string text_013 = first_line_of(std::string(source) + "/help/K7QUT013.HLP");

    main_screen_draw();
    menu_level = 1;
    help_topic = 1;
    const std::vector<Cell> before = cells();
    const auto cursor_before = cursor();
    // Declared ahead of the lambdas because they capture it by reference. It stays empty until the
    // first check in the script fills it, so that check has to run before any that compares with
    // it.
    std::vector<Cell> help_menu;

    auto help_menu_shown = [&] {
        EXPECT_EQ(at(3, 0, 18), "Help for Main Menu");
        EXPECT_EQ(at(0, 42, 21), "Press function key to");
        EXPECT_EQ(at(1, 42, 25), "select required Help text");
        EXPECT_EQ(at(8, 6, 16), "F1   -  Not Used");
        EXPECT_EQ(at(10, 14, 24), "Read/Write Codeplug Data");
        EXPECT_EQ(at(17, 14, 30), "Exit Help, Return to Main Menu");
        EXPECT_EQ(at(23, 17, 6), "RD/WRT");
        EXPECT_EQ(at(24, 58, 4), "EDIT");
        EXPECT_TRUE(help_active);
    };
    auto invalid_key_and_menu_untouched = [&] {
        EXPECT_EQ(at(2, 42, 11), "Invalid key");
        EXPECT_TRUE(same_outside_message_lines(cells(), help_menu));
    };

    // The path is main menu, help menu, text, help menu, main menu. F1 opens the help only from
    // the main menu; inside the help menu the same key is invalid, as are F2 and F9. F3 under
    // topic 1 opens text 013.
    keys.fkey(1)
        .check([&] {
            help_menu_shown();
            help_menu = cells();
        })
        .fkey(1).check(invalid_key_and_menu_untouched)
        .fkey(2).check(invalid_key_and_menu_untouched)
        .fkey(9).check(invalid_key_and_menu_untouched)
        .fkey(3)
        .check([&] {
            EXPECT_EQ(at(3, 0, 9), "Help Text");
            EXPECT_EQ(at(3, 26, 13), "Page  1 of 5 ");
            EXPECT_EQ(row(5), padded(text_013));
            EXPECT_EQ(at(0, 42, 36), "Use PgUp & PgDn to page through text");
            // The labels of the help menu must be gone while a text is shown: columns 0 to 74 are
            // blank and only EXIT, from column 75, remains.
            EXPECT_EQ(at(23, 0, 75), std::string(75, ' '));
            EXPECT_EQ(at(23, 75, 4), "EXIT");
        })
        .fkey(10)
        .check([&] {
            help_menu_shown();
            EXPECT_EQ(text_of(cells()), text_of(help_menu));  // redrawn as it was
        })
        .fkey(10)
        .check([&] {
            EXPECT_TRUE(cells() == before);
            EXPECT_EQ(cursor(), cursor_before);
            EXPECT_FALSE(help_active);
        })
        .fkey(10);
    // Three F10 keys are queued: the first closes the text, the second closes the help menu, and
    // the third reaches the main menu and becomes the result.
    EXPECT_EQ(menu_choose(), KC_F10);
    EXPECT_TRUE(keys.empty());
}

TEST_F(HelpViewerTest, PgUpAndPgDnWrapAroundTheText) {
    write_file("K7QUT500.HLP", numbered_lines(33));
    use_dir_as_help_path();
    function_screen_draw();
    menu_level = 2;
    help_topic = 500;

    auto page_shown = [&](int page) {
        return [this, page] {
            EXPECT_EQ(at(3, 26, 13), "Page  " + std::to_string(page) + " of 3 ");
            const int first = (page - 1) * 16 + 1;
            for (int i = 0; i < 16; ++i) {
                const int n = first + i;
                EXPECT_EQ(row(5 + i), padded(n <= 33 ? "line " + std::to_string(n) : ""))
                    << "page " << page << " row " << 5 + i;
            }
        };
    };
    keys.check(page_shown(1))
        .ext(scan::PGUP).check(page_shown(3))
        .ext(scan::PGDN).check(page_shown(1))
        .ext(scan::PGDN).check(page_shown(2))
        .ext(scan::PGDN).check(page_shown(3))
        .ext(scan::PGDN).check(page_shown(1))
        .ext(scan::PGUP).check(page_shown(3))
        .ext(scan::PGUP).check(page_shown(2))
        .fkey(10);
    EXPECT_EQ(help_show(viewer), KC_F10);
    EXPECT_TRUE(keys.empty());
}

TEST_F(HelpViewerTest, PagesFollowTheCompleteLinesOfTheFile) {
    struct Case {
        const char* what;
        std::string content;
        int pages;
        const char* last_page_first, *last_page_last;  // rows 5 and the last row used
        int last_page_rows;
    } cases[] = {
        {"16 lines", numbered_lines(16), 1, "line 1", "line 16", 16},
        {"17 lines", numbered_lines(17), 2, "line 17", "line 17", 1},
        {"32 lines", numbered_lines(32), 2, "line 17", "line 32", 16},
        {"17 LF lines", numbered_lines(17, "\n"), 2, "line 17", "line 17", 1},
        {"16 lines and one without line end", numbered_lines(16) + "line 17", 1, "line 1",
         "line 16", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("K7QUT600.HLP", c.content);
        use_dir_as_help_path();
        function_screen_draw();
        menu_level = 2;
        help_topic = 600;
        const std::vector<Cell> before = cells();
        const std::string indicator = "Page  1 of " + std::to_string(c.pages) + " ";
        keys.check([&] {
            EXPECT_EQ(at(3, 26, 13), indicator);
            EXPECT_EQ(at(0, 42, 36), c.pages > 1 ? "Use PgUp & PgDn to page through text"
                                                 : std::string(36, ' '));
        });
        // One PgUp from page 1 wraps to the last page, whatever the page count. With a single page
        // the key is refused, and the same row checks still hold because page 1 is also the last.
        keys.ext(scan::PGUP).check([&] {
            if (c.pages == 1) {
                EXPECT_EQ(at(2, 42, 11), "Invalid key");
            }
            EXPECT_EQ(row(5), padded(c.last_page_first));
            EXPECT_EQ(row(4 + c.last_page_rows), padded(c.last_page_last));
            if (c.last_page_rows < 16) {
                EXPECT_EQ(row(5 + c.last_page_rows), padded(""));
            }
        });
        keys.fkey(10);
        EXPECT_EQ(help_show(viewer), KC_F10);
        EXPECT_TRUE(keys.empty());
        EXPECT_TRUE(cells() == before);
    }
}

// The 20 characters beyond column 79 are dropped and do not run on into row 6, which shows the
// next line of the file.
TEST_F(HelpViewerTest, LongLinesAreCutAtTheEndOfTheRow) {
    write_file("K7QUT400.HLP", std::string(100, 'x') + "\r\nnext\r\n");
    use_dir_as_help_path();
    function_screen_draw();
    menu_level = 2;
    help_topic = 400;
    keys.check([&] {
            EXPECT_EQ(row(5), std::string(80, 'x'));
            EXPECT_EQ(row(6), padded("next"));
        })
        .fkey(10);
    EXPECT_EQ(help_show(viewer), KC_F10);
}

TEST_F(HelpViewerTest, OnlyF10PagingAndEscAreKeysOfAText) {
    // Three lines fill only one page, which is why PgDn is expected to be refused here along with
    // the ordinary keys.
    write_file("K7QUT700.HLP", numbered_lines(3));
    use_dir_as_help_path();
    function_screen_draw();
    menu_level = 2;
    help_topic = 700;
    auto invalid_and_unchanged = [&] {
        EXPECT_EQ(at(2, 42, 11), "Invalid key");
        EXPECT_EQ(row(5), padded("line 1"));
    };
    keys.fkey(1).check(invalid_and_unchanged)
        .key('a').check(invalid_and_unchanged)
        .key(0x0D).check(invalid_and_unchanged)
        .ext(scan::PGDN).check(invalid_and_unchanged)
        .fkey(10);
    EXPECT_EQ(help_show(viewer), KC_F10);
    EXPECT_TRUE(keys.empty());
}

TEST_F(HelpViewerTest, NoHelpLeavesTheScreenAsItWasWithTheMessageInView) {
    write_file("K7QUT250.HLP", "");
    write_file("K7QUT230.HLP", "only a part of a line");
    use_dir_as_help_path();
    // The test writes no file for 0, 801, -5 and 720. Text 250 is empty and 230 has no complete
    // line, and both must count as no help. The result is KC_F10 even so, the same as after a text
    // closed by the user.
    for (int16_t topic : {0, 801, -5, 720, 250, 230}) {
        SCOPED_TRACE(topic);
        function_screen_draw();
        menu_level = 2;
        help_topic = topic;
        const std::vector<Cell> before = cells();
        // The bell count runs on over the topics, so each round compares with its own starting
        // value.
        const int bells = video.bells;
        EXPECT_EQ(help_show(viewer), KC_F10);  // no key read: the script is empty
        EXPECT_EQ(at(2, 42, 31), "No help available at this point");
        EXPECT_EQ(video.bells, bells + 1);
        EXPECT_TRUE(same_outside_message_lines(cells(), before));
        EXPECT_FALSE(help_active);
    }
}

// Under topic 2, F3 finds no text and F2 opens 022. A missing text must not end the help: the menu
// stays up, changed only in the message lines, and still takes keys.
TEST_F(HelpViewerTest, CodeplugMenuHelpKeepsTheMenuWhenATextIsMissing) {
    write_file("K7QUT022.HLP", numbered_lines(2, "\n"));
    use_dir_as_help_path();
    function_screen_draw();
    menu_level = 2;
    help_topic = 2;
    const std::vector<Cell> before = cells();
    std::vector<Cell> help_menu;
    keys.check([&] {
            EXPECT_EQ(at(3, 0, 32), "Help for Codeplug Functions Menu");
            EXPECT_EQ(at(9, 14, 30), "Read Codeplug Data from Radio.");
            EXPECT_EQ(at(23, 10, 4), "READ");
            EXPECT_EQ(at(24, 9, 5), "RADIO");
            help_menu = cells();
        })
        .fkey(3)  // its text is missing
        .check([&] {
            EXPECT_EQ(at(2, 42, 31), "No help available at this point");
            EXPECT_TRUE(same_outside_message_lines(cells(), help_menu));
        })
        .fkey(7).check([&] { EXPECT_EQ(at(2, 42, 11), "Invalid key"); })
        .fkey(2)
        .check([&] {
            EXPECT_EQ(at(3, 26, 13), "Page  1 of 1 ");
            EXPECT_EQ(row(5), padded("line 1"));
            EXPECT_EQ(row(6), padded("line 2"));
        })
        .fkey(10).check([&] { EXPECT_EQ(at(3, 0, 32), "Help for Codeplug Functions Menu"); })
        .fkey(10);
    EXPECT_EQ(help_show(viewer), KC_F10);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(cells() == before);
}

TEST_F(HelpViewerTest, EscInATextAsksAndOnlyYLeavesForTheMainMenu) {
    // Twenty lines make two pages, so the paging hint is shown and its return after the answer n
    // can be checked. A text of one page would leave that area blank.
    write_file("K7QUT800.HLP", numbered_lines(20));
    use_dir_as_help_path();
    function_screen_draw();
    menu_level = 2;
    help_topic = 800;
    keys.fkey(1)
        .esc()
        .check([&] {
            EXPECT_EQ(at(0, 42, 20), " Return to main menu");
            EXPECT_EQ(at(1, 42, 19), " Are You Sure (Y/N)");
        })
        .key('n')
        .check([&] {
            EXPECT_EQ(at(0, 42, 36), "Use PgUp & PgDn to page through text");
            EXPECT_EQ(at(1, 42, 19), std::string(19, ' '));
            EXPECT_EQ(row(5), padded("line 1"));
        })
        .esc()
        .key('y');
    uint8_t ch = 0;
    // F1 goes in through key_command here, which opens the help itself and hands back KC_ESC once
    // the question is answered with y.
    EXPECT_EQ(key_command(ch), KC_ESC);
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(help_active);
    EXPECT_EQ(row(5), padded("line 1"));  // not given back: the caller ends
    // The text stays on the screen, but the question must be gone and the paging hint not put
    // back.
    EXPECT_EQ(at(0, 42, 36), std::string(36, ' '));
}

// Asks the same question from the help menu. Any key tried here other than Y counts as no: x
// brings the menu's prompt back, and the capital Y is accepted just as the small one is in a text.
TEST_F(HelpViewerTest, EscConfirmedInTheMainMenuHelpLeavesForTheMainMenu) {
    main_screen_draw();
    menu_level = 1;
    help_topic = 1;
    keys.fkey(1)
        .esc()
        .check([&] { EXPECT_EQ(at(0, 42, 20), " Return to main menu"); })
        .key('x')
        .check([&] { EXPECT_EQ(at(0, 42, 21), "Press function key to"); })
        .esc()
        .key('Y');
    EXPECT_EQ(menu_choose(), KC_ESC);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace hx
