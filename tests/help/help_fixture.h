// What the help tests start from: a headless page, a keyboard whose script
// can stop between keys to look at the screen, the program-wide state put
// back, and a scratch directory as drive C:, whose root holds the help files.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "help/help.h"
#include "platform/headless_video.h"
#include "platform/dosfs_host.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "program_state.h"
#include "ui/screen.h"
#include "ui/ui_state.h"
#include "scratch_dir.h"

namespace hx {

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_video(&video);
        platform_set_keyboard(&keys);
        program_state_reset();
        screen_init();
        help_hook_install([this] { return help_show(viewer); });
        main_help_menu_install(viewer, MAIN_MENU_TABLE);
        dir = test::scratch_dir_make("hxhelp");
        ASSERT_FALSE(dir.empty());
        drive_c.set_drive('C', dir);
        dosfs_set(&drive_c);
    }
    void TearDown() override {
        program_state_reset();
        platform_set_video(nullptr);
        platform_set_keyboard(nullptr);
        dosfs_set(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void write_file(const std::string& name, const std::string& content) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    // `count` lines "line 1", "line 2"... each ended by `end`.
    static std::string numbered_lines(int count, const std::string& end = "\r\n") {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
        return text;
    }
    void use_dir_as_help_path() { ASSERT_EQ(help_path_set(viewer.files, "C:\\"), 1); }

    std::string at(int row, int col, int length) const { return video.text_at(row, col, length); }
    std::string row(int r) const { return video.row_text(r); }
    std::vector<Cell> cells() const {
        std::vector<Cell> all;
        for (int r = 0; r < VideoPage::ROWS; ++r)
            for (int c = 0; c < VideoPage::COLS; ++c) all.push_back(video.at(r, c));
        return all;
    }
    std::pair<int, int> cursor() const {
        int r = 0, c = 0;
        video.get_cursor(r, c);
        return {r, c};
    }

    HeadlessVideo video;
    ScriptedKeyboard keys;
    std::string dir;
    HostDosFs drive_c;
    HelpViewer viewer;  // the one F1 opens
};

}  // namespace hx
