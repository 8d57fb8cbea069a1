#include "files/open_reason.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.h"

namespace hx {
namespace {

struct Case {
    std::string path;
    std::string reason;
};

// Drive C: with DATA as its current directory, and A: a drive without a disk.
class OpenReason : public test::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        tree.dir("Data/Sub");
        tree.dir("Data/Folder.CPD");
        tree.dir("Data/.cache");
        tree.file("Data/Name.CPD", "S0\r\n");
        tree.file("Data/.hidden.CPD");
        ASSERT_EQ(::symlink("nowhere.CPD", tree.path("Data/Gone.CPD").c_str()), 0);
        host.set_drive('C', tree.root, "Data");
        faulty.not_ready_drives.assign(1, 'A');
    }
    void run(const std::vector<Case>& cases) {
        for (const auto& c : cases)
            EXPECT_EQ(file_open_reason(c.path), c.reason) << "\"" << c.path << "\"";
    }
};

TEST_F(OpenReason, NamesWhatIsWrongWithThePathAsGiven) {
    run({
        // The file is missing, its directories are there.
        {"C:\\DATA\\NONE.CPD", "no such file"},
        {"SUB\\NONE.CPD", "no such file"},
        {"C:\\DATA\\.CACHE\\NONE.CPD", "no such file"},
        // The first directory that is missing, as typed, however deep.
        {"A\\B.CPD", "no such directory A"},
        {"c:\\nodir\\x.cpd", "no such directory c:\\nodir"},
        {"C:\\DATA\\NODIR\\X.CPD", "no such directory C:\\DATA\\NODIR"},
        {"C:\\NODIR\\DEEPER\\X.CPD", "no such directory C:\\NODIR"},
        {"C:\\Data\\Sub\\Gone\\X.CPD", "no such directory C:\\Data\\Sub\\Gone"},
        {"\\NODIR\\X.CPD", "no such directory \\NODIR"},
        // A part the path goes through is a file.
        {"C:\\DATA\\NAME.CPD\\X.CPD", "C:\\DATA\\NAME.CPD is not a directory"},
        {"Name.cpd\\Deeper\\X.CPD", "Name.cpd is not a directory"},
        {"C:\\DATA\\NAME.CPD\\", "C:\\DATA\\NAME.CPD is not a directory"},
        // The whole path is a directory.
        {"C:\\DATA\\FOLDER.CPD", "a directory has that name"},
        {"C:\\DATA\\", "a directory has that name"},
        {"C:\\DATA\\..", "a directory has that name"},
        {"C:", "a directory has that name"},
        {"\\", "a directory has that name"},
        {"C:\\DATA\\GONE.CPD", "a symbolic link to nothing"},
        // It is there and opens: nothing to explain.
        {"C:\\DATA\\NAME.CPD", ""},
        {"name.cpd", ""},
        {"C:\\DATA\\.HIDDEN.CPD", ""},
        {"..\\..\\..\\DATA\\NAME.CPD", ""},
        // Drives the layer does not have, or has without a disk.
        {"Q:\\X.CPD", "no such drive Q:"},
        {"1:\\X.CPD", "no such drive 1:"},
        {"a:\\X.CPD", "drive a: not ready"},
        // Names the layer looks nothing up by: nothing to say.
        {"", ""},
        {"C:\\DATA\\\\NAME.CPD", ""},
        {"C:\\DA*\\NAME.CPD", ""},
        {"C:\\DATA\\N*.CPD", ""},
        {std::string("C:\\DATA\\N\0AME.CPD", 17), ""},
        // Very long names are looked up and named whole.
        {"C:\\DATA\\" + std::string(5000, 'X') + ".CPD", "no such file"},
        {std::string(5000, 'D') + "\\X.CPD", "no such directory " + std::string(5000, 'D')},
    });
}

TEST_F(OpenReason, LeavesTheDosErrorStateAsTheFailedOpenLeftIt) {
    ASSERT_EQ(dosfs().open("C:\\NODIR\\X.CPD", DosOpen::READ_BINARY), nullptr);
    critical_error_code = 7;
    lib_errno = 9;
    EXPECT_EQ(file_open_reason("C:\\NODIR\\X.CPD"), "no such directory C:\\NODIR");
    EXPECT_EQ(dos_error_code, DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(critical_error_code, 7);
    EXPECT_EQ(lib_errno, 9);
}

TEST_F(OpenReason, TellsARefusedOpenFromAFileItCannotSee) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads and searches a mode 000 file and directory "
                        "anyway";
    tree.file("Data/Locked.CPD", "S0\r\n");
    tree.dir("Data/Shut");
    tree.file("Data/Shut/Inside.CPD");
    ASSERT_EQ(::chmod(tree.path("Data/Locked.CPD").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.path("Data/Shut").c_str(), 0), 0);
    run({
        {"C:\\DATA\\LOCKED.CPD", "not readable (permission denied)"},
        // The directory cannot be searched: whether the file is there is unknown.
        {"C:\\DATA\\SHUT\\INSIDE.CPD", ""},
        {"C:\\DATA\\SHUT\\DEEPER\\X.CPD", ""},
    });
}

}  // namespace
}  // namespace hx
