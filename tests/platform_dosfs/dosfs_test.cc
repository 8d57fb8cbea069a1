/*
 * Checks the DOS file calls that HostDosFs carries out on host directories: name matching,
 * searches, path lookup, line reads, and files replaced or created. Most tests use DosFsTree,
 * which builds a temporary tree and makes it drive C: with DATA as its current directory. A failed
 * call returns false or null and leaves its reason in dos_error_code, critical_error_code or
 * lib_errno, which stay set until something changes them; hence the calls of dosfs_state_reset
 * between checks. Written data takes the file's name only at close, so the tests look at the
 * directory before and after it.
 */
#include "platform/dosfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dosfs_faults.h"
#include "platform/dosfs_host.h"
#include "temp_tree.h"

namespace hx {
namespace {

using test::TempTree;

TEST(DosNameMatch, WildcardsAndExtensionsFollowDosRules) {
    // Matching ignores case and treats the name and the extension apart. A "?" may stand for
    // nothing only at the end of its part: "RADIO?.CPD" takes RADIO.CPD, but "RAD?O.CPD" does not
    // take RADO.CPD. The last case pairs many stars with a long name that cannot match, where
    // trying every way to share out the letters would take practically forever.
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "RADIO1.CPD", true},
        {"*.*", "README", true},
        {"*.*", "..", true},
        {"*", "README", true},
        {"*", "RADIO1.CPD", false},  // no "." in the pattern: names without an extension only
        {"*.CPD", "radio1.cpd", true},
        {"*.CPD", "RADIO1.CPDX", false},
        {"R*.*", "RADIO1.CPD", true},
        {"R*.*", "..", false},
        {"RADIO?.CPD", "RADIO1.CPD", true},
        {"RADIO?.CPD", "RADIO.CPD", true},  // a trailing "?" stands for padding
        {"RAD?O.CPD", "RADO.CPD", false},
        {"*1.CPD", "RADIO1.CPD", true},
        {"*1.CPD", "RADIO2.CPD", false},
        {"A.B.*", "a.b.CPD", true},
        {"DATA", "data", true},
        {"DATA", "DATA.OLD", false},
        {"*.*", "", true},
        {"**********x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// A small tree seen as drive C:. The host names mix upper and lower case, so a lookup typed in DOS
// capitals passes only if case is ignored.
class DosFsTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The error codes are global, so what an earlier test left in them is cleared first.
        dosfs_state_reset();
        tree.dir("Data/Sub");
        tree.dir("data2");
        tree.dir("X");
        tree.file("Data/Radio1.CPD", "one\r\n");
        tree.file("Data/radio2.cpd", "two\n");
        tree.file("Data/notes.txt", "x");
        tree.file("Data/.hidden.CPD", "h");
        tree.file("ROOT.CPD", "r");
        fs.set_drive('C', tree.root, "DATA");
        dosfs_set(&fs);
    }
    // fs is a member of the fixture, so the file system set in SetUp is withdrawn before fs goes
    // away.
    void TearDown() override { dosfs_set(nullptr); }

    // Collects what find_first and the following find_next calls deliver, with "/" after
    // directories. Nothing is sorted here, so the expected lists also fix the order in which
    // entries are found.
    std::vector<std::string> search(const std::string& pattern, uint8_t mask) {
        std::vector<std::string> out;
        DosFind f;
        for (bool ok = fs.find_first(pattern, mask, f); ok; ok = fs.find_next(f))
            out.push_back(f.name + (f.attr & DOSATTR_DIRECTORY ? "/" : ""));
        return out;
    }

    // Members are destroyed in reverse order, so fs goes before the tree that its drive points
    // into.
    TempTree tree;
    HostDosFs fs;
};

TEST_F(DosFsTree, SearchMasksAdmitDirectoriesAndHiddenEntriesOnlyWhenAsked) {
    using V = std::vector<std::string>;
    // The entries come sorted without regard to case, which puts notes.txt before Radio1.CPD. The
    // hidden file is left out because the mask 0x10 asks for directories only.
    EXPECT_EQ(search("C:\\DATA\\*.*", 0x10), (V{"./", "../", "notes.txt", "Radio1.CPD", "radio2.cpd", "Sub/"}));
    EXPECT_EQ(search("C:\\data\\*.cpd", 0), (V{"Radio1.CPD", "radio2.cpd"}));
    EXPECT_EQ(search("C:\\DATA\\*.CPD", DOSATTR_HIDDEN), (V{".hidden.CPD", "Radio1.CPD", "radio2.cpd"}));
    // The root has no "." and "..".
    EXPECT_EQ(search("C:\\*.*", 0x10), (V{"Data/", "data2/", "ROOT.CPD", "X/"}));
    // A path without wildcards finds the directory's own entry, not its contents, and only when
    // the mask admits directories.
    EXPECT_EQ(search("C:\\DATA", 0x10), (V{"Data/"}));
    EXPECT_EQ(search("C:\\DATA", 0), V{});
    // Relative to the current directory of C:, and of the current drive.
    EXPECT_EQ(search("SUB", 0x10), (V{"Sub/"}));
    EXPECT_EQ(search("C:RADIO1.CPD", 0), (V{"Radio1.CPD"}));
    // Forward slashes separate parts as well, and the result carries the host's spelling of the
    // name, not the typed one.
    EXPECT_EQ(search("C:/Data/Radio1.cpd", 0), (V{"Radio1.CPD"}));
}

TEST_F(DosFsTree, FailedSearchesLeaveTheDosErrorCodes) {
    struct Case {
        const char* pattern;
        int16_t error;
    } cases[] = {
        {"C:\\DATA\\NONE.CPD", DOSERR_NO_MORE_FILES},
        {"C:\\DATA\\*.BAK", DOSERR_NO_MORE_FILES},
        {"C:\\", DOSERR_NO_MORE_FILES},  // a drive root is no entry
        {"C:\\DATA\\", DOSERR_NO_MORE_FILES},
        {"C:\\NODIR\\*.*", DOSERR_PATH_NOT_FOUND},
        {"C:\\ROOT.CPD\\X", DOSERR_PATH_NOT_FOUND},  // a file is no directory
        {"C:\\D*\\*.*", DOSERR_PATH_NOT_FOUND},    // wildcards only in the last part
        {"C:\\DATA\\\\X", DOSERR_PATH_NOT_FOUND},
        {"Q:\\DATA", DOSERR_INVALID_DRIVE},
        {"1:\\DATA", DOSERR_INVALID_DRIVE},
    };
    for (const auto& c : cases) {
        // Without the reset, a code left by the case before could pass for this one's.
        dosfs_state_reset();
        DosFind f;
        EXPECT_FALSE(fs.find_first(c.pattern, 0x10, f)) << c.pattern;
        EXPECT_EQ(dos_error_code, c.error) << c.pattern;
        // A wrong name or path is an ordinary error; the critical code is kept for a drive that
        // cannot be used.
        EXPECT_EQ(critical_error_code, 0) << c.pattern;
    }
    // The explicit length of 14 keeps the NUL and the 6 characters after it; without it the string
    // would stop after the 7 of C:\DATA. The search must refuse the name and not cut it at the
    // NUL, since DATA alone would be found.
    std::string with_nul("C:\\DATA\0\\..\\..", 14);
    DosFind f;
    EXPECT_FALSE(fs.find_first(with_nul, 0x10, f));
}

TEST_F(DosFsTree, DotDotNeverClimbsAboveTheRoot) {
    TempTree outside;  // a sibling of the drive's directory
    outside.file("SECRET.CPD", "s");
    // The last part of the path is the name under which the other tree would be reached from the
    // parent directory.
    std::string sibling = outside.root.substr(outside.root.rfind('/') + 1);
    DosFind f;
    EXPECT_FALSE(fs.find_first("C:\\..\\..\\" + sibling + "\\SECRET.CPD", 0, f));
    EXPECT_EQ(dos_error_code, DOSERR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs.find_first("C:\\..", 0x10, f));
    // ".." inside the drive works as usual.
    EXPECT_EQ(search("C:\\DATA\\SUB\\..\\..\\..\\ROOT.CPD", 0), std::vector<std::string>{"ROOT.CPD"});
    // On the host a single ".." would be enough to reach the sibling, so the null shows that the
    // path stops at the drive's root.
    EXPECT_EQ(fs.open("C:\\..\\" + sibling + "\\SECRET.CPD", DosOpen::READ_BINARY), nullptr);
}

TEST_F(DosFsTree, DriveWhoseRootIsGoneIsNotReady) {
    // Setting a drive to a missing directory is accepted; the failure appears at the first use, as
    // a critical error and not as a path not found.
    fs.set_drive('D', tree.path("no-such-dir"));
    DosFind f;
    EXPECT_FALSE(fs.find_first("D:\\*.*", 0x10, f));
    EXPECT_EQ(dos_error_code, DOSERR_CRITICAL_FAIL);
    EXPECT_EQ(critical_error_code, CRIT_DRIVE_NOT_READY);
    // Clearing the codes here makes sure that the one checked next comes from open and not from
    // the search.
    dosfs_state_reset();
    EXPECT_EQ(fs.open("D:\\X.CPD", DosOpen::REPLACE), nullptr);
    EXPECT_EQ(critical_error_code, CRIT_DRIVE_NOT_READY);
}

TEST_F(DosFsTree, CurrentDirectoryIsGivenInUpperCaseWithoutTheDrive) {
    std::string dir;
    // Two ways of counting drives meet here. current_drive starts with A as 0, so C is 2;
    // current_directory takes 0 for the current drive and 1 for A, so C is 3.
    EXPECT_EQ(fs.current_drive(), 2);
    ASSERT_TRUE(fs.current_directory(0, dir));
    EXPECT_EQ(dir, "DATA");
    fs.set_drive('C', tree.root, "Data\\Sub");
    ASSERT_TRUE(fs.current_directory(3, dir));
    EXPECT_EQ(dir, "DATA\\SUB");
    fs.set_drive('C', tree.root);
    ASSERT_TRUE(fs.current_directory(3, dir));
    EXPECT_EQ(dir, "");
    // 1 is drive A, which has not been set up.
    EXPECT_FALSE(fs.current_directory(1, dir));
    EXPECT_EQ(dos_error_code, DOSERR_INVALID_DRIVE);
}

TEST(HostDosFs, DriveCIsTheHostRootWithTheProcessDirectory) {
    // No set_drive here: this tests the drive that a fresh HostDosFs starts with.
    HostDosFs host;
    std::string dir;
    ASSERT_TRUE(host.current_directory(0, dir));
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    std::string expected;
    // The loop starts after the leading slash, since the DOS form has none: /usr/lib becomes
    // USR\LIB.
    for (const char* p = cwd + 1; *p; ++p)
        expected += *p == '/' ? '\\' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    EXPECT_EQ(dir, expected);
    DosFind f;
    // The host's /tmp must turn up as a directory at the root of C:.
    EXPECT_TRUE(host.find_first("C:\\TMP", 0x10, f));
}

// A line ends at LF, CR LF or CR alone; one longer than the buffer is handed
// on as its first characters and its line end, the rest dropped; one that
// fits without its line end is handed on whole.
TEST_F(DosFsTree, LineReadsKeepTheLineEndAndDropTheRestOfALongLine) {
    tree.file("Data/lines.cpd", "abc\r\nfirst\r\nsecond\nabcdefghij\nmac\rmacintosh\r\r\nlast");
    auto file = fs.open("C:\\DATA\\LINES.CPD", DosOpen::READ_BINARY);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->device_info() & DEVINFO_CHAR_DEVICE, 0);
    // Six bytes hold five characters and the closing NUL. "abc" with CR LF is exactly five and
    // fits; "first" fills the room, so its CR LF is swallowed; "second" is one too long and gives
    // up two letters for its LF, leaving "seco". After macintosh the first CR ends the line, and
    // the CR LF that follows is an empty line of its own.
    char buf[6];
    std::vector<std::string> got;
    while (file->read_line(buf, sizeof buf) > 0) got.push_back(buf);
    EXPECT_EQ(got, (std::vector<std::string>{"abc\r\n", "first", "seco\n", "abcd\n", "mac\r",
                                             "maci\r", "\r\n", "last"}));
    ASSERT_TRUE(file->rewind());
    // After the rewind the first line, "abc" with CR LF, comes again with its five characters.
    EXPECT_EQ(file->read_line(buf, sizeof buf), 5);
    EXPECT_TRUE(file->close());
}

// Lines about as long as the buffer, at the sizes the readers use (codeplug
// files 150, help 82, 200) and one small: a line whose characters fit keeps
// them all and as much of its line end as fits, and what is left of its line
// end is read with it; a longer one gives up its last kept characters to its
// line end. Either way the next line comes next.
TEST_F(DosFsTree, LinesAtTheBufferLimitKeepEveryCharacterThatFits) {
    // Lengths count from the room. With a buffer of 6 the room is 5, so length -1 with CR LF is a
    // line of 4 letters: binary reading gives the 4 letters and CR, text reading the 4 letters and
    // LF. Length 1 with CR LF is 6 letters: binary reading keeps 3 and CR LF, text reading 4 and
    // LF. At length 0 the letters fill the room and no line end is handed on.
    struct Case {
        int length;  // of the line without its end, from the buffer's room (size - 1)
        const char* end;
        int binary_kept;  // characters of the line handed on, from the room
        const char* binary_end;
        int text_kept;
        const char* text_end;
    } cases[] = {
        {-2, "\n", -2, "\n", -2, "\n"},    {-2, "\r\n", -2, "\r\n", -2, "\n"},
        {-2, "\r", -2, "\r", -2, "\n"},    {-1, "\n", -1, "\n", -1, "\n"},
        {-1, "\r\n", -1, "\r", -1, "\n"},  {-1, "\r", -1, "\r", -1, "\n"},
        {0, "\n", 0, "", 0, ""},           {0, "\r\n", 0, "", 0, ""},
        {0, "\r", 0, "", 0, ""},           {1, "\n", -1, "\n", -1, "\n"},
        {1, "\r\n", -2, "\r\n", -1, "\n"}, {1, "\r", -1, "\r", -1, "\n"},
    };
    std::string letters;
    // The longest line needed is 200 letters, for the buffer of 200. The running alphabet makes a
    // lost or repeated letter show up.
    for (int i = 0; i < 260; ++i) letters += static_cast<char>('a' + i % 26);
    for (int size : {6, 82, 150, 200}) {
        const int room = size - 1;
        for (const Case& c : cases) {
            const std::string line = letters.substr(0, static_cast<std::size_t>(room + c.length));
            // The short second line shows whether anything of the first was left unread: a
            // leftover letter or LF would come out in front of "nx".
            tree.file("Data/edge.cpd", line + c.end + "nx" + c.end);
            for (bool text : {false, true}) {
                // The line end is spelled out because a raw CR or LF would garble the failure
                // message.
                const char* end_name = c.end[1] ? " CR LF" : c.end[0] == '\r' ? " CR" : " LF";
                SCOPED_TRACE(std::to_string(size) + (text ? " text " : " binary ") +
                             std::to_string(line.size()) + end_name);
                auto file =
                    fs.open("C:\\DATA\\EDGE.CPD", text ? DosOpen::READ_TEXT : DosOpen::READ_BINARY);
                ASSERT_NE(file, nullptr);
                const int kept = room + (text ? c.text_kept : c.binary_kept);
                const std::string first = line.substr(0, static_cast<std::size_t>(kept)) +
                                          (text ? c.text_end : c.binary_end);
                std::vector<char> buf(static_cast<std::size_t>(size));
                EXPECT_EQ(file->read_line(buf.data(), size), static_cast<int>(first.size()));
                EXPECT_EQ(std::string(buf.data()), first);
                file->read_line(buf.data(), size);
                EXPECT_EQ(std::string(buf.data()), std::string("nx") + (text ? "\n" : c.end));
                // A third read finds the end of the file, so the two lines were not split into
                // more pieces.
                EXPECT_EQ(file->read_line(buf.data(), size), 0);
            }
        }
    }
}

TEST_F(DosFsTree, TextReadsTurnEveryLineEndIntoLfAndEndAtCtrlZ) {
    // In "two\r\r\n" the first CR ends the line and the CR LF after it makes an empty one. The
    // literal is split after \x1A because the "a" of "after" would otherwise be read as another
    // hex digit.
    tree.file("Data/t.hlp", "one\r\ntwo\r\r\nthree\rfour\n\x1A" "after\n");
    auto file = fs.open("C:\\DATA\\T.HLP", DosOpen::READ_TEXT);
    ASSERT_NE(file, nullptr);
    char buf[80];
    std::vector<std::string> got;
    while (file->read_line(buf, sizeof buf) > 0) got.push_back(buf);
    EXPECT_EQ(got, (std::vector<std::string>{"one\n", "two\n", "\n", "three\n", "four\n"}));
}

TEST_F(DosFsTree, DevicesAreMarkedAndNeverHoldTheProgram) {
    ASSERT_EQ(::symlink("/dev/null", tree.path("Data/NULDEV.CPD").c_str()), 0);
    // Nobody writes to this pipe, so an open or a read that waited for a writer would hang the
    // test.
    ASSERT_EQ(::mkfifo(tree.path("Data/PIPE.CPD").c_str(), 0600), 0);
    for (const char* name : {"C:\\DATA\\NULDEV.CPD", "C:\\DATA\\PIPE.CPD"}) {
        auto file = fs.open(name, DosOpen::READ_TEXT);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_NE(file->device_info() & DEVINFO_CHAR_DEVICE, 0) << name;
        char buf[16];
        // A device with nothing to give reads like the end of a file.
        EXPECT_EQ(file->read_line(buf, sizeof buf), 0) << name;  // nothing waiting: no wait
        DosFind f;
        ASSERT_TRUE(fs.find_first(name, 0, f)) << name;  // devices are found by any mask
        EXPECT_EQ(f.attr, DOSATTR_DEVICE);
    }
    dosfs_state_reset();
    EXPECT_EQ(fs.open("C:\\DATA\\SUB", DosOpen::READ_BINARY), nullptr);
    EXPECT_EQ(dos_error_code, DOSERR_ACCESS_DENIED);
    // The directory exists and only the last part is missing, which gives file not found; a
    // missing directory on the way, as in the next open, gives path not found.
    EXPECT_EQ(fs.open("C:\\DATA\\NOFILE.CPD", DosOpen::READ_BINARY), nullptr);
    EXPECT_EQ(dos_error_code, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(fs.open("C:\\NODIR\\NOFILE.CPD", DosOpen::READ_BINARY), nullptr);
    EXPECT_EQ(dos_error_code, DOSERR_PATH_NOT_FOUND);
}

TEST_F(DosFsTree, ReplacingTakesEffectOnlyAtAGoodClose) {
    // The name is typed in capitals while the host file is Radio1.CPD; the open has to find that
    // file and replace it under its own name.
    auto file = fs.open("C:\\DATA\\RADIO1.CPD", DosOpen::REPLACE);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new\r\n", 5));
    EXPECT_EQ(tree.read("Data/Radio1.CPD"), "one\r\n");  // still the old file
    ASSERT_TRUE(file->close());
    EXPECT_EQ(tree.read("Data/Radio1.CPD"), "new\r\n");
    // No second file beside it differing in case, no temporary file left.
    EXPECT_EQ(tree.names("Data"), (std::vector<std::string>{".hidden.CPD", "Radio1.CPD", "Sub", "notes.txt",
                                                             "radio2.cpd"}));

    file = fs.open("C:\\DATA\\RADIO2.CPD", DosOpen::REPLACE);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("half", 4));
    file.reset();  // given up without a close
    EXPECT_EQ(tree.read("Data/radio2.cpd"), "two\n");
    EXPECT_EQ(tree.names("Data").size(), 5u);
}

// A file to create never replaces one: a name taken before the open fails
// the open, one taken by another program while it was written fails the
// close, and the other program's file stays with no temporary left beside it.
TEST_F(DosFsTree, CreatingNeverReplacesAFile) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporaries" : "named temporaries");
        // The switch picks which kind of temporary holds the data until close, one without a
        // directory entry or one with a name, and both must keep the same rules.
        fs.unnamed_temps = unnamed;
        dosfs_state_reset();
        EXPECT_EQ(fs.open("C:\\DATA\\radio1.cpd", DosOpen::CREATE), nullptr);
        EXPECT_EQ(dos_error_code, DOSERR_FILE_EXISTS);
        EXPECT_EQ(tree.read("Data/Radio1.CPD"), "one\r\n");

        // Each round needs its own name, since the other program's file from the first round is
        // still there in the second.
        const std::string name = unnamed ? "NEW1.CPD" : "NEW2.CPD";
        auto file = fs.open("C:\\DATA\\" + name, DosOpen::CREATE);
        // The name is still free here, so the open succeeds and the clash can only be noticed at
        // the close.
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write("mine", 4));
        tree.file("Data/" + name, "theirs");  // another program's save, meanwhile
        dosfs_state_reset();
        EXPECT_FALSE(file->close());
        EXPECT_EQ(dos_error_code, DOSERR_FILE_EXISTS);
        EXPECT_EQ(lib_errno, EEXIST);
        EXPECT_EQ(tree.read("Data/" + name), "theirs");

        // The unlink at the end of the round frees this name, so that the second round can create
        // it again.
        file = fs.open("C:\\DATA\\Fresh.CPD", DosOpen::CREATE);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write("new", 3));
        EXPECT_FALSE(tree.exists("Data/Fresh.CPD"));  // not before the close
        ASSERT_TRUE(file->close());
        EXPECT_EQ(tree.read("Data/Fresh.CPD"), "new");
        // Named temporaries begin with ".hx-"; rfind with position 0 tests for just that
        // beginning.
        for (const std::string& entry : tree.names("Data")) EXPECT_NE(entry.rfind(".hx-", 0), 0u);
        ::unlink(tree.path("Data/Fresh.CPD").c_str());
    }
}

// A save killed half-way (the process gone without a close, as after kill -9)
// keeps the old file; an unnamed temporary leaves nothing, a named one is
// removed by the next save once it is some seconds old and nobody holds it.
TEST_F(DosFsTree, TemporariesOfAKilledSaveDoNotStay) {
    // The directory as SetUp left it, with no temporary in it.
    const std::vector<std::string> data{".hidden.CPD", "Radio1.CPD", "Sub", "notes.txt",
                                        "radio2.cpd"};
    auto temps = [&] {
        std::vector<std::string> out;
        for (const std::string& name : tree.names("Data"))
            if (name.rfind(".hx-", 0) == 0) out.push_back(name);
        return out;
    };
    // Sets the file's times a minute back, which saves waiting for the temporary to grow old.
    auto age = [&](const std::string& name) {
        const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("Data/" + name).c_str(), old, 0), 0);
    };
    // Saves RADIO1.CPD, while the leftover comes from a save of RADIO2.CPD: clearing up covers the
    // whole directory, not only the file being saved.
    auto save = [&](const char* text) {
        auto file = fs.open("C:\\DATA\\RADIO1.CPD", DosOpen::REPLACE);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write(text, std::strlen(text)));
        ASSERT_TRUE(file->close());
    };
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporaries" : "named temporaries");
        fs.unnamed_temps = unnamed;
        // The child stands for the killed program. When it ends the system closes its files, so
        // any lock it held on the temporary is gone too.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto file = fs.open("C:\\DATA\\RADIO2.CPD", DosOpen::REPLACE);
            if (file) file->write("half", 4);
            ::_exit(file ? 0 : 1);  // no close, no destructor
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 0 means that the child exited normally and that its open had worked, so the save
        // really was begun.
        ASSERT_EQ(status, 0);
        EXPECT_EQ(tree.read("Data/radio2.cpd"), "two\n");
        const std::vector<std::string> left = temps();
        ASSERT_EQ(left.size(), unnamed ? 0u : 1u);
        // An unnamed temporary vanished with the child, so there is nothing for the later saves to
        // remove.
        if (unnamed) continue;

        save("young");  // a temporary seconds old may belong to a save that is starting
        EXPECT_EQ(temps(), left);
        // From here on the temporary is old enough, and only the lock taken below still protects
        // it.
        age(left[0]);
        // A flock belongs to the open file, not to the process, so a lock taken here also counts
        // against the save made in this same process.
        const int held = ::open(tree.path("Data/" + left[0]).c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        save("held");  // a locked one belongs to a save still running
        EXPECT_EQ(temps(), left);
        ::close(held);
        // The close above dropped the lock, so the leftover is now both old and free, and this
        // save removes it.
        save("stale");
        EXPECT_EQ(tree.names("Data"), data);
        EXPECT_EQ(tree.read("Data/Radio1.CPD"), "stale");
    }
}

TEST_F(DosFsTree, NewFilesGetTheNameAsTypedInTheDirectoryFound) {
    // The directories are found without regard to case, as Data/Sub, while the new file keeps the
    // capitals and small letters it was typed with.
    auto file = fs.open("c:\\data\\sub\\New1.CPD", DosOpen::REPLACE);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("x", 1));
    ASSERT_TRUE(file->close());
    EXPECT_EQ(tree.names("Data/Sub"), std::vector<std::string>{"New1.CPD"});
    struct stat st;
    ASSERT_EQ(::stat(tree.path("Data/Sub/New1.CPD").c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // The finished file has the modes of an ordinary new one: with a mask of 022 that is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(DosFsTree, ReplacingKeepsModesAndLinksAndRefusesReadOnlyFiles) {
    ::chmod(tree.path("Data/radio2.cpd").c_str(), 0640);
    // The link leads to the file whose modes were just set to 0640, so one save tests both the
    // link and the modes.
    ASSERT_EQ(::symlink("radio2.cpd", tree.path("Data/LINK.CPD").c_str()), 0);
    auto file = fs.open("C:\\DATA\\LINK.CPD", DosOpen::REPLACE);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("via link", 8));
    ASSERT_TRUE(file->close());
    struct stat st;
    // lstat looks at the link itself. Had the new file simply taken the name LINK.CPD, a plain
    // file would stand here and radio2.cpd would be unchanged.
    ASSERT_EQ(::lstat(tree.path("Data/LINK.CPD").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(tree.read("Data/radio2.cpd"), "via link");
    ASSERT_EQ(::stat(tree.path("Data/radio2.cpd").c_str(), &st), 0);
    // Under a mask of 022 a new file would have 0644, so 0640 there shows that the modes were
    // carried over from the old one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    if (::geteuid() != 0) {  // root writes to any file
        ::chmod(tree.path("Data/Radio1.CPD").c_str(), 0444);
        dosfs_state_reset();
        EXPECT_EQ(fs.open("C:\\DATA\\RADIO1.CPD", DosOpen::REPLACE), nullptr);
        EXPECT_EQ(dos_error_code, DOSERR_ACCESS_DENIED);
    }
    dosfs_state_reset();
    EXPECT_EQ(fs.open("C:\\DATA\\SUB", DosOpen::REPLACE), nullptr);
    EXPECT_EQ(dos_error_code, DOSERR_ACCESS_DENIED);
    // Wildcards are for searches; a file to write needs one definite name.
    EXPECT_EQ(fs.open("C:\\DATA\\*.CPD", DosOpen::REPLACE), nullptr);
    // No name before the extension: nothing is created, and a hidden file stays as it is.
    EXPECT_EQ(fs.open("C:\\DATA\\.CPD", DosOpen::REPLACE), nullptr);
    EXPECT_EQ(fs.open("C:\\DATA\\.HIDDEN.CPD", DosOpen::REPLACE), nullptr);
    EXPECT_FALSE(tree.exists("Data/.CPD"));
    // The same hidden name can be opened for reading; it is replacing it that is refused.
    EXPECT_NE(fs.open("C:\\DATA\\.HIDDEN.CPD", DosOpen::READ_BINARY), nullptr);
}

// Puts FaultyDosFs in front of the fixture's file system. fs belongs to the base class and so
// exists before faulty is built on it. The tests call faulty directly, because SetUp registers the
// plain fs.
class FaultyDosFsTest : public DosFsTree {
protected:
    FaultyDosFs faulty{fs};
};

TEST_F(FaultyDosFsTest, InjectsNotReadyAndWriteProtect) {
    // The drive is listed as a capital letter, yet the path below with a small "c:" is caught as
    // well.
    faulty.not_ready_drives = "C";
    DosFind f;
    EXPECT_FALSE(faulty.find_first("c:\\DATA", 0x10, f));
    EXPECT_EQ(critical_error_code, CRIT_DRIVE_NOT_READY);
    EXPECT_EQ(dos_error_code, DOSERR_CRITICAL_FAIL);
    std::string dir;
    // Drive 0 is the current drive, here C, so the fault reaches this call too.
    EXPECT_FALSE(faulty.current_directory(0, dir));

    faulty.not_ready_drives.clear();
    faulty.write_protected = true;
    dosfs_state_reset();
    // A value other than the expected one is put in first, which shows that the failing open
    // really writes the code.
    critical_error_code = 7;
    EXPECT_EQ(faulty.open("C:\\DATA\\NEW.CPD", DosOpen::REPLACE), nullptr);
    EXPECT_EQ(critical_error_code, CRIT_WRITE_PROTECT);
    EXPECT_EQ(dos_error_code, DOSERR_CRITICAL_FAIL);
    // Write protection stops only opens for writing; reading goes through to the real file.
    EXPECT_NE(faulty.open("C:\\DATA\\RADIO1.CPD", DosOpen::READ_BINARY), nullptr);
}

TEST_F(FaultyDosFsTest, FullDiskWritesWhatFitsAndFailsWithEnospc) {
    // With room for 6 bytes the first write takes 4. Of the next 4 only 2 fit, so that write fails
    // with ENOSPC and the count stands at 6.
    faulty.disk_space = 6;
    auto file = faulty.open("C:\\DATA\\RADIO1.CPD", DosOpen::REPLACE);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("abcd", 4));
    EXPECT_FALSE(file->write("efgh", 4));
    EXPECT_EQ(lib_errno, ENOSPC);
    EXPECT_EQ(faulty.bytes_written, 6);
    // The file is dropped without a close after the failed write, so the half-written data must
    // not replace the old contents.
    file.reset();
    EXPECT_EQ(tree.read("Data/Radio1.CPD"), "one\r\n");

    // -1 lifts the space limit, so the write succeeds and the error comes only at the close.
    faulty.disk_space = -1;
    faulty.close_error = EIO;
    file = faulty.open("C:\\DATA\\RADIO1.CPD", DosOpen::REPLACE);
    ASSERT_TRUE(file->write("abcd", 4));
    EXPECT_FALSE(file->close());
    EXPECT_EQ(lib_errno, EIO);
    EXPECT_EQ(tree.read("Data/Radio1.CPD"), "one\r\n");
    // The five entries are those of SetUp, so neither failed save left a temporary behind.
    EXPECT_EQ(tree.names("Data").size(), 5u);
}

}  // namespace
}  // namespace hx
