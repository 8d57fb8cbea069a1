#include "editor/hex_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/codeplug_editor.h"
#include "key_words.h"
#include "screen_scenario.h"
#include "ui/help_topics.h"

namespace hx {
namespace {

// What the editor shows after a step: the labels of its first and last data
// lines (the lines below the last blank), the cell under the cursor as
// "row label/column", the message line, and optionally one cell's value.
struct Shown {
    const char* first;
    const char* last;
    const char* cursor;
    // Left out, this still demands an empty message line, so a message that lingers after a good
    // key fails the step.
    const char* message = "";
    // An index into the codeplug image; -1 means that the step checks no value.
    int cell = -1;
    int value = 0;
};

struct Step {
    // Words for key_words: "down*11" repeats a key and "'7" types a character. An empty string
    // queues nothing, so the check sees the screen as it opened.
    const char* keys;
    Shown shown;
};

// The steps of a case run in one editor session, so each starts from the state the step before it
// left.
struct GridCase {
    const char* name;
    std::vector<Step> steps;
};

// Cell 0 holds 3C; the rest count up, so every row looks different.
// clang-format off
const GridCase GRID_CASES[] = {
    {"opening", {{"", {"0000", "00B0", "0000/00"}}}},
    {"paging to the end and back", {
        {"pgdn", {"00C0", "0170", "00C0/00"}},
        {"pgdn", {"0180", "01F0", "0180/00"}},
        {"pgdn", {"0180", "01F0", "0180/00", "Invalid key"}},
        {"pgup", {"00C0", "0170", "00C0/00"}},
        {"pgup", {"0000", "00B0", "0000/00"}},
        {"pgup", {"0000", "00B0", "0000/00", "Invalid key"}}}},
    {"down scrolls line by line, pgup goes back to the top", {
        {"down*11", {"0000", "00B0", "00B0/00"}},
        {"down", {"0010", "00C0", "00C0/00"}},
        {"down*4", {"0050", "0100", "0100/00"}},
        {"pgup", {"0000", "00B0", "0000/00"}}}},
    {"up scrolls back one line", {
        {"pgdn up", {"00B0", "0160", "00B0/00"}},
        {"end up", {"00B0", "0160", "0150/0F"}}}},
    {"enter at the end of the last shown line scrolls", {
        {"end", {"0000", "00B0", "00B0/0F"}},
        {"enter", {"0010", "00C0", "00C0/00"}}}},
    {"enter moves right and wraps to the next row", {
        {"enter", {"0000", "00B0", "0000/01"}},
        {"tab*14 enter", {"0000", "00B0", "0010/00"}}}},
    {"the final cell and the edges", {
        {"pgdn pgdn end", {"0180", "01F0", "01F0/0F"}},
        {"enter", {"0180", "01F0", "01F0/0F", ""}},
        {"down", {"0180", "01F0", "01F0/0F", "Invalid key"}},
        {"end", {"0180", "01F0", "01F0/0F", "Invalid key"}},
        {"home", {"0180", "01F0", "0180/00"}},
        {"home", {"0180", "01F0", "0180/00", "Invalid key"}}}},
    {"up on the first row, end on the first page", {
        {"up", {"0000", "00B0", "0000/00", "Invalid key"}},
        {"end", {"0000", "00B0", "00B0/0F"}},
        {"end", {"0000", "00B0", "00B0/0F", "Invalid key"}}}},
    {"tab and shift-tab wrap within the row", {
        {"stab", {"0000", "00B0", "0000/0F"}},
        {"tab", {"0000", "00B0", "0000/00"}},
        {"down stab", {"0000", "00B0", "0010/0F"}}}},
    {"a typed digit over 3C, then enter", {
        {"'7 enter", {"0000", "00B0", "0000/01", "", 0, 0x7C}}}},
    {"f3 gives the starting value back", {
        {"'F 'F f3", {"0000", "00B0", "0000/00", "", 0, 0x3C}}}},
    {"f3 after an accepted entry takes back only the open one", {
        {"'1 'E enter stab 'F f3", {"0000", "00B0", "0000/00", "", 0, 0x1E}}}},
    {"a cleared entry is not a number until f3", {
        {"f4 enter", {"0000", "00B0", "0000/00", " Invalid number", 0, 0x3C}},
        {"tab", {"0000", "00B0", "0000/00", " Invalid number", 0, 0x3C}},
        {"f3", {"0000", "00B0", "0000/00", "", 0, 0x3C}}}},
    {"a digit and a blank", {
        {"f4 'A enter", {"0000", "00B0", "0000/01", "", 0, 0x0A}}}},
    {"a blank and a digit", {
        {"f4 right 'a enter", {"0000", "00B0", "0000/01", "", 0, 0x0A}}}},
    {"esc with an invalid entry open stays", {
        {"f4 esc 'Y", {"0000", "00B0", "0000/00", " Invalid number", 0, 0x3C}},
        {"f3", {"0000", "00B0", "0000/00"}}}},
    {"a key the editor does not use", {
        {"tab f2", {"0000", "00B0", "0000/01", "Invalid key"}},
        {"'5 enter", {"0000", "00B0", "0000/02", "", 1, 0x51}}}},
    {"a letter that is not hexadecimal", {
        {"'G", {"0000", "00B0", "0000/00", "Invalid key", 0, 0x3C}}}},
};
// clang-format on

class CodeplugEditorTest : public ScreenScenario {
protected:
    void SetUp() override {
        ScreenScenario::SetUp();
        help_topic = HELP_TOPIC_EDITOR;
        // Cell 1 becomes 5 + 0x3C = 0x41 and cell 15 becomes 75 + 60 = 0x87. Several cases build
        // on these numbers: typing 5 on cell 1 replaces only its first digit and gives 0x51.
        for (int i = 0; i < CODEPLUG_SIZE; ++i)
            work.codeplug.image[i] = static_cast<uint16_t>((i * 5 + 0x3C) & 0xFF);
    }

    // Call this once the script is complete. The script must end in F10 or a confirmed Esc, and
    // leftover keys fail the test.
    void run() {
        EXPECT_NO_THROW(codeplug_editor(work.codeplug));
        EXPECT_TRUE(keys.empty()) << "the editor ended before its script";
    }

    // Labels of the data lines 8 to 19 that are in use; the unused ones must
    // all be below them and blank.
    std::vector<std::string> line_labels() const {
        std::vector<std::string> labels;
        for (int row = 8; row <= 19; ++row) {
            std::string text = row_text(row);
            if (text.empty()) continue;
            // The number of labels so far equals row - 8 only while no blank line came before.
            // With row 10 blank and row 11 in use, it would be 2 against 3.
            EXPECT_EQ(labels.size(), static_cast<size_t>(row - 8)) << "a gap above row " << row;
            labels.push_back(text.substr(2, 4));
        }
        return labels;
    }

    // Works the cell out from the screen cursor. Cells start at column 10 and are 4 wide, so
    // columns 10 and 11, the two digits of the first cell, both give 00, and column 14 gives 01.
    std::string cursor_cell() const {
        int row = 0, col = 0;
        video.get_cursor(row, col);
        char text[16];
        std::snprintf(text, sizeof text, "%s/%02X", row_text(row, 2, 4).c_str(), (col - 10) / 4);
        return text;
    }

    void expect_shown(const Shown& s, const std::string& where) {
        SCOPED_TRACE(where);
        const std::vector<std::string> labels = line_labels();
        // front() and back() below need at least one label, so an empty grid ends the check here.
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), s.first);
        EXPECT_EQ(labels.back(), s.last);
        EXPECT_EQ(cursor_cell(), s.cursor);
        EXPECT_EQ(message_line(), s.message);
        // Reads the image, not the screen: an entry that is still open or invalid may look
        // different from the value stored.
        if (s.cell >= 0) {
            EXPECT_EQ(work.codeplug.image[s.cell], s.value);
        }
    }
};

TEST_F(CodeplugEditorTest, GridKeysAsTheTableSays) {
    for (const GridCase& c : GRID_CASES) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start, since the one before may have changed cells and moved the
        // cursor.
        restart();
        for (const Step& step : c.steps) {
            key_words(keys, step.keys);
            // The check runs later, inside run(). It may hold c and step by reference because both
            // refer to the constant table, which outlives the loop.
            keys.check([this, &c, &step] {
                expect_shown(step.shown, std::string(c.name) + " after \"" + step.keys + "\"");
            });
        }
        // Queued behind the last check, so that every step is checked before the editor ends.
        keys.fkey(10);
        run();
    }
}

TEST_F(CodeplugEditorTest, ScreenLayoutOnOpening) {
    keys.check([&] {
        EXPECT_EQ(title(), "Edit Radio Codeplug");
        EXPECT_EQ(row_text(6, 10),
                  "00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F");
        EXPECT_EQ(row_text(8), "  0000    3C  41  46  4B  50  55  5A  5F  64  69  6E  73  78  7D  82  87");
        // Row 19 is the last data line; 12 rows fit from row 8 on.
        EXPECT_EQ(row_text(20), "");
        EXPECT_EQ(row_text(23, 17, 13), "CANCEL  CLEAR");
        EXPECT_EQ(row_text(24, 17, 13), "ENTRY   ENTRY");
        // The open entry is inverse with the cursor on its first digit; the
        // other cells are normal.
        EXPECT_EQ(video.at(8, 10).attr, style_attr(STYLE_INVERSE));
        EXPECT_EQ(video.at(8, 11).attr, style_attr(STYLE_INVERSE));
        EXPECT_EQ(video.at(8, 14).attr, style_attr(STYLE_NORMAL));
        EXPECT_TRUE(video.cursor_visible());
    }).tab().check([&] {
        EXPECT_EQ(video.at(8, 10).attr, style_attr(STYLE_NORMAL));
        EXPECT_EQ(video.at(8, 14).attr, style_attr(STYLE_INVERSE));
    }).fkey(10);
    run();
    // The grid is wiped when the editor returns.
    EXPECT_EQ(row_text(8), "");
}

TEST_F(CodeplugEditorTest, ConfirmedEscLeavesAndKeepsTheEntries) {
    keys.type("12").enter().esc().check([&] {
        EXPECT_EQ(row_text(0, 42), " Return to main menu");
    }).type("Y");
    run();
    EXPECT_EQ(work.codeplug.image[0], 0x12);
    EXPECT_EQ(work.codeplug.filled.count(), 1u);
    EXPECT_TRUE(work.codeplug.filled.test(0));
}

TEST_F(CodeplugEditorTest, OnlyChangedCellsCountAsFilled) {
    keys.enter().enter().type("5").fkey(3).fkey(10);
    run();
    EXPECT_TRUE(work.codeplug.filled.none()) << "walking over the cells changes nothing";

    restart();
    keys.type("0").fkey(10);
    run();
    EXPECT_EQ(work.codeplug.filled.count(), 1u);
    EXPECT_TRUE(work.codeplug.filled.test(0));

    // Cells filled before (by a load or a read) stay filled.
    restart();
    work.codeplug.filled.set(0x100);
    keys.enter().type("7").fkey(10);
    run();
    EXPECT_EQ(work.codeplug.filled.count(), 2u);
    EXPECT_TRUE(work.codeplug.filled.test(0x100) && work.codeplug.filled.test(1));
}

// A grid smaller than its rows, as the bus editor's: the last row is short.
TEST_F(CodeplugEditorTest, ShortLastRowLimitsTheColumn) {
    // With 16 cells to a row, 40 cells make two full rows and one of 8, so the last row is 2 and
    // its last column 7.
    std::vector<uint16_t> cells(40, 0xAB);
    const HexGridGeometry geo{40, 3, 9, 8};
    HexGrid grid;
    hex_grid_show(grid, cells.data(), geo, "Title", 6, 8);
    EXPECT_EQ(grid.last_row, 2);
    EXPECT_EQ(grid.last_col, 7);
    EXPECT_EQ(grid.last_shown, 2);
    EXPECT_EQ(row_text(6, 8), "Title");
    EXPECT_EQ(row_text(11), "0020    AB  AB  AB  AB  AB  AB  AB  AB");

    key_words(keys, "stab down down stab");  // 0010/0F, down onto the short row, left
    keys.check([&] {
        // Coming down from column 15, the cursor is held at column 7, the last one that exists,
        // and Shift-Tab then takes it to 6.
        EXPECT_EQ(grid.cursor_row, 2);
        EXPECT_EQ(grid.cursor_col, 6);
    });
    // The first Tab reaches column 7 again, the final cell, and the second wraps. F10 ends the
    // edit and is handed back as the result.
    key_words(keys, "tab tab f10");
    EXPECT_EQ(hex_grid_edit(grid, cells.data(), geo), KC_F10);
    EXPECT_EQ(grid.cursor_col, 0) << "tab past the final cell wraps to column 0";
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace hx
