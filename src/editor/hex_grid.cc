/*
 * Draws a caller's cells as a paged hex grid and runs the editing loop over them. hex_grid_show
 * must come first, because it derives the row, column and page limits that drawing, moving and
 * editing rely on. hex_grid_edit reads an entry, stores it and looks up the key that ended it;
 * that key's handler moves the cursor in the shared HexGrid, scrolling or redrawing where the page
 * changes. Cursor and page are kept as data rows and become screen lines only through first_shown.
 */
#include "editor/hex_grid.h"

#include <cstdio>
#include <string>

#include "ui/field.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/texts.h"

namespace hx {

namespace {

constexpr int16_t CELL_WIDTH = 4;   // screen columns per cell
constexpr int16_t LABEL_OFFSET = 8;  // the row label stands this far left of column 0
constexpr int16_t LAST_COLUMN = HEX_GRID_COLUMNS - 1;

int16_t screen_line(const HexGrid& g, const HexGridGeometry& geo, int16_t data_row) {
    return static_cast<int16_t>(geo.top + data_row - g.first_shown);
}

int16_t cell_column(const HexGridGeometry& geo, int16_t col) {
    return static_cast<int16_t>(geo.left + CELL_WIDTH * col);
}

int cell_index(int16_t row, int16_t col) { return HEX_GRID_COLUMNS * row + col; }

// One data row on its screen line: the label, then every cell below count.
void row_draw(const HexGrid& g, const uint16_t* cells, const HexGridGeometry& geo,
              int16_t data_row) {
    const int16_t line = screen_line(g, geo, data_row);
    char label[8];
    // The mask keeps the label to four digits; data row 3 begins at cell 48 and is labelled 0030.
    std::snprintf(label, sizeof label, "%04X", (cell_index(data_row, 0)) & 0xFFFF);
    text_show_normal(line, static_cast<int16_t>(geo.left - LABEL_OFFSET), label);
    for (int16_t c = 0; c < HEX_GRID_COLUMNS; ++c) {
        const int i = cell_index(data_row, c);
        // The final row may be short: with count 20, row 1 stops after column 3 and no cell past
        // count is read.
        if (i >= geo.count) break;
        text_show_normal(line, cell_column(geo, c), hex_byte_text(cells[i]).c_str());
    }
}

// The page: the grid's lines and the row below them cleared, then the rows
// first_shown to last_shown.
void page_draw(const HexGrid& g, const uint16_t* cells, const HexGridGeometry& geo) {
    rect_clear(Rect{geo.top, 0, static_cast<int16_t>(geo.top + geo.rows), 79});
    for (int16_t r = g.first_shown; r <= g.last_shown; ++r) row_draw(g, cells, geo, r);
}

// The band of visible lines moves by one line with one scroll of the screen.
// The only grid tall enough to scroll is the Codeplug Editor's, whose twelve
// lines are exactly AREA_WORK_MID.
Rect band(const HexGridGeometry& geo) {
    return Rect{geo.top, 0, static_cast<int16_t>(geo.top + geo.rows - 1), 79};
}

bool band_is_work_mid(const HexGridGeometry& geo) {
    const Rect b = band(geo);
    const Rect& mid = screen_area(AREA_WORK_MID)->rect;
    return b.top == mid.top && b.bottom == mid.bottom && b.left == mid.left &&
           b.right == mid.right;
}

void band_scroll_up(const HexGridGeometry& geo) {
    if (band_is_work_mid(geo))
        area_scroll_up(AREA_WORK_MID, 1);
    else
        rect_scroll_up(band(geo), 1);
}

void band_scroll_down(const HexGridGeometry& geo) {
    if (band_is_work_mid(geo))
        area_scroll_down(AREA_WORK_MID, 1);
    else
        rect_scroll_down(band(geo), 1);
}

// The next row comes in on the bottom line.
void scroll_forward(HexGrid& g, const uint16_t* cells, const HexGridGeometry& geo) {
    // The order matters: row_draw finds its line through first_shown, so both limits move before
    // the new row is drawn. Callers make sure that a row follows last_shown.
    band_scroll_up(geo);
    ++g.first_shown;
    ++g.last_shown;
    row_draw(g, cells, geo, g.last_shown);
}

// The previous row comes in on the top line.
void scroll_back(HexGrid& g, const uint16_t* cells, const HexGridGeometry& geo) {
    band_scroll_down(geo);
    --g.first_shown;
    // A short last page first grows: with 12 rows, 24-31 becomes 23-31, and last_shown falls only
    // once 19-31 would hold 13 rows.
    if (g.last_shown - g.first_shown >= geo.rows) --g.last_shown;
    row_draw(g, cells, geo, g.first_shown);
}

// On the last data row no column lies beyond the final cell.
void column_limit(HexGrid& g) {
    if (g.cursor_row == g.last_row && g.cursor_col > g.last_col) g.cursor_col = g.last_col;
}

// ---- the keys the grid handles: true when the key was taken, false when it
// ---- was answered with "Invalid key" ----

struct Move {
    HexGrid& g;
    const uint16_t* cells;
    const HexGridGeometry& geo;
};

bool key_enter(Move& m) {
    HexGrid& g = m.g;
    if (g.cursor_row == g.last_row && g.cursor_col == g.last_col) return true;  // silent
    if (g.cursor_col < LAST_COLUMN) {
        ++g.cursor_col;
        return true;
    }
    // Column 15 on the last row would be the final cell and has returned above, so a next row
    // exists here.
    if (g.cursor_row == g.last_shown) scroll_forward(g, m.cells, m.geo);
    ++g.cursor_row;
    g.cursor_col = 0;
    return true;
}

bool key_tab(Move& m) {
    HexGrid& g = m.g;
    ++g.cursor_col;
    if (g.cursor_col > LAST_COLUMN || (g.cursor_row == g.last_row && g.cursor_col > g.last_col))
        g.cursor_col = 0;
    return true;
}

bool key_shift_tab(Move& m) {
    HexGrid& g = m.g;
    g.cursor_col = g.cursor_col == 0 ? LAST_COLUMN : static_cast<int16_t>(g.cursor_col - 1);
    // Wrapping from column 0 gives 15, which the final row may not have; with last_col 3 the
    // cursor lands on 3.
    column_limit(g);
    return true;
}

bool key_down(Move& m) {
    HexGrid& g = m.g;
    if (g.cursor_row == g.last_row) return false;
    if (g.cursor_row == g.last_shown) scroll_forward(g, m.cells, m.geo);
    ++g.cursor_row;
    column_limit(g);
    return true;
}

bool key_up(Move& m) {
    HexGrid& g = m.g;
    if (g.cursor_row == 0) return false;
    if (g.cursor_row == g.first_shown) scroll_back(g, m.cells, m.geo);
    // No column check is needed, since a row above another is full.
    --g.cursor_row;
    return true;
}

bool key_home(Move& m) {
    HexGrid& g = m.g;
    if (g.cursor_row == g.first_shown && g.cursor_col == 0) return false;
    g.cursor_row = g.first_shown;
    g.cursor_col = 0;
    return true;
}

bool key_end(Move& m) {
    HexGrid& g = m.g;
    // End aims at the last visible cell of the page, which is in last_col only when the final row
    // is in view.
    const int16_t col = g.last_shown == g.last_row ? g.last_col : LAST_COLUMN;
    if (g.cursor_row == g.last_shown && g.cursor_col == col) return false;
    g.cursor_row = g.last_shown;
    g.cursor_col = col;
    return true;
}

bool key_page_down(Move& m) {
    HexGrid& g = m.g;
    if (g.last_shown >= g.last_row) return false;
    // last_shown below last_row means a full page, so the new first row is the old last_shown + 1
    // and exists. With 32 data rows and 12 lines the pages are 0-11, 12-23 and 24-31.
    g.first_shown = static_cast<int16_t>(g.first_shown + m.geo.rows);
    g.last_shown = static_cast<int16_t>(g.last_shown + m.geo.rows);
    if (g.last_shown > g.last_row) g.last_shown = g.last_row;
    page_draw(g, m.cells, m.geo);
    g.cursor_row = g.first_shown;
    g.cursor_col = 0;
    return true;
}

bool key_page_up(Move& m) {
    HexGrid& g = m.g;
    if (g.first_shown == 0) return false;
    g.first_shown = g.first_shown <= m.geo.rows ? int16_t{0}
                                                : static_cast<int16_t>(g.first_shown - m.geo.rows);
    // Computed afresh from first_shown because the page being left may be short: from 24-31 the
    // result is 12-23, where subtracting 12 from last_shown would give 19.
    g.last_shown = static_cast<int16_t>(g.first_shown + m.geo.rows - 1);
    if (g.last_shown > g.last_row) g.last_shown = g.last_row;
    page_draw(g, m.cells, m.geo);
    g.cursor_row = g.first_shown;
    g.cursor_col = 0;
    return true;
}

struct GridKey {
    int16_t key;
    bool (*act)(Move&);
};

// F3 is not here: it needs the entry's starting value (see hex_grid_edit).
constexpr GridKey GRID_KEYS[] = {
    {KC_ENTER, key_enter}, {KC_TAB, key_tab},   {KC_SHIFT_TAB, key_shift_tab},
    {KC_DOWN, key_down},   {KC_UP, key_up},     {KC_HOME, key_home},
    {KC_END, key_end},     {KC_PGDN, key_page_down}, {KC_PGUP, key_page_up},
};

const GridKey* grid_key(int16_t key) {
    for (const GridKey& k : GRID_KEYS)
        if (k.key == key) return &k;
    return nullptr;
}

}  // namespace

void hex_grid_show(HexGrid& grid, const uint16_t* cells, const HexGridGeometry& geometry,
                   const char* title, int16_t title_row, int16_t title_col) {
    // An empty grid gets the limits of one cell, so last_row and last_col cannot turn negative.
    const int16_t count = geometry.count > 0 ? geometry.count : int16_t{1};
    grid.cursor_row = 0;
    grid.cursor_col = 0;
    grid.first_shown = 0;
    // Count 20 gives last_row 1 and last_col 3; count 32 gives last_row 1 and last_col 15.
    grid.last_row = static_cast<int16_t>((count - 1) / HEX_GRID_COLUMNS);
    grid.last_col = count % HEX_GRID_COLUMNS == 0 ? LAST_COLUMN
                                                  : static_cast<int16_t>(count % HEX_GRID_COLUMNS - 1);
    grid.last_shown =
        grid.last_row < geometry.rows ? grid.last_row : static_cast<int16_t>(geometry.rows - 1);
    if (title != nullptr) text_show_normal(title_row, title_col, title);
    text_show_normal(static_cast<int16_t>(geometry.top - 2), geometry.left, HEX_GRID_HEADING);
    page_draw(grid, cells, geometry);
}

int16_t hex_grid_edit(HexGrid& grid, uint16_t* cells, const HexGridGeometry& geometry) {
    CharSet hex;
    charset_hex(hex);
    bool valid = true;
    int16_t pos = 0;
    std::string text;
    uint16_t starting_value = 0;
    Move move{grid, cells, geometry};

    for (;;) {
        const int index = cell_index(grid.cursor_row, grid.cursor_col);
        const int16_t row = screen_line(grid, geometry, grid.cursor_row);
        const int16_t col = cell_column(geometry, grid.cursor_col);
        // After a refused entry the typed text stays for correction, and starting_value still
        // holds the cell's value from before it.
        if (valid) {
            text = hex_byte_text(cells[index]);
            starting_value = cells[index];
        }
        const int16_t k = field_edit_fixed(row, col, pos, text, hex);

        // Tested before parsing, so F3 can leave even an unreadable entry. It restores the value
        // loaded at the start of this entry, not one replaced by an earlier accepted entry.
        if (k == KC_F3) {
            // The entry is cancelled, whatever it holds.
            cells[index] = starting_value;
            valid = true;
            pos = 0;
            text_show_normal(row, col, hex_byte_text(starting_value).c_str());
            continue;
        }
        uint8_t value = 0;
        if (!hex_byte_parse(text, value)) {
            area_show(TEXT_INVALID_NUMBER, AREA_ERROR);
            valid = false;
            continue;
        }
        valid = true;
        // Stored before the key is looked up, so a handler that redraws the page, or the caller,
        // already sees the new value.
        cells[index] = value;
        text_show_normal(row, col, hex_byte_text(value).c_str());

        const GridKey* handled = grid_key(k);
        // pos is local, so a resumed call begins at position 0 again, while the cell and page
        // persist in grid.
        if (handled == nullptr) return k;
        if (handled->act(move))
            pos = 0;
        else
            invalid_key_show();
    }
}

}  // namespace hx
