/*
 * Keeps the grid of cells and the cursor in memory. Cell reads and writes work at the cursor,
 * while scrolls take their own rectangle and leave the cursor alone. Range checks are made where
 * cells are touched, not where the cursor is set. None of these methods calls present(), so
 * showing a change is left to the caller.
 */
#include "platform/video_page.h"

#include <algorithm>

namespace hx {

VideoPage::VideoPage() { reset(); }

void VideoPage::reset() {
    for (auto& row : cells_) row.fill(Cell{});
    cursor_row_ = 0;
    cursor_col_ = 0;
    cursor_start_ = 6;
    cursor_end_ = 7;
}

void VideoPage::set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
}

void VideoPage::get_cursor(int& row, int& col) const {
    row = cursor_row_;
    col = cursor_col_;
}

void VideoPage::write_cells(int count, Cell cell) {
    if (cursor_row_ < 0 || cursor_row_ >= ROWS || cursor_col_ < 0 || cursor_col_ >= COLS) return;
    // One running index makes the run wrap by itself: from row 0, column 78, a count of 4 fills
    // indexes 78 to 81, ending at row 1, column 1. It stops after the last cell of the page.
    int index = cursor_row_ * COLS + cursor_col_;
    for (int i = 0; i < count && index < ROWS * COLS; ++i, ++index)
        cells_[index / COLS][index % COLS] = cell;
}

Cell VideoPage::read_cell() const {
    if (cursor_row_ < 0 || cursor_row_ >= ROWS || cursor_col_ < 0 || cursor_col_ >= COLS)
        return Cell{0x07, ' '};
    return cells_[cursor_row_][cursor_col_];
}

namespace {
struct Window {
    int top, left, bottom, right;
    bool valid() const { return top <= bottom && left <= right; }
};

Window clip(int top, int left, int bottom, int right) {
    return Window{std::max(top, 0), std::max(left, 0), std::min(bottom, VideoPage::ROWS - 1),
                  std::min(right, VideoPage::COLS - 1)};
}
}  // namespace

void VideoPage::scroll_up(int top, int left, int bottom, int right, int lines, uint8_t fill_attr) {
    Window w = clip(top, left, bottom, right);
    if (!w.valid()) return;
    int height = w.bottom - w.top + 1;
    // The height is that of the clipped window, so parts of the rectangle outside the page don't
    // count.
    if (lines <= 0 || lines > height) lines = height;
    // Top to bottom, so that each source row is read before it is overwritten: for rows 5 to 9 and
    // 2 lines, rows 5 to 7 take 7 to 9, then 8 and 9 are filled.
    for (int r = w.top; r <= w.bottom; ++r)
        for (int c = w.left; c <= w.right; ++c)
            cells_[r][c] = (r + lines <= w.bottom) ? cells_[r + lines][c] : Cell{fill_attr, ' '};
}

void VideoPage::scroll_down(int top, int left, int bottom, int right, int lines, uint8_t fill_attr) {
    Window w = clip(top, left, bottom, right);
    if (!w.valid()) return;
    int height = w.bottom - w.top + 1;
    if (lines <= 0 || lines > height) lines = height;
    // Bottom to top, since the source rows now lie above and must be read first.
    for (int r = w.bottom; r >= w.top; --r)
        for (int c = w.left; c <= w.right; ++c)
            cells_[r][c] = (r - lines >= w.top) ? cells_[r - lines][c] : Cell{fill_attr, ' '};
}

void VideoPage::set_cursor_type(uint8_t start, uint8_t end) {
    cursor_start_ = start;
    cursor_end_ = end;
}

void VideoPage::get_cursor_type(uint8_t& start, uint8_t& end) const {
    start = cursor_start_;
    end = cursor_end_;
}

bool VideoPage::cursor_visible() const {
    // Start 0x26 with end 7 is hidden by bit 5, although its low five bits, 6, would pass the
    // comparison.
    return (cursor_start_ & 0x20) == 0 && (cursor_start_ & 0x1F) <= (cursor_end_ & 0x1F);
}

std::string VideoPage::row_text(int row) const {
    std::string text;
    if (row < 0 || row >= ROWS) return text;
    for (const Cell& cell : cells_[row]) text.push_back(static_cast<char>(cell.ch));
    return text;
}

}  // namespace hx
