/*
 * Checks how a topic number and the help path become a file name, where that file is looked for
 * and what may be opened. The tests that open files first build a tree under the fixture's dir,
 * then set the configured path or the fallback directory, and finally compare the first line read
 * or expect a null handle. The text in each file tells which directory it came from. The last test
 * covers finding the program's own help directory from the path of its executable.
 */
#include <filesystem>
#include <string>

#include "help_fixture.h"

namespace hx {
namespace {

namespace fs = std::filesystem;
using HelpFilesTest = HelpTest;

// A null handle and a file with nothing to read both give "", so a match with real text proves
// that the file was opened and read.
std::string first_line(const std::unique_ptr<DosFile>& f) {
    char buf[100] = {};
    if (!f || f->read_line(buf, sizeof buf) <= 0) return "";
    return buf;
}

TEST_F(HelpFilesTest, FileNameIsThePathOneBackslashAndThreeDigits) {
    struct Case {
        const char* path;
        int16_t topic;
        const char* name;
    } cases[] = {
        {"", 13, "K7QUT013.HLP"},
        {"", 720, "K7QUT720.HLP"},
        {"", 600, "K7QUT600.HLP"},
        {"C:\\HELP", 600, "C:\\HELP\\K7QUT600.HLP"},
        {"C:\\HELP\\", 600, "C:\\HELP\\K7QUT600.HLP"},
        {"C:\\", 13, "C:\\K7QUT013.HLP"},
    };
    // Each case replaces the path set by the one before. Topic 13 is padded to 013, and a path
    // already ending in a backslash gets no second one.
    for (const Case& c : cases) {
        ASSERT_EQ(help_path_set(c.path), 1);
        EXPECT_EQ(help_file_name(c.topic), c.name) << "path '" << c.path << "'";
    }
}

TEST_F(HelpFilesTest, PathOfMoreThanSixtyFourCharactersIsRefusedAndTheOldOneKept) {
    // Three characters and 61 make exactly 64, the longest path taken; the added B makes 65.
    const std::string longest = "C:\\" + std::string(61, 'A');
    EXPECT_EQ(help_path_set(longest.c_str()), 1);
    EXPECT_EQ(help_path(), longest);
    EXPECT_EQ(video.bells, 0);

    EXPECT_EQ(help_path_set((longest + "B").c_str()), 0);
    EXPECT_EQ(help_path(), longest);
    // 28 is the length of the message.
    EXPECT_EQ(at(2, 42, 28), "Help text path name too long");
    EXPECT_EQ(video.bells, 1);
}

TEST_F(HelpFilesTest, DirectoriesAndNamesAreFoundWhateverTheirCase) {
    fs::create_directories(dir + "/Radio/help");
    write_file("Radio/help/k7qut013.hlp", "found\r\n");
    ASSERT_EQ(help_path_set("C:\\RADIO\\HELP"), 1);
    // The file holds CR LF but the line comes back with LF alone.
    EXPECT_EQ(first_line(help_file_open(13)), "found\n");
    EXPECT_EQ(help_file_open(14), nullptr);
}

TEST_F(HelpFilesTest, WithoutHelpPathTheCurrentDirectoryComesBeforeTheProgramsOwn) {
    fs::create_directories(dir + "/work");
    fs::create_directories(dir + "/own");
    write_file("own/K7QUT013.HLP", "own\r\n");
    write_file("own/K7QUT014.HLP", "own\r\n");
    write_file("work/K7QUT014.HLP", "current\r\n");
    drive_c.set_drive('C', dir, "WORK");
    help_dir_default_set((dir + "/own").c_str());

    // Topic 13 exists only in own, 14 in both places and 15 in neither, which shows the fallback,
    // the order and the failure in turn.
    EXPECT_EQ(first_line(help_file_open(13)), "own\n");
    EXPECT_EQ(first_line(help_file_open(14)), "current\n");
    EXPECT_EQ(help_file_open(15), nullptr);
}

TEST_F(HelpFilesTest, AConfiguredHelpPathIsTheOnlyPlaceLookedIn) {
    fs::create_directories(dir + "/configured");
    fs::create_directories(dir + "/own");
    write_file("own/K7QUT013.HLP", "own\r\n");
    // own is made both the current directory and the default, so either fallback would find topic
    // 13 if it were still tried.
    drive_c.set_drive('C', dir, "OWN");
    help_dir_default_set((dir + "/own").c_str());
    ASSERT_EQ(help_path_set("C:\\CONFIGURED"), 1);
    EXPECT_EQ(help_file_open(13), nullptr);
}

TEST_F(HelpFilesTest, OnlyDiskFilesOpen) {
    fs::create_directories(dir + "/K7QUT013.HLP");
    use_dir_as_help_path();
    EXPECT_EQ(help_file_open(13), nullptr);
    fs::create_symlink("/dev/zero", dir + "/K7QUT014.HLP");  // would never end
    EXPECT_EQ(help_file_open(14), nullptr);
    // Setting the path succeeds even though the drive is absent; only the opening fails.
    ASSERT_EQ(help_path_set("D:\\HELP"), 1);  // a drive the program does not have
    EXPECT_EQ(help_file_open(13), nullptr);
}

TEST_F(HelpFilesTest, OwnHelpDirectoryFollowsTheExecutable) {
    const std::string compiled_in = help_dir_default();
    // Installed: <prefix>/bin/prog and <prefix>/share/hx715util/help.
    fs::create_directories(dir + "/usr/bin");
    fs::create_directories(dir + "/usr/share/hx715util/help");
    write_file("usr/share/hx715util/help/K7QUT013.HLP", "x\r\n");
    // Both sides are made canonical so that a different spelling of the same directory still
    // compares equal.
    EXPECT_EQ(fs::canonical(help_dir_locate((dir + "/usr/bin/hx715util").c_str())),
              fs::canonical(dir + "/usr/share/hx715util/help"));
    // Run from a build directory inside the source tree.
    fs::create_directories(dir + "/src/build");
    fs::create_directories(dir + "/src/help");
    write_file("src/help/K7QUT013.HLP", "x\r\n");
    EXPECT_EQ(fs::canonical(help_dir_locate((dir + "/src/build/hx715util").c_str())),
              fs::canonical(dir + "/src/help"));
    // A help/ beside it that holds no texts does not count.
    fs::create_directories(dir + "/other/bin");
    fs::create_directories(dir + "/other/help");
    EXPECT_EQ(help_dir_locate((dir + "/other/bin/hx715util").c_str()), compiled_in);
    EXPECT_EQ(help_dir_locate(""), compiled_in);
}

}  // namespace
}  // namespace hx
