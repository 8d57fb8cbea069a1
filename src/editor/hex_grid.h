// The hexadecimal byte grid: a caller's array of 16-bit cells (one byte value
// each) shown 16 to a row as two-digit hex values with a row label and a
// column heading, and edited in place one cell at a time. Each screen that
// uses a grid owns its HexGrid; the state lives from one hex_grid_show to the
// next, so a screen can show a message and call hex_grid_edit again to resume
// on the same cell and page.
#pragma once

#include <cstdint>

namespace hx {

// Where a grid stands: the number of cells, the data rows visible at once, the
// screen row of the first visible line and the column of column 0's first digit.
struct HexGridGeometry {
    int16_t count;
    int16_t rows;
    int16_t top;
    int16_t left;
};

// The grid state, set by hex_grid_show and kept between calls of hex_grid_edit.
struct HexGrid {
    int16_t first_shown = 0;  // data row on the first visible line
    int16_t last_shown = 0;   // data row on the last used line
    int16_t last_row = 0;     // (count - 1) / 16
    int16_t last_col = 0;     // column of the final cell
    int16_t cursor_row = 0;   // data row of the cell being edited
    int16_t cursor_col = 0;   // its column, 0 to 15
};

constexpr int16_t HEX_GRID_COLUMNS = 16;
constexpr const char* HEX_GRID_HEADING =
    "00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F";

// Resets the state (cursor on cell 0, the first page), writes the title at
// (title_row, title_col) when one is given, the column heading two rows above
// the grid, and draws the first page.
void hex_grid_show(HexGrid& grid, const uint16_t* cells, const HexGridGeometry& geometry,
                   const char* title = nullptr, int16_t title_row = 0, int16_t title_col = 0);

// The entry loop on the current cell: digits, moves, paging and F3 cancel are
// handled here, every accepted entry is stored in its cell at once. Returns the
// first key class the grid does not handle (its entry already stored). An
// entry that is not a number holds the cursor: every key but F3 then gives
// " Invalid number".
int16_t hex_grid_edit(HexGrid& grid, uint16_t* cells, const HexGridGeometry& geometry);

}  // namespace hx
