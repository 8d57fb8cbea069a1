// A video page for tests: nothing is shown anywhere; the cells, the cursor, the
// bells and the number of presents can be inspected, and the reported column
// count and display type can be set to try the start-up checks.
#pragma once

#include <string>

#include "platform/video_page.h"

namespace hx {

class HeadlessVideo : public VideoPage {
public:
    int columns() const override { return columns_; }
    bool monochrome() const override { return monochrome_; }
    void bell() override { ++bells; }
    void present() override { ++presents; }
    void start() override { ++starts; }
    void stop() override { ++stops; }

    void set_columns(int columns) { columns_ = columns; }
    void set_monochrome(bool mono) { monochrome_ = mono; }

    // The whole page as 25 lines of 80 characters, CP437 bytes as they are.
    std::string text() const;
    // `length` characters of a row from `col` on.
    std::string text_at(int row, int col, int length) const;

    int bells = 0;
    int presents = 0;
    int starts = 0;  // times the display was taken over
    int stops = 0;

private:
    int columns_ = COLS;
    bool monochrome_ = false;
};

}  // namespace hx
