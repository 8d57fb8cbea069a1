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
    for (const Case& c : cases) {
        ASSERT_EQ(help_path_set(viewer.files, c.path), 1);
        EXPECT_EQ(help_file_name(viewer.files, c.topic), c.name) << "path '" << c.path << "'";
    }
}

TEST_F(HelpFilesTest, PathOfMoreThanSixtyFourCharactersIsRefusedAndTheOldOneKept) {
    const std::string longest = "C:\\" + std::string(61, 'A');
    EXPECT_EQ(help_path_set(viewer.files, longest.c_str()), 1);
    EXPECT_EQ(viewer.files.help_path, longest);
    EXPECT_EQ(video.bells, 0);

    EXPECT_EQ(help_path_set(viewer.files, (longest + "B").c_str()), 0);
    EXPECT_EQ(viewer.files.help_path, longest);
    EXPECT_EQ(at(2, 42, 28), "Help text path name too long");
    EXPECT_EQ(video.bells, 1);
}

// Where the text of a topic is looked for: with a help path configured, there
// alone, whatever the case of the names; without one, in the current
// directory and then in the program's own (here "own"). Only a disk file is a
// text: a directory of the name or a link to a device is none.
TEST_F(HelpFilesTest, ATopicsTextIsLookedForWhereTheHelpPathSays) {
    enum class Kind { TEXT, DIRECTORY, DEVICE_LINK };  // the link's device would never end
    struct Entry {
        const char* path;  // below the root of C:
        Kind kind;
        const char* text = "";
    };
    constexpr Kind T = Kind::TEXT;
    struct Opens {
        int16_t topic;
        const char* first_line;  // nullptr: no file opens
    };
    const struct {
        const char* what;
        std::vector<Entry> tree;
        const char* current;    // the current directory of C:
        const char* help_path;  // nullptr: none configured
        std::vector<Opens> opens;
    } cases[] = {
        {"directories and names in any case",
         {{"Radio/help/k7qut013.hlp", T, "found\r\n"}},
         "",
         "C:\\RADIO\\HELP",
         {{13, "found\n"}, {14, nullptr}}},
        {"no help path: the current directory before the own",
         {{"own/K7QUT013.HLP", T, "own\r\n"},
          {"own/K7QUT014.HLP", T, "own\r\n"},
          {"work/K7QUT014.HLP", T, "current\r\n"}},
         "WORK",
         nullptr,
         {{13, "own\n"}, {14, "current\n"}, {15, nullptr}}},
        {"a configured help path is the only place looked in",
         {{"configured", Kind::DIRECTORY}, {"own/K7QUT013.HLP", T, "own\r\n"}},
         "OWN",
         "C:\\CONFIGURED",
         {{13, nullptr}}},
        {"a directory or a device is no text",
         {{"K7QUT013.HLP", Kind::DIRECTORY}, {"K7QUT014.HLP", Kind::DEVICE_LINK}},
         "",
         "C:\\",
         {{13, nullptr}, {14, nullptr}}},
        {"a drive the program does not have",
         {{"HELP/K7QUT013.HLP", T, "x\r\n"}},
         "",
         "D:\\HELP",
         {{13, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        viewer.files = HelpFiles{};
        for (const Entry& e : c.tree) {
            const fs::path path = fs::path(dir) / e.path;
            fs::create_directories(e.kind == Kind::DIRECTORY ? path : path.parent_path());
            if (e.kind == Kind::TEXT) write_file(e.path, e.text);
            if (e.kind == Kind::DEVICE_LINK) fs::create_symlink("/dev/zero", path);
        }
        fs::create_directories(fs::path(dir) / "own");
        drive_c.set_drive('C', dir, c.current);
        help_dir_default_set(viewer.files, (dir + "/own").c_str());
        if (c.help_path) {
            ASSERT_EQ(help_path_set(viewer.files, c.help_path), 1);
        }
        for (const Opens& o : c.opens) {
            if (o.first_line) {
                EXPECT_EQ(first_line(help_file_open(viewer.files, o.topic)), o.first_line) << o.topic;
            } else {
                EXPECT_EQ(help_file_open(viewer.files, o.topic), nullptr) << o.topic;
            }
        }
    }
}

TEST_F(HelpFilesTest, OwnHelpDirectoryFollowsTheExecutable) {
    const std::string compiled_in = help_dir_default(viewer.files);
    // Installed: <prefix>/bin/prog and <prefix>/share/hx715util/help.
    fs::create_directories(dir + "/usr/bin");
    fs::create_directories(dir + "/usr/share/hx715util/help");
    write_file("usr/share/hx715util/help/K7QUT013.HLP", "x\r\n");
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
