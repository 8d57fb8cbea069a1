// A temporary directory as drive C: behind the fault double, a headless
// screen and a scripted keyboard, with every program-wide state reset; and a
// line reader and writer that record what passes through them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "files/files_state.h"
#include "platform/dosfs_faults.h"
#include "platform/dosfs_host.h"
#include "platform/headless_video.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "program_state.h"
#include "temp_tree.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx::test {

struct RecordingReader {
    std::vector<std::string> lines;
    int end_calls = 0;
    int refuse_at = -1;  // refuse the line with this index (lines.size() at the end call)

    LineReader reader() {
        return [this](const char* line, int16_t end) -> int16_t {
            if (end) {
                ++end_calls;
                return refuse_at == static_cast<int>(lines.size()) ? 0 : 1;
            }
            if (refuse_at == static_cast<int>(lines.size())) return 0;
            lines.push_back(line);
            return 1;
        };
    }
};

struct ListWriter {
    std::vector<std::string> lines;
    std::size_t next = 0;
    int restarts = 0;

    LineWriter writer() {
        return LineWriter{[this] {
                              next = 0;
                              ++restarts;
                          },
                          [this](char* buffer) -> int16_t {
                              if (next >= lines.size()) return 1;
                              std::strncpy(buffer, lines[next++].c_str(), LINE_BUFFER_SIZE - 1);
                              buffer[LINE_BUFFER_SIZE - 1] = '\0';
                              return 0;
                          }};
    }
};

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_state_reset();
        platform_set_video(&video);
        platform_set_keyboard(&keys);
        screen_init();
        menu_level = 2;
        host.set_drive('C', tree.root);
        dosfs_set(&faulty);
    }
    void TearDown() override {
        program_state_reset();
        dosfs_set(nullptr);
        platform_set_video(nullptr);
        platform_set_keyboard(nullptr);
    }

    std::string row(int r, int col = 0, int len = 80) const { return video.text_at(r, col, len); }
    // The text of a row from col on, without trailing blanks.
    std::string text(int r, int col = 0) const {
        std::string s = video.text_at(r, col, 80 - col);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::string message() const { return text(2, 42); }

    TempTree tree;
    HostDosFs host;
    FaultyDosFs faulty{host};
    HeadlessVideo video;
    ScriptedKeyboard keys;
    FileDialogState files;  // what the dialogs under test work on
};

}  // namespace hx::test
