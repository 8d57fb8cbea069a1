// The configuration's two path keys as the program wires them: through the
// real file checks and help viewer, over a temporary directory as drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/config_wiring.h"
#include "config/config.h"
#include "files/files_state.h"
#include "help/help_files.h"
#include "platform/dosfs.h"
#include "platform/dosfs_host.h"
#include "platform/headless_video.h"
#include "platform/platform.h"
#include "program_state.h"
#include "scripted_bus.h"
#include "serial/serial.h"
#include "temp_tree.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace hx::test {
namespace {

class ConfigPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("WORK");
        tree.dir("Help");  // found whatever the case of its name
        tree.dir("RADIO/DATA");
        tree.file("RADIO/DATA/FLEET1.CPD");
        tree.dir(std::string(70, 'D'));
        previous = std::filesystem::current_path();
        std::filesystem::current_path(tree.path("WORK"));
        host.set_drive('C', tree.root, "WORK");
        program_state_reset();
        dosfs_set(&host);
        platform_set_video(&video);
        hooks = program_config_hooks(files, help);
    }
    void TearDown() override {
        program_state_reset();
        dosfs_set(nullptr);
        platform_set_video(nullptr);
        std::filesystem::current_path(previous);
    }

    // Reads a configuration file of one line; the help path and data path it gives.
    std::pair<std::string, std::string> paths_of(const std::string& line) {
        std::ofstream(CONFIG_FILE_NAME, std::ios::binary) << line << "\r\n";
        Settings settings;
        EXPECT_EQ(config_read(settings, &hooks), 0) << line;
        return {help.files.help_path, files.data_file_path};
    }

    TempTree tree;
    FileDialogState files;  // where the data path goes
    HelpViewer help;        // and the help path
    ConfigHooks hooks;
    HostDosFs host;
    HeadlessVideo video;
    ScriptedBus bus;
    std::filesystem::path previous;
};

TEST_F(ConfigPathsTest, PathKeysThroughTheRealChecks) {
    const std::string current = "C:\\WORK";
    struct Case {
        const char* line;
        std::string help, data;
    } cases[] = {
        {"help_file_path C:\\HELP", "C:\\HELP", current},
        {"help_file_path C:\\HELP\\", "C:\\HELP\\", current},
        {"help_file_path C:\\", "C:\\", current},                   // a drive root
        {"help_file_path C:\\NOHELP", "", current},                 // missing directory
        {"help_file_path = C:\\HELP", "", current},                 // the value is "="
        {"help_file_path HELP", "", current},                       // no drive
        {"data_file_path C:\\RADIO\\DATA", "", "C:\\RADIO\\DATA"},  // a directory
        {"data_file_path C:\\RADIO\\DATA\\FLEET1", "", "C:\\RADIO\\DATA\\FLEET1"},  // a file
        {"data_file_path C:\\RADIO\\DATA\\NEW", "", "C:\\RADIO\\DATA\\"},  // a new name
        {"data_file_path C:\\MISSING\\DATA", "", current},          // unusable: the default
        {"data_file_path C:\\", "", "C:\\"},
        {"data_file_path Q:\\DATA", "", current},                   // no such drive
    };
    for (const Case& c : cases) {
        auto [help, data] = paths_of(c.line);
        EXPECT_EQ(help, c.help) << c.line;
        EXPECT_EQ(data, c.data) << c.line;
    }
}

TEST_F(ConfigPathsTest, PathsOverSixtyThreeCharactersAreRefused) {
    const std::string long_dir = "C:\\" + std::string(70, 'D');
    auto [help, data] = paths_of("help_file_path " + long_dir);
    EXPECT_EQ(help, "");
    std::tie(help, data) = paths_of("data_file_path " + long_dir);
    EXPECT_EQ(data, "C:\\WORK");
}

}  // namespace
}  // namespace hx::test
