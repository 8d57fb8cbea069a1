// The fixture the codeplug tests start from: a headless page set up as the
// interactive program does, the program's state put back, and the settings
// and the codeplug file's state of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    Settings settings;  // the defaults until a test says otherwise
    SrecState srec;
};

// An image whose cells count up, each checksum cell correct.
inline CodeplugImage counting_image() {
    CodeplugImage image{};
    for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = static_cast<uint16_t>((i * 7 + 3) & 0xFF);
    codeplug_fix_checksums(image);
    return image;
}

// The image's file with only some of its 32 data records, in the order
// given (record k holds cells 16k to 16k + 15), between the header and the
// end record.
inline std::string srec_records(const CodeplugImage& image, const std::vector<int>& records) {
    SrecState file;
    file.file_image = image;
    std::vector<std::string> lines;
    char line[SREC_WRITE_BUFFER];
    file.srec_restart = true;
    while (srec_write_line(file, line) == 0) lines.emplace_back(line);
    std::string text = lines.front();
    for (int k : records) text += lines.at(static_cast<std::size_t>(k + 1));
    return text + lines.back();
}

inline std::vector<int> record_range(int first, int last) {
    std::vector<int> records;
    for (int k = first; k <= last; ++k) records.push_back(k);
    return records;
}

// Files that give only part of a codeplug, and one whose records are all
// there but out of order: what each lacks, as a whole and from the part
// program's first cell on.
struct PartialFile {
    const char* name;
    std::vector<int> records;
    const char* gaps;       // of the whole codeplug
    const char* part_gaps;  // of the cells a part program writes
};

inline std::vector<PartialFile> partial_files() {
    std::vector<int> without_10 = record_range(0, 31);
    without_10.erase(without_10.begin() + 10);
    std::vector<int> shuffled;
    for (int k = 31; k >= 0; k -= 2) shuffled.push_back(k);
    for (int k = 0; k < 32; k += 2) shuffled.push_back(k);
    return {
        {"the first 64 bytes only", record_range(0, 3), "B640-B7FF", "B640-B7FF"},
        {"the last 448 bytes only", record_range(4, 31), "B600-B63F", ""},
        {"one record missing in the middle", without_10, "B6A0-B6AF", "B6A0-B6AF"},
        {"every record, out of order", shuffled, "", ""},
    };
}

}  // namespace hx
