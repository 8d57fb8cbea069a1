// The program on a headless screen with scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/console.h"
#include "help/help.h"
#include "platform/headless_video.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "program_state.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

// GoogleTest builds a new object for each test, so screen, keys and console text start fresh. A
// derived fixture that overrides SetUp or TearDown must call the one here.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_video(&video);
        platform_set_keyboard(&keys);
        program_state_reset();
        console_capture(&console);
    }
    // The platform and console hold pointers to members, so these are taken back before the object
    // is destroyed.
    void TearDown() override {
        program_state_reset();
        console_capture(nullptr);
        platform_set_video(nullptr);
        platform_set_keyboard(nullptr);
    }

    std::string text(int row, int col, int length) const { return video.text_at(row, col, length); }

    HeadlessVideo video;
    ScriptedKeyboard keys;
    std::string console;
};

}  // namespace hx
