// What a screen scenario starts from: the headless page and scripted keys,
// the emulated radio on the simulated bus in virtual time with the port open
// at the default rates, a scratch directory as drive C: (also the data path),
// the program's workspace, and every program-wide state put back before and
// after. A screen's test derives from ScreenScenario and runs its screen on
// `work` and the bus session on the simulated bus (`session()`, whose key wake
// is the scripted keyboard); the script must end where the screen does.
#pragma once


#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/workspace.h"
#include "platform/dosfs.h"
#include "platform/dosfs_host.h"
#include "platform/scripted_keyboard.h"
#include "radio_fixture.h"
#include "ui/keys.h"
#include "scratch_dir.h"

namespace hx {

class ScreenScenario : public RadioTest {
protected:
    void SetUp() override {
        RadioTest::SetUp();
        dir = test::scratch_dir_make("hx-screen-");
        ASSERT_FALSE(dir.empty());
        drive_c.set_drive('C', dir);
        dosfs_set(&drive_c);
        platform_set_keyboard(&keys);
        session().key_wake = &keys;
        menu_level = 2;
        work.reset();
        work.files.data_file_path = "C:\\";
        work.srec.interactive = true;  // as the interactive program sets it
    }
    void TearDown() override {
        platform_set_keyboard(nullptr);
        dosfs_set(nullptr);
        std::filesystem::remove_all(dir);
        RadioTest::TearDown();
    }

    // Text of a row from col on (to the end of the row when length is 0),
    // trailing blanks dropped.
    std::string row_text(int row, int col = 0, int length = 0) const {
        std::string t = video.text_at(row, col, length > 0 ? length : 80 - col);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    std::string title() const { return row_text(3, 0, 40); }

    // The characters the PC put on the wire, in order (echoes not included).
    std::vector<uint8_t> pc_sent() const {
        std::vector<uint8_t> out;
        for (const WireEvent& e : bus().log())
            if (e.dir == WireDir::PC_SENT) out.push_back(e.ch);
        return out;
    }

    std::string dir;  // drive C:'s root on the host
    HostDosFs drive_c;
    ScriptedKeyboard keys;
    Workspace work;
};

}  // namespace hx
