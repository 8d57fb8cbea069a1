// The fixture the codeplug tests start from: a headless page set up as the
// interactive program does, the program's state put back, and the codeplug
// file's state of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "codeplug/codeplug_image.h"
#include "codeplug/srec.h"
#include "config/settings.h"
#include "platform/headless_video.h"
#include "platform/platform.h"
#include "program_state.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx {

class CodeplugTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_video(&video);
        program_state_reset();
        screen_init();
    }
    void TearDown() override {
        program_state_reset();
        platform_set_video(nullptr);
    }

    // The message line shared by AREA_ERROR and AREA_STATUS, blanks trimmed.
    std::string message_line() const {
        std::string text = video.text_at(2, 42, 38);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    std::string status2_line() const {
        std::string text = video.text_at(3, 42, 38);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    HeadlessVideo video;
    SrecState srec;
};

// An image whose cells count up, each checksum cell correct.
inline CodeplugImage counting_image() {
    CodeplugImage image{};
    for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = static_cast<uint16_t>((i * 7 + 3) & 0xFF);
    codeplug_fix_checksums(image);
    return image;
}

}  // namespace hx
