// What the help tests start from: a headless page, a keyboard whose script
// can stop between keys to look at the screen, the program-wide state put
// back, and a scratch directory as drive C:, whose root holds the help files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "help/help.h"
#include "platform/headless_video.h"
#include "platform/dosfs_host.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

// A key script with checks in it: a check runs when the program asks for the
// key that follows it, so the test sees the screen the program waits on.
class CheckedKeyboard : public Keyboard {
public:
    int get() override {
        while (!steps_.empty() && std::holds_alternative<std::function<void()>>(steps_.front())) {
            auto check = std::get<std::function<void()>>(steps_.front());
            steps_.pop_front();
            check();
        }
        if (steps_.empty()) throw KeyScriptExhausted();
        int byte = std::get<int>(steps_.front());
        steps_.pop_front();
        return byte;
    }
    int poll(uint8_t& ch) override {
        if (steps_.empty()) return 0;
        ch = static_cast<uint8_t>(get());
        return 1;
    }

    CheckedKeyboard& key(int ch) {
        steps_.push_back(ch);
        return *this;
    }
    CheckedKeyboard& ext(int scan_code) { return key(0).key(scan_code); }
    CheckedKeyboard& fkey(int n) { return ext(scan::F1 + n - 1); }
    CheckedKeyboard& esc() { return key(0x1B); }
    CheckedKeyboard& pgdn() { return ext(scan::PGDN); }
    CheckedKeyboard& pgup() { return ext(scan::PGUP); }
    CheckedKeyboard& then(std::function<void()> check) {
        steps_.push_back(std::move(check));
        return *this;
    }
    bool done() const { return steps_.empty(); }

private:
    std::deque<std::variant<int, std::function<void()>>> steps_;
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_video(&video);
        platform_set_keyboard(&keys);
        ui_state_reset();
        screen_state_reset();
        help_files_reset();
        screen_init();
        help_hook_install(help_show);
        char templ[] = "/tmp/hxhelpXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        drive_c.set_drive('C', dir);
        dosfs_set(&drive_c);
    }
    void TearDown() override {
        help_hook_install(nullptr);
        help_files_reset();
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
    void use_dir_as_help_path() { ASSERT_EQ(help_path_set("C:\\"), 1); }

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
    CheckedKeyboard keys;
    std::string dir;
    HostDosFs drive_c;
};

}  // namespace hx
