/*
 * Checks the text screen toolkit by drawing through its calls and reading characters, attributes,
 * cursor and bell count back from the fixture's headless page. The fixture has already run
 * screen_init when a test body starts, so tests begin with normal text in 0x02 and inverse in
 * 0x20. Colour scheme and display type are state shared by the toolkit calls and are set before
 * screen_init, which is why some tests run it again. Tests about what a call must leave alone
 * first lay down fill_page, whose character and attribute depend on the position, so a stray write
 * or a wrong shift shows up.
 */
#include <gtest/gtest.h>

#include "ui/screen.h"
#include "ui_fixture.h"

namespace hx {
namespace {

using ScreenTest = UiTest;

// One display setup and the attribute bytes expected from it. In the table each inverse value is
// the normal one with its two hex digits swapped, such as 0x03 and 0x30.
struct AttrCase {
    bool mono;
    int16_t scheme;
    uint8_t normal, inverse;
};

// A monochrome display gives 0x07 and 0x70 whatever the scheme. On colour, schemes 1 and 2 have
// their own pair, and numbers without one (3, -1, 999) fall back to the pair of scheme 0. Bright
// is 0x0B in every case.
TEST_F(ScreenTest, StyleAttributesFollowDisplayTypeAndScheme) {
    const AttrCase cases[] = {
        {true, 0, 0x07, 0x70},  {true, 1, 0x07, 0x70},  {true, 2, 0x07, 0x70},
        {false, 0, 0x02, 0x20}, {false, 1, 0x03, 0x30}, {false, 2, 0x07, 0x70},
        {false, 3, 0x02, 0x20}, {false, -1, 0x02, 0x20}, {false, 999, 0x02, 0x20},
    };
    for (const AttrCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mono " << c.mono << " scheme " << c.scheme);
        // The fixture or the previous case has already initialised the screen, so each case starts
        // from reset state, and the settings go in before screen_init reads them.
        screen_state_reset();
        video.set_monochrome(c.mono);
        colour_scheme_set(c.scheme);
        screen_init();
        EXPECT_EQ(style_attr(STYLE_NORMAL), c.normal);
        EXPECT_EQ(style_attr(STYLE_INVERSE), c.inverse);
        EXPECT_EQ(style_attr(STYLE_BRIGHT), 0x0B);
        // What is written carries the attribute, and clearing never colours.
        text_show(10, 0, "N", STYLE_NORMAL);
        text_show(10, 1, "I", STYLE_INVERSE);
        text_show(10, 2, "B", STYLE_BRIGHT);
        EXPECT_EQ(attr(10, 0), c.normal);
        EXPECT_EQ(attr(10, 1), c.inverse);
        EXPECT_EQ(attr(10, 2), 0x0B);
        area_clear(AREA_WORK);
        // This cell held an inverse I, so a clear that kept the old attribute or used the current
        // style would fail here.
        EXPECT_EQ(video.at(10, 1), (Cell{0x07, ' '}));
    }
}

TEST_F(ScreenTest, SchemeIsAppliedOnlyByTheNextInit) {
    colour_scheme_set(1);
    // Still the scheme 0 value: the fixture's screen_init ran before scheme 1 was chosen.
    EXPECT_EQ(style_attr(STYLE_NORMAL), 0x02);
    screen_init();
    EXPECT_EQ(style_attr(STYLE_NORMAL), 0x03);
}

// Where the first character shown in an area must land, and whether it is inverse and rings the
// bell.
struct AreaCase {
    int16_t area;
    int row, col;
    bool inverse;
    bool bell;
};

TEST_F(ScreenTest, AreaShowPlacesTextInItsRowColumnStyleAndBell) {
    const AreaCase cases[] = {
        {AREA_HEAD1, 0, 0, false, false},          {AREA_HEAD2, 1, 0, false, false},
        {AREA_HEAD_LOW, 2, 0, false, false},       {AREA_HEAD3, 2, 0, false, false},
        {AREA_SCREEN_TITLE, 3, 0, false, false},   {AREA_RIGHT, 0, 42, false, false},
        {AREA_PROMPT, 0, 42, false, false},        {AREA_PROMPT1, 0, 42, false, false},
        {AREA_PROMPT2, 1, 42, false, false},       {AREA_MESSAGES, 2, 42, true, true},
        {AREA_ERROR, 2, 42, true, true},           {AREA_ERROR2, 3, 42, true, false},
        {AREA_STATUS, 2, 42, false, false},        {AREA_STATUS2, 3, 42, false, false},
        {AREA_WORK, 5, 0, false, false},           {AREA_FKEYS, 23, 0, false, false},
        {AREA_WORK_MID, 8, 0, false, false},       {AREA_WORK_LOW, 6, 0, false, false},
        {AREA_MESSAGES_PLAIN, 2, 42, false, false},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.area);
        screen_clear();
        // Must follow screen_clear, which homes the cursor. The odd position lets the check below
        // prove that area_show puts the cursor back.
        cursor_move(12, 34);
        // The counter keeps running across the cases, so only the difference belongs to this one.
        int bells = video.bells;
        area_show("Text", c.area);
        // Five characters are read for a text of four, so that the blank after it is checked too.
        EXPECT_EQ(at(c.row, c.col, 5), "Text ");
        uint8_t want = c.inverse ? 0x20 : 0x02;  // scheme 0 on a colour display
        EXPECT_EQ(attr(c.row, c.col), want);
        EXPECT_EQ(attr(c.row, c.col + 3), want);
        // The style covers the text alone; the rest of the area keeps the clearing attribute.
        EXPECT_EQ(attr(c.row, c.col + 4), 0x07);
        // Areas in the right half begin at column 41, but their text starts one column further in.
        if (c.col == 42) {
            EXPECT_EQ(video.at(c.row, 41), (Cell{0x07, ' '}));
        }
        EXPECT_EQ(video.bells - bells, c.bell ? 1 : 0);
        EXPECT_EQ(cursor(), std::make_pair(12, 34));
        // The bell is a sound, never a character in the picture.
        EXPECT_EQ(video.text().find('\x07'), std::string::npos);
    }
}

TEST_F(ScreenTest, AreaShowClearsTheWholeAreaFirst) {
    fill_page();
    area_show("New", AREA_MESSAGES);
    // The area is 39 columns wide, 41 to 79: one blank, three letters and 35 blanks.
    EXPECT_EQ(at(2, 41, 39), " New" + std::string(35, ' '));
    EXPECT_EQ(at(3, 41, 39), std::string(39, ' '));
    EXPECT_TRUE(span_has_attr(3, 41, 79, 0x07));
    // The divider column and the left half are not part of the area.
    EXPECT_EQ(video.at(2, 40).ch, 'A' + (2 + 40) % 26);
    EXPECT_EQ(video.at(3, 39).ch, 'A' + (3 + 39) % 26);
}

TEST_F(ScreenTest, OverlappingAreasClearTogether) {
    area_show("Error", AREA_ERROR);
    area_show("Second", AREA_STATUS2);
    area_show("Title", AREA_SCREEN_TITLE);
    // AREA_MESSAGES spans rows 2 and 3 of the right half, so it wipes both the error and the
    // second status line. The title shares row 3 but sits in the left half and stays.
    area_clear(AREA_MESSAGES);
    EXPECT_EQ(at(2, 41, 39), std::string(39, ' '));
    EXPECT_EQ(at(3, 41, 39), std::string(39, ' '));
    EXPECT_EQ(at(3, 0, 5), "Title");

    area_show("Question", AREA_PROMPT1);
    area_show("Are you", AREA_PROMPT2);
    area_show("Status", AREA_STATUS);
    // AREA_PROMPT covers rows 0 and 1 although its own text goes on row 0 only. The status on row
    // 2 lies just below it.
    area_clear(AREA_PROMPT);
    EXPECT_EQ(at(0, 41, 39), std::string(39, ' '));
    EXPECT_EQ(at(1, 41, 39), std::string(39, ' '));
    EXPECT_EQ(at(2, 42, 6), "Status");
}

TEST_F(ScreenTest, AreaNumbersOutsideTheTableDoNothing) {
    fill_page();
    cursor_move(7, 7);
    const std::string before = video.text();
    for (int16_t area : {0, 20, -1, 300}) {
        area_clear(area);
        area_show("X", area);
        area_scroll_up(area, 1);
        area_scroll_down(area, 1);
        EXPECT_EQ(screen_area(area), nullptr);
    }
    EXPECT_EQ(video.text(), before);
    // 0x10 is what fill_page gives row 0, so the colour was left alone as well as the text.
    EXPECT_EQ(video.at(0, 0).attr, 0x10);
    EXPECT_EQ(video.bells, 0);
    EXPECT_EQ(cursor(), std::make_pair(7, 7));
}

TEST_F(ScreenTest, AreaScrollMovesOnlyItsRectangle) {
    fill_page();
    area_scroll_up(AREA_WORK_MID, 2);
    // The area is rows 8 to 19. Scrolled up by 2, row 8 shows what row 10 held: attribute 0x1A and
    // the letter K. Attributes travel with their characters.
    EXPECT_EQ(video.at(8, 0), (Cell{0x10 + 10, static_cast<uint8_t>('A' + 10)}));
    EXPECT_EQ(at(18, 0, 80), std::string(80, ' '));
    EXPECT_EQ(at(19, 0, 80), std::string(80, ' '));
    EXPECT_TRUE(span_has_attr(19, 0, 79, 0x07));
    // Rows 7 and 20 border the area and must keep their own letters, H and U.
    EXPECT_EQ(video.at(7, 0).ch, 'A' + 7);
    EXPECT_EQ(video.at(20, 0).ch, 'A' + 20);

    // The first scroll disturbed the pattern, so it is laid down again before the other direction
    // is tried.
    fill_page();
    area_scroll_down(AREA_WORK_MID, 1);
    EXPECT_EQ(at(8, 0, 80), std::string(80, ' '));
    // Row 9 now holds the old row 8: (8 + 5) % 26 is 13, the letter N.
    EXPECT_EQ(video.at(9, 5).ch, 'A' + (8 + 5) % 26);
    EXPECT_EQ(video.at(20, 0).ch, 'A' + 20);
}

TEST_F(ScreenTest, CursorIsShownAfterOutputOnlyWhenAFieldWantsItOutsideHelp) {
    // All four combinations of the two flags; the cursor shows only for wanted without help. Both
    // a plain text call and an area call have to apply the rule.
    struct {
        bool wanted, help, visible;
    } cases[] = {
        {false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
    for (const auto& c : cases) {
        cursor_wanted = c.wanted;
        help_active = c.help;
        text_show_normal(6, 0, "x");
        EXPECT_EQ(video.cursor_visible(), c.visible);
        area_show("y", AREA_STATUS);
        EXPECT_EQ(video.cursor_visible(), c.visible);
    }
}

TEST_F(ScreenTest, CursorShapesAndHideModes) {
    uint8_t s = 0, e = 0;
    cursor_show();
    video.get_cursor_type(s, e);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(e, 7);
    cursor_hide();
    video.get_cursor_type(s, e);
    EXPECT_EQ(s, 0x20);
    EXPECT_EQ(e, 0x00);
    EXPECT_FALSE(video.cursor_visible());

    // The second hide mode uses 0x1F instead of 0x20, and the page must count either as hidden.
    cursor_hide_mode_set(true);
    cursor_hide();
    video.get_cursor_type(s, e);
    EXPECT_EQ(s, 0x1F);
    EXPECT_FALSE(video.cursor_visible());

    video.set_monochrome(true);
    // Run again after the display type changes; the monochrome shape is 10 and 12 instead of 5 and
    // 7.
    screen_init();
    cursor_show();
    video.get_cursor_type(s, e);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(e, 12);
}

TEST_F(ScreenTest, InitHidesTheCursorAndShutdownGivesBackTheShapeFoundAtStart) {
    // The fixture's screen_init has already run, so the state is reset and the shape 3, 9 set
    // before the next init, which makes that the shape found at start.
    screen_state_reset();
    video.set_cursor_type(3, 9);
    // Set to true so that finding it false afterwards shows that screen_init cleared it.
    cursor_wanted = true;
    screen_init();
    EXPECT_FALSE(cursor_wanted);
    EXPECT_FALSE(video.cursor_visible());
    fill_page();
    cursor_move(10, 10);
    screen_shutdown();
    uint8_t s = 0, e = 0;
    video.get_cursor_type(s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 9);
    for (int r = 0; r < 25; ++r) EXPECT_TRUE(span_has_attr(r, 0, 79, 0x07));
    EXPECT_EQ(at(24, 0, 80), std::string(80, ' '));
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

TEST_F(ScreenTest, ScreenClearBlanksEverythingAndHomesTheCursor) {
    fill_page();
    cursor_move(9, 9);
    screen_clear();
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(at(r, 0, 80), std::string(80, ' '));
        // Blanks carry 0x07, not the 0x02 of the normal style.
        EXPECT_TRUE(span_has_attr(r, 0, 79, 0x07));
    }
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

TEST_F(ScreenTest, ColumnsComeFromTheVideoMode) {
    EXPECT_EQ(screen_columns(), 80);
    // Unlike the colour scheme, a new width is seen at once, without another screen_init.
    video.set_columns(40);
    EXPECT_EQ(screen_columns(), 40);
}

TEST_F(ScreenTest, TextWriteLeavesTheCursorAtItsStart) {
    // An empty text still moves the cursor but writes no cell.
    text_write(6, 10, "", STYLE_NORMAL);
    EXPECT_EQ(cursor(), std::make_pair(6, 10));
    EXPECT_EQ(at(6, 0, 80), std::string(80, ' '));
    text_write(7, 3, "abc", STYLE_INVERSE);
    EXPECT_EQ(at(7, 3, 3), "abc");
    EXPECT_EQ(cursor(), std::make_pair(7, 3));
    // A text running past the row is cut at the edge of the page.
    text_write(8, 78, "wxyz", STYLE_NORMAL);
    // Columns 78 and 79 take w and x; y and z are dropped, not wrapped on to row 9.
    EXPECT_EQ(at(8, 78, 2), "wx");
    EXPECT_EQ(at(9, 0, 2), "  ");
}

TEST_F(ScreenTest, SpansChangeTheAttributeAndKeepTheCharacters) {
    text_write(6, 0, "abcdef", STYLE_NORMAL);
    // Both end columns are included: 1 to 4 change, while 0 and 5 keep the normal attribute.
    span_inverse(6, 1, 4);
    EXPECT_EQ(at(6, 0, 6), "abcdef");
    EXPECT_EQ(attr(6, 0), 0x02);
    EXPECT_TRUE(span_has_attr(6, 1, 4, 0x20));
    EXPECT_EQ(attr(6, 5), 0x02);
    span_normal(6, 0, 5);
    EXPECT_TRUE(span_has_attr(6, 0, 5, 0x02));
    EXPECT_EQ(at(6, 0, 6), "abcdef");
}

TEST_F(ScreenTest, PromptAreaRestoreGivesBackCellsAndCursor) {
    fill_page();
    cursor_move(15, 22);
    prompt_area_save();
    const std::string row0 = at(0, 41, 39), row1 = at(1, 41, 39);
    area_show(" Return to main menu", AREA_PROMPT1);
    area_show(" Are You Sure (Y/N)", AREA_PROMPT2);
    cursor_move(3, 3);
    prompt_area_restore();
    EXPECT_EQ(at(0, 41, 39), row0);
    EXPECT_EQ(at(1, 41, 39), row1);
    // 0x10 and 0x11 are the fill pattern's attributes for rows 0 and 1, so colours come back along
    // with the text.
    EXPECT_TRUE(span_has_attr(0, 41, 79, 0x10));
    EXPECT_TRUE(span_has_attr(1, 41, 79, 0x11));
    EXPECT_EQ(cursor(), std::make_pair(15, 22));

    // One slot: a second save replaces the first.
    area_show("Later", AREA_PROMPT1);
    cursor_move(4, 4);
    prompt_area_save();
    // Wipes the text so that Later can only come from the slot. A slot still holding the first
    // save would bring back the fill pattern and the cursor at 15, 22.
    area_clear(AREA_PROMPT);
    prompt_area_restore();
    EXPECT_EQ(at(0, 42, 5), "Later");
    EXPECT_EQ(cursor(), std::make_pair(4, 4));
}

TEST_F(ScreenTest, PromptAreaRestoreWithoutASaveLeavesThePromptAlone) {
    area_show("Shown", AREA_PROMPT1);
    cursor_move(9, 1);
    // With nothing saved, neither the cells nor the cursor may change.
    prompt_area_restore();
    EXPECT_EQ(at(0, 42, 5), "Shown");
    EXPECT_EQ(cursor(), std::make_pair(9, 1));
}

namespace {
// The five areas screen_save takes, as (row, first col, last col) spans.
struct Span {
    // Both columns are inclusive.
    int row, first, last;
};
// Written out by hand as an independent statement of what screen_save may touch. The divider in
// column 40, the left half of rows 0 and 1, rows 4, 21 and 22, and columns 75 to 79 of rows 23 and
// 24 stay outside.
bool in_saved_areas(int row, int col) {
    const Span spans[] = {{2, 0, 39}, {3, 0, 39}, {0, 41, 79}, {1, 41, 79}, {2, 41, 79},
                          {3, 41, 79}, {23, 0, 74}, {24, 0, 74}};
    // The work area takes these 16 rows at full width.
    if (row >= 5 && row <= 20) return true;
    for (const Span& s : spans)
        if (s.row == row && col >= s.first && col <= s.last) return true;
    return false;
}
}  // namespace

TEST_F(ScreenTest, ScreenSaveBlanksTheFiveAreasAndRestoreGivesThemBackExactly) {
    fill_page();
    // No cell of the fill pattern has attribute 0x4E, and this one lies outside the saved areas.
    // The blanks expected below carry it, so screen_save blanks in the top left cell's attribute,
    // where area_clear uses 0x07.
    video.at(0, 0) = Cell{0x4E, '#'};
    cursor_move(11, 33);
    const auto before = video;  // a copy of the whole page
    ScreenSaveBuffer buffer;
    screen_save(buffer);

    // An assert, because the fixed indices below reach 1665 and must not run past the buffer.
    ASSERT_EQ(buffer.cells.size(), static_cast<std::size_t>(SCREEN_SAVE_CELLS));
    EXPECT_EQ(buffer.cursor_row, 11);
    EXPECT_EQ(buffer.cursor_col, 33);
    // Buffer order: area 3, 7, 10, 15, 16, each row by row.
    EXPECT_EQ(buffer.cells[0], before.at(2, 0));
    // The offsets add up the areas before: 2 rows of 40 make 80, 2 of 39 make 78 twice, and 16 of
    // 80 make 1280. The last area, 2 rows of 75, starts at 1516 and ends at 1665.
    EXPECT_EQ(buffer.cells[80], before.at(0, 41));
    EXPECT_EQ(buffer.cells[80 + 78], before.at(2, 41));
    EXPECT_EQ(buffer.cells[80 + 78 + 78], before.at(5, 0));
    EXPECT_EQ(buffer.cells[80 + 78 + 78 + 1280], before.at(23, 0));
    EXPECT_EQ(buffer.cells[1665], before.at(24, 74));

    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            if (in_saved_areas(r, c))
                EXPECT_EQ(video.at(r, c), (Cell{0x4E, ' '}));
            else
                EXPECT_EQ(video.at(r, c), before.at(r, c));
        }

    // The help pop-up draws over it all and moves the cursor, then gives it back.
    area_show("Help Text", AREA_SCREEN_TITLE);
    area_show("Use PgUp & PgDn to page through text", AREA_PROMPT1);
    text_show_normal(10, 0, "help line");
    area_clear(AREA_FKEYS);
    cursor_move(1, 1);
    screen_restore(buffer);
    // The whole page is compared although only the saved areas are written back, so the drawing
    // above must also have stayed inside them.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(video.at(r, c), before.at(r, c)) << r << "," << c;
    EXPECT_EQ(cursor(), std::make_pair(11, 33));
}

TEST_F(ScreenTest, ScreenRestoreOfAShortBufferWritesOnlyWhatItHolds) {
    fill_page();
    ScreenSaveBuffer buffer;
    buffer.cursor_row = 6;
    buffer.cursor_col = 7;
    buffer.cells.assign(3, Cell{0x70, 'z'});
    screen_restore(buffer);
    // The three cells fill columns 0 to 2 of row 2, the start of the first saved area. Column 3
    // keeps its pattern letter F, and the cursor is set even though the cells ran out.
    EXPECT_EQ(at(2, 0, 4), std::string("zzz") + static_cast<char>('A' + 5));
    EXPECT_EQ(cursor(), std::make_pair(6, 7));
}

TEST_F(ScreenTest, FrameDrawsLinesJunctionKeyNumbersAndExit) {
    frame_draw();
    for (int c = 0; c < 80; ++c) {
        // In the PC character set 0xC4 is a horizontal line and 0xC1 the same with a stem upwards,
        // where the divider of rows 0 to 3 meets it.
        EXPECT_EQ(video.at(4, c).ch, c == 40 ? 0xC1 : 0xC4) << c;
        EXPECT_EQ(video.at(21, c).ch, 0xC4) << c;
    }
    for (int r = 0; r <= 3; ++r) EXPECT_EQ(video.at(r, 40).ch, 0xB3);
    EXPECT_EQ(video.at(5, 40).ch, ' ');
    // The labels stand eight columns apart, F1 at column 3 and F10 at column 75.
    EXPECT_EQ(at(22, 0, 80),
              "   F1      F2      F3      F4      F5      F6      F7      F8      F9      F10  ");
    // EXIT begins below F10, just right of columns 0 to 74 that screen_save takes, so it stays in
    // view while those are blanked.
    EXPECT_EQ(at(23, 75, 4), "EXIT");
    EXPECT_TRUE(span_has_attr(22, 0, 77, 0x02));
    EXPECT_TRUE(span_has_attr(4, 0, 79, 0x02));
}

}  // namespace
}  // namespace hx
