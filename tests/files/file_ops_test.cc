#include "files/file_ops.h"

#include <unistd.h>

#include <cerrno>

#include "files_fixture.h"

namespace hx {
namespace {

using V = std::vector<std::string>;

class FileOps : public test::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        tree.dir("Data");
        tree.file("Data/OLD.CPD", "old line 1\r\nold line 2\r\n");
        name = "C:\\DATA\\OLD ";
        out.lines = {"S0030000FC\r\n", "S1130000000102030405060708090A0B0C0D0E0F74\r\n", "S9030000FC\r\n"};
    }
    std::string name;  // the file, as the entry field would name it
    test::RecordingReader in;
    test::ListWriter out;
};

TEST_F(FileOps, LoadPassesEveryLineWithItsEndAndThenTheEndCall) {
    // The longest record the S-record format allows: 514 characters, as other
    // tools write it with the byte count FF.
    const std::string longest = "S3FF0000B600" + std::string(500, '0') + "01";
    ASSERT_EQ(longest.size(), 514u);
    const int room = LINE_READ_SIZE - 1;  // the characters a line keeps at the most
    const std::string x(room, 'x');
    struct Case {
        const char* name;
        std::string content;
        V lines;
    } cases[] = {
        {"CRLF", "one\r\ntwo\r\n", {"one\r\n", "two\r\n"}},
        {"LF", "one\ntwo\n", {"one\n", "two\n"}},
        {"NOEND", "only line", {"only line"}},
        {"EMPTY", "", {}},
        {"CR", "one\rtwo\r", {"one\r", "two\r"}},
        {"MIXED", "one\r\rtwo\n\rthree", {"one\r", "\r", "two\n", "\r", "three"}},
        // The longest record is read whole, with its line end as it stands,
        // and so is a line of 149 characters or more, the old limit.
        {"LONGEST", longest + "\r\nnext\r\n", {longest + "\r\n", "next\r\n"}},
        {"LONGESTLF", longest + "\nnext\n", {longest + "\n", "next\n"}},
        {"PAST149", std::string(200, 'x') + "\r\n", {std::string(200, 'x') + "\r\n"}},
        // An over-long line is one line: its first characters and its line
        // end; what lies past the limit is never read as a line of its own.
        {"LONG",
         std::string(room + 1, 'x') + "S9030000FC\r\nnext\r\n",
         {x.substr(2) + "\r\n", "next\r\n"}},
        {"LONGRECORD", longest + std::string(40, ' ') + "\r\n", {longest + "\r\n"}},
        {"LONGCR", std::string(600, 'x') + "\rnext\r", {x.substr(1) + "\r", "next\r"}},
        {"LONGLAST", std::string(600, 'x'), {x}},
        // A line that fits keeps every character; of its line end what fits.
        {"FULLCRLF", x + "\r\nnext\r\n", {x, "next\r\n"}},
        {"FULLLF", x + "\nnext\n", {x, "next\n"}},
        {"FULLCR", x.substr(1) + "\rnext\r", {x.substr(1) + "\r", "next\r"}},
        {"HALFCRLF", x.substr(1) + "\r\nnext\r\n", {x.substr(1) + "\r", "next\r\n"}},
    };
    for (const auto& c : cases) {
        tree.file(std::string("Data/") + c.name + ".CPD", c.content);
        test::RecordingReader r;
        name = std::string("C:\\DATA\\") + c.name + " ";
        EXPECT_EQ(file_load(name, "CPD", r.reader()), FE_OK) << c.name;
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.end_calls, 1) << c.name;
    }
}

TEST_F(FileOps, LoadStopsAtTheReadersRefusal) {
    tree.file("Data/R.CPD", "a\nb\nc\n");
    name = "C:\\DATA\\R";
    in.refuse_at = 1;
    EXPECT_EQ(file_load(name, "CPD", in.reader()), FE_READ);
    EXPECT_EQ(in.lines, V{"a\n"});
    EXPECT_EQ(in.end_calls, 0);  // reading stopped at once

    test::RecordingReader at_end;
    at_end.refuse_at = 3;
    EXPECT_EQ(file_load(name, "CPD", at_end.reader()), FE_READ);
    EXPECT_EQ(at_end.end_calls, 1);
}

TEST_F(FileOps, LoadRefusesAFileCutShortByAReadError) {
    tree.file("Data/CUT.CPD", "a\nb\nc\n");
    name = "C:\\DATA\\CUT";
    faulty.read_error_after = 2;
    EXPECT_EQ(file_load(name, "CPD", in.reader()), FE_READ);
    EXPECT_EQ(in.lines, (V{"a\n", "b\n"}));
    EXPECT_EQ(in.end_calls, 0);  // never handed over as a whole file
}

TEST_F(FileOps, LoadTakesABareNameFromTheCurrentDirectory) {
    host.set_drive('C', tree.root, "DATA");  // a name given on the command line
    name = "old";
    EXPECT_EQ(file_load(name, "CPD", in.reader()), FE_OK);
    EXPECT_EQ(in.lines, (V{"old line 1\r\n", "old line 2\r\n"}));
}

TEST_F(FileOps, LoadRefusesMissingFilesAndDevices) {
    name = "C:\\DATA\\NONE";
    EXPECT_EQ(file_load(name, "CPD", in.reader()), FE_OPEN);
    ASSERT_EQ(::symlink("/dev/zero", tree.path("Data/ZERO.CPD").c_str()), 0);
    name = "C:\\DATA\\ZERO";
    EXPECT_EQ(file_load(name, "CPD", in.reader()), FE_NOT_DISK_FILE);
    EXPECT_TRUE(in.lines.empty());
    EXPECT_EQ(in.end_calls, 0);

    tree.file("Data/EMPTY.CPD");
    name = "C:\\DATA\\EMPTY";
    EXPECT_EQ(file_load(name, "CPD", LineReader{}), FE_READ);  // no reader takes nothing, and never crashes
}

TEST_F(FileOps, SaveWritesExactlyTheWritersLinesFromItsFirstEveryTime) {
    EXPECT_EQ(file_save(name, "CPD", out.writer()), FE_OK);
    std::string expected = out.lines[0] + out.lines[1] + out.lines[2];
    EXPECT_EQ(tree.read("Data/OLD.CPD"), expected);
    name = "C:\\DATA\\NEW ";
    EXPECT_EQ(file_save(name, "CPD", out.writer()), FE_OK);
    EXPECT_EQ(tree.read("Data/NEW.CPD"), expected);
    EXPECT_EQ(out.restarts, 2);
    EXPECT_EQ(tree.names("Data"), (V{"NEW.CPD", "OLD.CPD"}));
}

TEST_F(FileOps, FailedSavesLeaveTheOldFileAsItWas) {
    struct Case {
        const char* what;
        long disk_space;
        long write_error_after;
        int close_error;
        FileError expected;
    } cases[] = {
        {"disk full at a write", 20, -1, 0, FE_DISK_FULL},
        {"write error", -1, 20, 0, FE_WRITE},
        {"disk full at the close", -1, -1, ENOSPC, FE_DISK_FULL},
        {"close error", -1, -1, EIO, FE_WRITE},
    };
    for (const auto& c : cases) {
        faulty.bytes_written = 0;
        faulty.disk_space = c.disk_space;
        faulty.write_error_after = c.write_error_after;
        faulty.close_error = c.close_error;
        EXPECT_EQ(file_save(name, "CPD", out.writer()), c.expected) << c.what;
        EXPECT_EQ(tree.read("Data/OLD.CPD"), "old line 1\r\nold line 2\r\n") << c.what;
        EXPECT_EQ(tree.names("Data"), V{"OLD.CPD"}) << c.what;  // no temporary file left
    }
}

TEST_F(FileOps, SaveReportsWriteProtectAndUnopenableFiles) {
    faulty.write_protected = true;
    EXPECT_EQ(file_save(name, "CPD", out.writer()), FE_READ_ONLY);
    EXPECT_EQ(tree.read("Data/OLD.CPD"), "old line 1\r\nold line 2\r\n");
    EXPECT_EQ(out.restarts, 0);

    faulty.write_protected = false;
    name = "C:\\NODIR\\NEW";
    EXPECT_EQ(file_save(name, "CPD", out.writer()), FE_OPEN);
    faulty.not_ready_drives = "A";
    name = "A:\\NEW";
    EXPECT_EQ(file_save(name, "CPD", out.writer()), FE_OPEN);
    // A field cut back to its directory names no file: nothing is written,
    // rather than a hidden ".CPD" that no listing or load could find.
    name = "C:\\DATA\\ ";
    EXPECT_EQ(file_save(name, "CPD", out.writer()), FE_OPEN);
    EXPECT_EQ(tree.names("Data"), V{"OLD.CPD"});
}

TEST_F(FileOps, SaveNeverReadsPastAnUnterminatedLine) {
    int calls = 0;
    LineWriter sloppy{nullptr, [&calls](char* buffer) -> int16_t {
                          if (calls++) return 1;
                          std::memset(buffer, 'z', LINE_BUFFER_SIZE);  // no terminating zero
                          return 0;
                      }};
    EXPECT_EQ(file_save(name, "CPD", sloppy), FE_OK);
    EXPECT_EQ(tree.read("Data/OLD.CPD"), std::string(LINE_BUFFER_SIZE, 'z'));
}

}  // namespace
}  // namespace hx
