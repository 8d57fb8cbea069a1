/*
 * Checks the name and path checks against a small directory tree that serves as drive C:. The
 * fixture builds the tree, and tables pair each input with the code it has to give. The tables of
 * the first four tests clear the DOS file state before each case, so that no case depends on the
 * one before it. The data path tests look at a second result as well: the text left in
 * files.data_file_path, which the dialogs share.
 */
#include "files/file_checks.h"

#include <unistd.h>

#include "files_fixture.h"

namespace hx {
namespace {

class FileChecks : public test::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        tree.dir("Data/Sub");
        // Mixed case on the disk, while the cases ask for NAME and name: the lookup has to ignore
        // case.
        tree.file("Data/Name.CPD", "S0\r\n");
        tree.file("Data/old.txt");
        // With the tag added, NULDEV is found but is a character device, which is how the save
        // check gets its FE_NOT_DISK_FILE.
        ASSERT_EQ(::symlink("/dev/null", tree.path("Data/NULDEV.CPD").c_str()), 0);
        tree.dir("Help");
        tree.file("Help/Topic.hlp");
        faulty.not_ready_drives = "A";  // a floppy drive without a disk
    }
    struct Case {
        const char* text;
        int16_t expected;
    };
    template <typename Check>
    void run(const std::vector<Case>& cases, Check check) {
        for (const auto& c : cases) {
            dosfs_state_reset();
            // The quotes make trailing blanks and an empty text visible in a failure message.
            EXPECT_EQ(check(c.text), c.expected) << "\"" << c.text << "\"";
        }
    }
};

TEST_F(FileChecks, LoadNameCheckWantsAnExistingDataFileWithoutExtension) {
    // The check adds the tag itself, so "C:\DATA\NAME " finds Data/Name.CPD and a typed extension
    // is refused. SUB fails because it is a directory and there is no SUB.CPD. Q: is not set up
    // and counts as a bad name; A: is there but not ready, which has its own code.
    run({{"C:\\DATA\\NAME ", FE_OK},
         {"c:\\data\\name", FE_OK},
         {"C:\\DATA\\NAME.X", FE_BAD_NAME},
         {"C:\\DATA\\N*M", FE_BAD_NAME},
         {"C:\\DATA\\NAM?", FE_BAD_NAME},
         {"DATA\\NAME", FE_BAD_NAME},
         {"C:NAME", FE_BAD_NAME},
         {"C:\\DATA\\NONE", FE_BAD_NAME},
         {"C:\\NODIR\\NAME", FE_BAD_NAME},
         {"C:\\DATA\\SUB", FE_BAD_NAME},
         {"Q:\\NAME", FE_BAD_NAME},
         {"A:\\NAME", FE_NO_DRIVE},
         {"", FE_BAD_NAME}},
        [](const std::string& field) { return load_name_check(field, "CPD"); });
}

TEST_F(FileChecks, SaveNameCheckTellsNewFilesExistingFilesAndDevicesApart) {
    run({{"C:\\DATA\\NAME ", FE_EXISTS},
         {"C:\\DATA\\NEW ", FE_OK},
         {"C:\\DATA\\SUB\\NEW", FE_OK},
         {"C:\\NODIR\\NEW", FE_BAD_NAME},
         {"C:\\DATA\\NULDEV", FE_NOT_DISK_FILE},
         {"C:\\DATA\\NEW.CPD", FE_BAD_NAME},
         {"C:\\DATA\\*", FE_BAD_NAME},
         {"DATA\\NEW", FE_BAD_NAME},
         {"Q:\\NEW", FE_BAD_NAME},
         {"A:\\NEW", FE_NO_DRIVE}},
        [](const std::string& field) { return save_name_check(field, "CPD"); });
}

TEST_F(FileChecks, DirSpecCheckAcceptsDirectoriesFilesAndPatternsInExistingDirectories) {
    // An entry passes as it stands (OLD.TXT) or with the tag added (NAME); NONE is found neither
    // way.
    run({{"C:\\ ", FE_OK},
         {"C:\\DATA", FE_OK},
         {"c:\\data\\sub  ", FE_OK},
         {"C:\\DATA\\OLD.TXT", FE_OK},
         {"C:\\DATA\\*.*", FE_OK},
         {"C:\\DATA\\*.BAK", FE_OK},  // matches nothing, but the directory is there
         {"C:\\DATA\\NAME", FE_OK},   // NAME.CPD
         {"C:", FE_BAD_DIRECTORY},
         {"C:DATA", FE_BAD_DIRECTORY},
         {"C:\\DATA\\.X", FE_BAD_DIRECTORY},
         {"C:\\NODIR\\*.*", FE_BAD_DIRECTORY},
         {"C:\\DATA\\NONE", FE_BAD_DIRECTORY},
         {"A:\\DATA", FE_NO_DRIVE},
         {"A:\\*.*", FE_NO_DRIVE}},
        [](const std::string& field) { return dir_spec_check(field, "CPD"); });
}

TEST_F(FileChecks, PathCheckSortsConfiguredPaths) {
    // Short enough, this name would be PATH_OTHER like C:\HELP\NEW, since its parent exists; only
    // its length makes it unusable.
    std::string long_path = "C:\\" + std::string(61, 'D');  // 64 characters
    tree.dir(std::string(60, 'D'));
    std::string sixty_three = "C:\\" + std::string(60, 'D');
    // Hides the fixture's Case, because the long paths are built at run time and need a
    // std::string to own them.
    struct Case {
        std::string path;
        int16_t expected;
    } cases[] = {
        {"C:\\", PATH_DIRECTORY},
        {"C:\\HELP", PATH_DIRECTORY},
        {"c:\\help\\", PATH_DIRECTORY},  // a final backslash names the same directory
        {sixty_three, PATH_DIRECTORY},
        {"C:\\HELP\\TOPIC", PATH_DATA_FILE},
        {"C:\\HELP\\NEW", PATH_OTHER},
        {"C:\\HELP\\TOPIC.HLP", PATH_OTHER},  // a file, but not one to add the tag to
        {"C:\\NODIR\\X", PATH_UNUSABLE},
        {"Q:\\HELP", PATH_UNUSABLE},
        {"A:\\HELP", PATH_UNUSABLE},
        {"=", PATH_UNUSABLE},
        {"", PATH_UNUSABLE},
        {"HELP", PATH_UNUSABLE},
        {"C:HELP", PATH_UNUSABLE},
        {"C:\\HELP\\.X", PATH_UNUSABLE},
        {"C:\\*", PATH_UNUSABLE},
        {long_path, PATH_UNUSABLE},
    };
    for (const auto& c : cases) {
        dosfs_state_reset();
        EXPECT_EQ(path_check(c.path, "hlp"), c.expected) << c.path;
    }
}

TEST_F(FileChecks, DataPathSetStoresThePathOrItsDirectory) {
    struct Case {
        const char* path;
        int16_t result;
        const char* stored;
    } cases[] = {
        {"C:\\DATA", PATH_DIRECTORY, "C:\\DATA"},
        {"C:\\", PATH_DIRECTORY, "C:\\"},
        {"C:\\DATA\\NAME", PATH_DATA_FILE, "C:\\DATA\\NAME"},
        {"C:\\DATA\\NEW", PATH_OTHER, "C:\\DATA\\"},
        {"C:\\NODIR\\NEW", PATH_UNUSABLE, ""},
        {"A:\\DATA", PATH_UNUSABLE, ""},
    };
    for (const auto& c : cases) {
        // A marker value: the unusable paths must empty the field, not leave the old path in it.
        files.data_file_path = "before";
        EXPECT_EQ(data_path_set(files, c.path, "CPD"), c.result) << c.path;
        EXPECT_EQ(files.data_file_path, c.stored) << c.path;
    }
}

TEST_F(FileChecks, DataPathDefaultIsTheCurrentDriveAndDirectory) {
    data_path_default(files);
    EXPECT_EQ(files.data_file_path, "C:\\");

    host.set_drive('C', tree.root, "data\\sub");
    data_path_default(files);
    EXPECT_EQ(files.data_file_path, "C:\\DATA\\SUB");

    // Deeper than 63 characters: the deepest directory above it that fits.
    std::string a(30, 'a'), b(29, 'b'), c(10, 'c');
    tree.dir(a + "/" + b + "/" + c);
    host.set_drive('C', tree.root, a + "\\" + b + "\\" + c);
    data_path_default(files);
    // 3 + 30 + 1 + 29 = 63 characters just fit; with the last directory it would be 74.
    EXPECT_EQ(files.data_file_path, "C:\\" + std::string(30, 'A') + "\\" + std::string(29, 'B'));

    host.set_drive('D', tree.path("Data"));
    // Drives count from 0 for A:, so 3 is D:, which stands at its root.
    host.set_current_drive(3);
    data_path_default(files);
    EXPECT_EQ(files.data_file_path, "D:\\");
}

}  // namespace
}  // namespace hx
