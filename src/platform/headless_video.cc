/*
 * Reads the page back as text, built from row_text row by row.
 */
#include "platform/headless_video.h"

namespace hx {

std::string HeadlessVideo::text() const {
    std::string all;
    for (int row = 0; row < ROWS; ++row) {
        all += row_text(row);
        all += '\n';
    }
    return all;
}

std::string HeadlessVideo::text_at(int row, int col, int length) const {
    std::string text = row_text(row);
    // substr cuts an overlong length at the row's end, but throws on a start beyond it.
    if (col < 0 || col >= COLS || length <= 0) return std::string();
    return text.substr(col, length);
}

}  // namespace hx
