/*
 * Checks VideoPage, a page of 25 rows by 80 columns of attribute and character cells with a
 * cursor, by drawing on it and reading the cells back. Scroll windows are given as top, left,
 * bottom and right, all inclusive, followed by the line count and the attribute for opened lines.
 * The scroll tests start from lettered_page, where a row's letter tells where its contents came
 * from.
 */
#include "platform/video_page.h"

#include <gtest/gtest.h>

namespace hx {
namespace {

// A page whose every row holds its own letter, in attribute 0x02.
VideoPage lettered_page() {
    VideoPage page;
    for (int row = 0; row < VideoPage::ROWS; ++row) {
        // write_cells leaves the cursor where it is, so each row needs its own set_cursor. Row 0
        // gets A, row 5 F and row 24 Y.
        page.set_cursor(row, 0);
        page.write_cells(VideoPage::COLS, Cell{0x02, static_cast<uint8_t>('A' + row)});
    }
    return page;
}

TEST(VideoPage, WriteCellsWrapsOntoNextRowsAndStopsAtPageEnd) {
    VideoPage page;
    page.set_cursor(3, 78);
    // Four cells from column 78 fill columns 78 and 79 of row 3, then columns 0 and 1 of row 4.
    page.write_cells(4, Cell{0x70, 'x'});
    EXPECT_EQ(page.at(3, 77), Cell{});
    EXPECT_EQ(page.at(3, 78), (Cell{0x70, 'x'}));
    EXPECT_EQ(page.at(3, 79), (Cell{0x70, 'x'}));
    EXPECT_EQ(page.at(4, 0), (Cell{0x70, 'x'}));
    EXPECT_EQ(page.at(4, 1), (Cell{0x70, 'x'}));
    EXPECT_EQ(page.at(4, 2), Cell{});
    int row, col;
    page.get_cursor(row, col);
    // Row and column are folded into one number: 3 * 100 + 78 = 378.
    EXPECT_EQ(row * 100 + col, 378) << "the cursor does not move";

    page.set_cursor(24, 78);
    page.write_cells(1000, Cell{0x07, 'z'});  // runs off the page: dropped, nothing else hit
    EXPECT_EQ(page.row_text(24).substr(76), "  zz");
    EXPECT_EQ(page.at(0, 0), Cell{});
}

TEST(VideoPage, ScrollUpAndDownMoveOnlyTheWindowAndFillOpenedLines) {
    VideoPage up = lettered_page();
    up.scroll_up(5, 10, 8, 19, 2, 0x07);
    EXPECT_EQ(up.row_text(5).substr(8, 14), "FFHHHHHHHHHHFF");
    EXPECT_EQ(up.row_text(6).substr(8, 14), "GGIIIIIIIIIIGG");
    EXPECT_EQ(up.row_text(7).substr(8, 14), "HH          HH");
    EXPECT_EQ(up.row_text(8).substr(8, 14), "II          II");
    EXPECT_EQ(up.at(8, 10), (Cell{0x07, ' '}));
    EXPECT_EQ(up.at(5, 10).attr, 0x02) << "moved cells keep their attribute";
    EXPECT_EQ(up.row_text(4), std::string(80, 'E'));
    EXPECT_EQ(up.row_text(9), std::string(80, 'J'));

    VideoPage down = lettered_page();
    down.scroll_down(5, 10, 8, 19, 1, 0x70);
    EXPECT_EQ(down.row_text(5).substr(8, 14), "FF          FF");
    EXPECT_EQ(down.at(5, 19), (Cell{0x70, ' '}));
    EXPECT_EQ(down.row_text(6).substr(8, 14), "GGFFFFFFFFFFGG");
    EXPECT_EQ(down.row_text(8).substr(8, 14), "IIHHHHHHHHHHII");
}

TEST(VideoPage, ScrollByZeroOrMoreThanHeightBlanksAndClipsToPage) {
    // Clipped to the page, the window is rows 20 to 24, five lines high. A count of 0 blanks it
    // all, just as 5 and 99 do.
    for (int lines : {0, 5, 99}) {
        VideoPage page = lettered_page();
        page.scroll_up(20, 70, 30, 90, lines, 0x07);  // reaches past the page
        EXPECT_EQ(page.row_text(20).substr(68), "UU          ") << lines;
        EXPECT_EQ(page.row_text(24).substr(68), "YY          ") << lines;
        EXPECT_EQ(page.row_text(19), std::string(80, 'T')) << lines;
    }
    VideoPage page = lettered_page();
    page.scroll_down(10, 50, 9, 60, 1, 0x07);  // an empty window does nothing
    page.scroll_up(-5, -5, -1, -1, 1, 0x07);
    EXPECT_EQ(page.row_text(9), std::string(80, 'J'));
    EXPECT_EQ(page.row_text(10), std::string(80, 'K'));
}

TEST(VideoPage, ReadsAndWritesOutsideThePageAreHarmless) {
    VideoPage page = lettered_page();
    for (auto [row, col] : {std::pair{-1, 0}, {0, -1}, {25, 0}, {0, 80}, {1000, 1000}}) {
        // The cursor keeps a position outside the page exactly as given; it is reading and writing
        // that check it. At row 0, column 80 a write must not slip on to row 1.
        page.set_cursor(row, col);
        EXPECT_EQ(page.read_cell(), (Cell{0x07, ' '}));
        page.write_cells(3, Cell{0x70, '#'});
        int r, c;
        page.get_cursor(r, c);
        EXPECT_EQ(r, row);
        EXPECT_EQ(c, col);
    }
    for (int row = 0; row < VideoPage::ROWS; ++row)
        EXPECT_EQ(page.row_text(row), std::string(80, static_cast<char>('A' + row)));
    EXPECT_EQ(page.row_text(-1), "");
    EXPECT_EQ(page.row_text(25), "");
}

TEST(VideoPage, CursorHiddenByBitFiveOrEmptyShape) {
    struct Case {
        uint8_t start, end;
        bool visible;
    };
    // 0x26 is the visible shape 6-7 with bit 5 (0x20) set, which hides it. 0x1F-0 and 8-7 start
    // below their end line and so are empty, while 5-5 is one line and shows.
    const Case cases[] = {{6, 7, true},     {0, 7, true},     {5, 5, true}, {0x20, 7, false},
                          {0x26, 7, false}, {0x1F, 0, false}, {8, 7, false}};
    VideoPage page;
    for (const Case& c : cases) {
        page.set_cursor_type(c.start, c.end);
        EXPECT_EQ(page.cursor_visible(), c.visible) << int(c.start) << "-" << int(c.end);
    }
}

}  // namespace
}  // namespace hx
