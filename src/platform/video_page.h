// The text page the program draws on: 25 rows of 80 cells {attribute, CP437
// character}, a cursor position and a cursor shape, with exactly the BIOS video
// operations the screen toolkit uses. A backend derives from it to show the page
// (a terminal) or to let tests look at it (headless); the page itself never
// knows which one it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hx {

struct Cell {
    uint8_t attr = 0x07;
    uint8_t ch = ' ';
    bool operator==(const Cell&) const = default;
};

class VideoPage {
public:
    static constexpr int ROWS = 25;
    static constexpr int COLS = 80;

    VideoPage();
    virtual ~VideoPage() = default;

    // BIOS set / read cursor position (page 0). Positions outside the page are
    // kept as given; writes there are dropped.
    void set_cursor(int row, int col);
    void get_cursor(int& row, int& col) const;

    // BIOS write character and attribute `count` times from the cursor on,
    // continuing along the row and onto the next rows; the cursor does not move.
    void write_cells(int count, Cell cell);
    // BIOS read character and attribute at the cursor.
    Cell read_cell() const;

    // BIOS scroll of the inclusive rectangle; lines 0 (or more than its height)
    // blanks it. Opened lines are filled with spaces in `fill_attr`.
    void scroll_up(int top, int left, int bottom, int right, int lines, uint8_t fill_attr);
    void scroll_down(int top, int left, int bottom, int right, int lines, uint8_t fill_attr);

    // BIOS set / read cursor type: start and end scan lines. The cursor is
    // invisible when the start line has bit 5 set or start > end.
    void set_cursor_type(uint8_t start, uint8_t end);
    void get_cursor_type(uint8_t& start, uint8_t& end) const;
    bool cursor_visible() const;

    // Direct access for backends and tests.
    const Cell& at(int row, int col) const { return cells_[row][col]; }
    Cell& at(int row, int col) { return cells_[row][col]; }
    // One row's characters as text (CP437 bytes, no attributes).
    std::string row_text(int row) const;

    // Platform facts the toolkit asks for.
    virtual int columns() const { return COLS; }  // text columns of the video mode
    virtual bool monochrome() const { return false; }  // equipment byte says mono
    // Sound the bell (the terminal's, never a cell of the picture).
    virtual void bell() {}
    // Make the page visible as it is now; called before every wait.
    virtual void present() {}
    // Take over the display for the interactive program / give it back as it
    // was found. Nothing is shown before start().
    virtual void start() {}
    virtual void stop() {}

    // Back to a blank page with the cursor at (0, 0) and a visible cursor.
    void reset();

protected:
    std::array<std::array<Cell, COLS>, ROWS> cells_;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    uint8_t cursor_start_ = 6;
    uint8_t cursor_end_ = 7;
};

}  // namespace hx
