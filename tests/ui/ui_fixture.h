// The fixture every toolkit test starts from: a headless page and a scripted
// keyboard installed, the program-wide flags and the toolkit state put back,
// and the display set up as the interactive program does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/headless_video.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "program_state.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_video(&video);
        platform_set_keyboard(&keys);
        program_state_reset();
        screen_init();
    }
    void TearDown() override {
        program_state_reset();
        platform_set_video(nullptr);
        platform_set_keyboard(nullptr);
    }

    // Text of a row from `col` on, `length` characters.
    std::string at(int row, int col, int length) const { return video.text_at(row, col, length); }
    uint8_t attr(int row, int col) const { return video.at(row, col).attr; }
    std::pair<int, int> cursor() const {
        int r = 0, c = 0;
        video.get_cursor(r, c);
        return {r, c};
    }
    // Every cell of a row's span has this attribute.
    bool span_has_attr(int row, int first, int last, uint8_t a) const {
        for (int c = first; c <= last; ++c)
            if (video.at(row, c).attr != a) return false;
        return true;
    }
    // Fill the whole page with a recognisable pattern.
    void fill_page() {
        for (int r = 0; r < VideoPage::ROWS; ++r)
            for (int c = 0; c < VideoPage::COLS; ++c)
                video.at(r, c) = Cell{static_cast<uint8_t>(0x10 + r), static_cast<uint8_t>('A' + (r + c) % 26)};
    }

    HeadlessVideo video;
    ScriptedKeyboard keys;
};

}  // namespace hx
