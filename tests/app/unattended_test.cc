#include "app/unattended.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../serial/scratch_sysfs.h"
#include "app/compare.h"
#include "app/console.h"
#include "app/options.h"
#include "codeplug/codeplug_menu.h"
#include "codeplug/shop_log.h"
#include "config/settings.h"
#include "files/file_errors.h"
#include "files/file_ops.h"
#include "files/files_state.h"
#include "platform/dosfs.h"
#include "platform/dosfs_faults.h"
#include "platform/dosfs_host.h"
#include "platform/hash.h"
#include "platform/tty.h"
#include "radio_fixture.h"

namespace hx {
namespace {

// NAME.CPD programmed from the command line into the emulated radio; drive C:
// is a scratch directory.
class UnattendedTest : public RadioTest {
protected:
    void SetUp() override {
        RadioTest::SetUp();
        char pattern[] = "/tmp/hx-unattended-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        host.set_drive('C', dir);
        dosfs_set(&host);
        out.clear();
        console_capture(&out);
    }
    void TearDown() override {
        console_capture(nullptr);
        dosfs_set(nullptr);
        std::filesystem::remove_all(dir);
        RadioTest::TearDown();
    }
    void write_file(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }

    std::string dir;
    HostDosFs host;
    std::string out;
};

// The file of a good codeplug: header, 32 data records, end record.
std::string codeplug_file(const CodeplugImage& image) {
    SrecState file;
    file.file_image = image;
    std::string text;
    char line[SREC_WRITE_BUFFER];
    file.srec_restart = true;
    while (srec_write_line(file, line) == 0) text += line;
    return text;
}

// A file that gives no codeplug cell a byte is never programmed: an image of
// zeros passes every check and would wipe the radio's codeplug.
TEST_F(UnattendedTest, FileWithoutCodeplugDataIsNotProgrammed) {
    CodeplugImage one_cell{};
    one_cell[0x20] = 0x42;
    codeplug_fix_checksums(one_cell);  // as programming sends it
    std::string comment = "; fleet 1";
    comment.resize(LINE_READ_SIZE, ' ');  // from here on a good record, past the line limit
    const struct {
        const char* name;
        std::string text;
        int16_t checksums;
        int status;
        std::string output;
    } cases[] = {
        {"empty", "", 1, EXIT_LOAD_FAILED, "File holds no codeplug data\n"},
        {"text", "Fleet 1 radios\r\nSee the notes.\r\n", 1, EXIT_LOAD_FAILED,
         "File holds no codeplug data\n"},
        {"header and end only", "S00600004844521B\r\nS9030000FC\r\n", 0, EXIT_LOAD_FAILED,
         "File holds no codeplug data\n"},
        {"records only outside", "S107B5FC010203043D\r\nS105B80001023F\r\nS9030000FC\r\n", 0,
         EXIT_LOAD_FAILED, "File holds no codeplug data\n"},
        {"record past the line limit", comment + codeplug_file(counting_image()).substr(18, 44), 0,
         EXIT_LOAD_FAILED, "File holds no codeplug data\n"},
        {"one record inside", "S104B62042E3\r\n", 0, EXIT_LOAD_FAILED,
         "B600-B61F, B621-B7FF not in the file - radio not programmed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        settings.checksums = c.checksums;
        write_file("CP.CPD", c.text);
        const CodeplugImage factory = radio_codeplug();
        EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), c.status);
        EXPECT_EQ(out, "C:\\CP.CPD: " + c.output);  // every outcome names its file
        EXPECT_EQ(radio_codeplug(), factory);
        EXPECT_EQ(commands(), Commands{});  // the radio was not contacted
    }
}

// A file refused for what it holds keeps its outcome line and says on
// standard error what is wrong where: the refused record's line and why, or
// the checksum regions found wrong. Bytes outside the codeplug are a note
// beside a file that still programs.
TEST_F(UnattendedTest, AFileRefusedForItsContentsSaysWhatIsWrongWhere) {
    const std::string zeros = codeplug_file(CodeplugImage{});
    const std::string line3 = "S113B610" + std::string(32, '0') + "26\r\n";
    ASSERT_NE(zeros.find(line3), std::string::npos);
    std::string bad_record = zeros;
    bad_record.replace(zeros.find(line3) + 40, 2, "5A");
    CodeplugImage wrong = counting_image();
    wrong[0x011] ^= 0x01;
    wrong[0x1FF] ^= 0x80;
    const std::string outside = zeros + "S105B80001023F\r\n";  // line 35
    const struct {
        const char* name;
        std::string text;
        int status;
        std::string output;
        std::string errors;
    } cases[] = {
        {"a bad record on line 3", bad_record, EXIT_LOAD_FAILED,
         "File access failed.  Error :  6\n",
         "line 3: record checksum is 5A, its bytes call for 26\n"},
        {"codeplug checksums wrong", codeplug_file(wrong), EXIT_CHECKSUM_FAILED,
         "Invalid Checksum - Error  5\n",
         "the codeplug's checksums are wrong in regions 1 (B600-B611) and 3 (B640-B7FF)\n"},
        {"bytes outside the codeplug", outside, EXIT_NORMAL, "Radio successfully programmed\n",
         "line 35: address B800 is outside the codeplug B600-B7FF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        out.clear();
        settings.checksums = 1;
        write_file("CP.CPD", c.text);
        std::string errors;
        console_error_capture(&errors);
        EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), c.status);
        console_error_capture(nullptr);
        EXPECT_EQ(out, "C:\\CP.CPD: " + c.output);
        EXPECT_EQ(errors, "hx715util: C:\\CP.CPD: " + c.errors);
    }
}

// A file that gives only part of the codeplug is refused before the radio is
// contacted, naming what it lacks: the zeros it was loaded over would wipe the
// radio's bytes, and a region of zeros has a correct checksum. Compared with
// the radio, what it lacks is named and left out.
TEST_F(UnattendedTest, PartialFileIsRefusedAndComparedOnlyWhereItHasBytes) {
    CodeplugImage image = counting_image();
    for (int cell = 0; cell < 0x40; ++cell) image[cell] = 0;  // zeros sum right in regions 1 and 2
    codeplug_fix_checksums(image);
    for (const PartialFile& c : partial_files()) {
        SCOPED_TRACE(c.name);
        restart();
        const std::string gaps = c.gaps;
        write_file("CP.CPD", srec_records(image, c.records));
        const CodeplugImage factory = radio_codeplug();
        if (gaps.empty()) {
            EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), EXIT_NORMAL);
            EXPECT_EQ(radio_codeplug(), image);
        } else {
            EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), EXIT_LOAD_FAILED);
            EXPECT_EQ(out, "C:\\CP.CPD: " + gaps + " not in the file - radio not programmed\n");
            EXPECT_EQ(radio_codeplug(), factory);
            EXPECT_EQ(commands(), Commands{});
        }

        // Against the radio, which now holds the factory codeplug (or the
        // file's, when it was whole): the bytes it lacks are not compared.
        out.clear();
        const int status = unattended_compare(session(), settings, "C:\\CP", nullptr);
        if (gaps.empty()) {
            EXPECT_EQ(status, EXIT_NORMAL);
            EXPECT_NE(out.find("C:\\CP.CPD: Same 512 bytes as the radio"), std::string::npos) << out;
            continue;
        }
        EXPECT_EQ(status, EXIT_DIFFERENT);
        EXPECT_NE(out.find("C:\\CP.CPD: " + gaps + " not in the file - not compared\n"),
                  std::string::npos)
            << out;
        for (int cell = 0; cell < CODEPLUG_SIZE; ++cell) {
            char address[8];
            std::snprintf(address, sizeof address, "\n%04X ", CODEPLUG_BASE + cell);
            const bool in_file = std::find(c.records.begin(), c.records.end(), cell / 16) !=
                                 c.records.end();
            const bool listed = ("\n" + out).find(address) != std::string::npos;
            ASSERT_EQ(listed, in_file && image[cell] != factory[cell]) << "cell " << cell << "\n" << out;
        }
    }
}

// Zeros hold right checksums; these cells are set on top of them.
CodeplugImage zeros_with(std::initializer_list<std::pair<int, uint16_t>> cells) {
    CodeplugImage image{};
    for (const auto& [cell, value] : cells) image[cell] = value;
    return image;
}

// The lines of a shop log.
std::vector<std::string> log_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// A log line with its time and duration checked for their form and taken
// out, so that what is left can be compared whole; `seconds` gets the
// duration.
std::string without_clock(const std::string& line, double& seconds) {
    static const std::regex time(R"re("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")re");
    static const std::regex duration(R"re("seconds":(\d+\.\d{3}),"pass")re");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, time)) << line;
    EXPECT_TRUE(std::regex_search(line, m, duration)) << line;
    seconds = m.empty() ? -1 : std::stod(m[1]);
    return std::regex_replace(std::regex_replace(line, time, "\"time\":T"), duration,
                              "\"seconds\":S,\"pass\"");
}

// The radio's codeplug bytes as the log hashes them.
std::string radio_sha256(const RadioModel& radio) {
    return sha256_hex(radio.memory() + CODEPLUG_BASE, CODEPLUG_SIZE);
}

// Two files: every differing byte on a line of its own, A's then B's, then the
// summary with the regions and each file's checksums. The radio is not
// contacted, and a file whose checksums are wrong is compared too.
TEST_F(UnattendedTest, CompareTwoFilesListsEveryDifferingByte) {
    const CodeplugImage zeros{};
    // Region 1 and 3 changed, each with its checksum put right.
    const CodeplugImage changed =
        zeros_with({{0x05, 0x3C}, {0x11, 0xC4}, {0x1FE, 0x7C}, {0x1FF, 0x84}});
    const CodeplugImage wrong_in_2 = zeros_with({{0x20, 0x11}});
    const struct {
        const char* name;
        CodeplugImage a, b;
        const char* b_given;
        int status;
        std::string output;
    } cases[] = {
        {"the same", zeros, zeros, "C:\\B.CPD", EXIT_NORMAL,
         "C:\\A.CPD: Same 512 bytes as C:\\B.CPD; checksums: C:\\A.CPD right, C:\\B.CPD right\n"},
        {"two regions", zeros, changed, "C:\\B", EXIT_DIFFERENT,
         "B605  00  3C\nB611  00  C4\nB7FE  00  7C\nB7FF  00  84\n"
         "C:\\A.CPD: 4 bytes differ from C:\\B.CPD, in checksum regions 1 (B600-B611) and "
         "3 (B640-B7FF); checksums: C:\\A.CPD right, C:\\B.CPD right\n"},
        {"wrong checksums in A", wrong_in_2, zeros, "C:\\B", EXIT_DIFFERENT,
         "B620  11  00\n"
         "C:\\A.CPD: 1 byte differs from C:\\B.CPD, in checksum region 2 (B612-B63F); "
         "checksums: C:\\A.CPD wrong in region 2 (B612-B63F), C:\\B.CPD right\n"},
        {"in address order", zeros_with({{0x10, 0x01}}), changed, "C:\\B", EXIT_DIFFERENT,
         "B605  00  3C\nB610  01  00\nB611  00  C4\nB7FE  00  7C\nB7FF  00  84\n"
         "C:\\A.CPD: 5 bytes differ from C:\\B.CPD, in checksum regions 1 (B600-B611) and "
         "3 (B640-B7FF); checksums: C:\\A.CPD wrong in region 1 (B600-B611), C:\\B.CPD right\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        write_file("A.CPD", codeplug_file(c.a));
        write_file("B.CPD", codeplug_file(c.b));
        EXPECT_EQ(unattended_compare(session(), settings, "C:\\A", c.b_given), c.status);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(commands(), Commands{});
    }
}

// All three regions named, and each side's wrong checksums, as the summary
// words them.
TEST(CompareReport, NamesEveryRegionAndBothSidesChecksums) {
    CompareSide a{"C:\\A.CPD", {}};
    CompareSide b{COMPARE_RADIO_SHOWN, {}};
    a.image[0x000] = 0x01;
    b.image[0x012] = 0x02;
    b.image[0x040] = 0x03;
    EXPECT_EQ(compare_count(a, b), 3);
    EXPECT_EQ(compare_report(a, b),
              "B600  01  00\nB612  00  02\nB640  00  03\n"
              "C:\\A.CPD: 3 bytes differ from the radio, in checksum regions 1 (B600-B611), "
              "2 (B612-B63F) and 3 (B640-B7FF); checksums: C:\\A.CPD wrong in region 1 "
              "(B600-B611), the radio wrong in regions 2 (B612-B63F) and 3 (B640-B7FF)\n");
}

// One file against the radio, read as --read reads it (the pass first); a
// radio whose checksums are wrong is compared too. Nothing is written to it.
TEST_F(UnattendedTest, CompareAFileWithTheRadio) {
    const Commands read = {"read@1200",     "begin@1200", "rate0@1200",
                           "read@9600 x35", "rate3@9600", "reset@1200"};
    CodeplugImage radio_wrong = counting_image();
    ASSERT_EQ(radio_wrong[0x1FF], 0xDC);
    radio_wrong[0x1FF] = 0x86;
    const struct {
        const char* name;
        bool radio_checksums_right;
        int status;
        std::string output;
    } cases[] = {
        {"the same", true, EXIT_NORMAL,
         "C:\\F.CPD: Same 512 bytes as the radio; checksums: C:\\F.CPD right, the radio right\n"},
        {"checksum wrong in the radio", false, EXIT_DIFFERENT,
         "B7FF  DC  86\n"
         "C:\\F.CPD: 1 byte differs from the radio, in checksum region 3 (B640-B7FF); "
         "checksums: C:\\F.CPD right, the radio wrong in region 3 (B640-B7FF)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        out.clear();
        radio_codeplug_set(c.radio_checksums_right ? counting_image() : radio_wrong);
        write_file("F.CPD", codeplug_file(counting_image()));
        settings.log_file = dir + "/shop.log";
        EXPECT_EQ(unattended_compare(session(), settings, "C:\\F", nullptr), c.status);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(commands(), read);
        EXPECT_EQ(radio_codeplug(), c.radio_checksums_right ? counting_image() : radio_wrong);
        // The comparison is one line in the shop log: the radio's bytes read,
        // the summary as its outcome.
        const std::vector<std::string> lines = log_lines(settings.log_file);
        ASSERT_EQ(lines.size(), 1u);
        std::string summary = c.output.substr(c.output.rfind("C:\\F.CPD: ") + 10);
        summary = std::regex_replace(summary, std::regex(R"(\\)"), R"(\\)");  // as JSON has it
        for (const std::string& part :
             {std::string("\"operation\":\"compare\""), std::string("\"file\":\"C:\\\\F.CPD\""),
              "\"sha256\":\"" + radio_sha256(radio()) + "\"",
              "\"status\":" + std::to_string(c.status),
              "\"outcome\":\"" + summary.substr(0, summary.size() - 1) + "\""})
            EXPECT_NE(lines[0].find(part), std::string::npos) << part << " in " << lines[0];
        std::filesystem::remove(settings.log_file);
    }
}

// A file that cannot be programmed cannot be compared, in the same words and
// with the same status, and a radio that cannot be read is said as --read
// says it. A bad file is found before the radio is contacted.
TEST_F(UnattendedTest, CompareRefusesWhatProgrammingAndReadingRefuse) {
    const struct {
        const char* name;
        const char* a;
        const char* b;
        bool silent_radio;
        int status;
        std::string output;
        Commands commands;
    } cases[] = {
        {"A missing",
         "C:\\NONE",
         nullptr,
         false,
         EXIT_LOAD_FAILED,
         "C:\\NONE.CPD: File access failed.  Error :  5\n",
         {}},
        {"B missing",
         "C:\\GOOD",
         "C:\\NONE",
         false,
         EXIT_LOAD_FAILED,
         "C:\\NONE.CPD: File access failed.  Error :  5\n",
         {}},
        {"no codeplug data",
         "C:\\TEXT",
         nullptr,
         false,
         EXIT_LOAD_FAILED,
         "C:\\TEXT.CPD: File holds no codeplug data\n",
         {}},
        {"a record refused",
         "C:\\GOOD",
         "C:\\BAD",
         false,
         EXIT_LOAD_FAILED,
         "C:\\BAD.CPD: File access failed.  Error :  6\n",
         {}},
        {"radio silent",
         "C:\\GOOD",
         nullptr,
         true,
         EXIT_READ_FAILED,
         "C:\\GOOD.CPD: Radio read failed.  Error :  2\n",
         // Looked for once at each other rate, as any run does.
         {"read@1200 x5", "rate3@9600", "rate3@600", "rate3@300"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        out.clear();
        write_file("GOOD.CPD", codeplug_file(counting_image()));
        write_file("TEXT.CPD", "Fleet 1 radios\r\n");
        write_file("BAD.CPD", "S113B600ZZ\r\n");
        if (c.silent_radio) radio().set_faults({{RadioFault::NO_REPLY, 1, 0}});
        std::string errors;
        console_error_capture(&errors);
        EXPECT_EQ(unattended_compare(session(), settings, c.a, c.b), c.status);
        console_error_capture(nullptr);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(commands(), c.commands);
    }
}

// A failed verify keeps its outcome lines as they were and says on standard
// error how many of the programmed bytes differ.
TEST_F(UnattendedTest, AFailedVerifyCountsTheDifferingBytes) {
    const struct {
        int blocks_wrong;
        const char* count;
    } cases[] = {{1, "1 byte differs"}, {3, "3 bytes differ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        restart();
        out.clear();
        settings.verify = 1;
        write_file("CP.CPD", codeplug_file(counting_image()));
        // Requests: begin 1, rate 2, the write of block 3 (B61E) is request 5.
        radio().set_faults({{RadioFault::CORRUPT_WRITE, 5, c.blocks_wrong}});
        std::string errors;
        console_error_capture(&errors);
        EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), EXIT_VERIFY_FAILED);
        console_error_capture(nullptr);
        EXPECT_EQ(out,
                  "C:\\CP.CPD: Verify failed at B61E\n"
                  "C:\\CP.CPD: Radio may be partly programmed - program it again\n");
        EXPECT_EQ(errors, std::string("hx715util: C:\\CP.CPD: ") + c.count + "\n");
    }
}

// A radio whose echoes come back, but too late for the bus, is not a dead
// line: standard error says which of the two it was. A radio that stops
// answering part-way is said at once, before the retries and the way back
// to the normal rate; a line that never echoed has not stopped.
TEST_F(UnattendedTest, EchoesThatComeTooLateAreToldFromNoneAtAll) {
    constexpr const char* STOPPED = "the radio stopped answering";
    const struct {
        int64_t latency_us;
        int16_t pinned_latency;  // -1: learnt
        int silent_from;         // no echo from this request on; 0: every echo comes
        const char* cause;
        bool stopped;
    } cases[] = {
        // Pinned at none, one at a time: the bus's own limits alone.
        {60'000, 0, 0, "came back 117 ms late: the serial adapter delays more than the bus allows",
         false},
        {0, -1, 1, "the utility's own characters did not come back (cable, or wrong device?)",
         false},
        // In the middle of the write blocks.
        {0, -1, 10, "the utility's own characters did not come back (cable, or wrong device?)",
         true},
        {16'000, -1, 10, "the utility's own characters did not come back (cable, or wrong device?)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cause) + ", silent from " + std::to_string(c.silent_from) +
                     ", latency " + std::to_string(c.latency_us));
        restart();
        write_file("LATE.CPD", codeplug_file(counting_image()));
        bus().set_adapter_latency_us(c.latency_us);
        if (c.pinned_latency >= 0) {
            settings.adapter_latency = c.pinned_latency;
            settings.send_ahead = 1;
            session_configure();
        }
        if (c.silent_from > 0) radio().set_faults({{RadioFault::NO_ECHO, c.silent_from, 0}});
        std::string errors;
        console_error_capture(&errors);
        out.clear();
        EXPECT_NE(unattended_program(session(), settings, "C:\\LATE"), 0);
        console_error_capture(nullptr);
        const size_t cause = errors.find(c.cause);
        EXPECT_NE(cause, std::string::npos) << errors;
        EXPECT_EQ(errors.find(c.silent_from > 0 ? "ms late" : "did not come back"),
                  std::string::npos);
        const size_t stopped = errors.find(STOPPED);
        if (c.stopped) {
            // Once, and before the run's own diagnosis.
            EXPECT_LT(stopped, cause) << errors;
            EXPECT_EQ(errors.find(STOPPED, stopped + 1), std::string::npos) << errors;
        } else {
            EXPECT_EQ(stopped, std::string::npos) << errors;
        }
    }
}

// The 63 characters the entry field holds are counted without the extension:
// a name of 63 given with ".CPD" is programmed and read; one of 64 is refused
// without contacting the radio.
// A name's control characters reach the terminal escaped, in the outcome
// line and beside it on standard error; the shop log keeps the name exact.
// A file that does not open says why.
TEST_F(UnattendedTest, NamesAreShownEscapedAndAFailedOpenSaysWhy) {
    CodeplugImage image = counting_image();
    write_file("A\nB\x1b[2J.CPD", codeplug_file(image));
    settings.log_file = dir + "/shop.log";
    EXPECT_EQ(unattended_program(session(), settings, "C:\\A\nB\x1b[2J"), EXIT_NORMAL);
    EXPECT_EQ(out, "C:\\A\\nB\\x1b[2J.CPD: Radio successfully programmed\n");
    const std::vector<std::string> lines = log_lines(settings.log_file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"file\":\"C:\\\\A\\nB\\u001b[2J.CPD\""), std::string::npos) << lines[0];

    std::filesystem::create_directory(dir + "/DIR.CPD");
    const struct {
        const char* name;
        std::string said;  // on standard error
    } cases[] = {
        {"C:\\NONE\t", "C:\\NONE\\t.CPD: Error opening file (no such file)"},
        {"C:\\NODIR\\CP", "C:\\NODIR\\CP.CPD: Error opening file (no such directory C:\\NODIR)"},
        {"C:\\DIR", "C:\\DIR.CPD: Error opening file (a directory has that name)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        std::string errors;
        console_error_capture(&errors);
        EXPECT_EQ(unattended_program(session(), settings, c.name), EXIT_LOAD_FAILED);
        console_error_capture(nullptr);
        EXPECT_EQ(out.find("\t"), std::string::npos) << out;
        EXPECT_EQ(errors, std::string("hx715util: ") + c.said + "\n");
    }
}

TEST_F(UnattendedTest, NameLengthIsCountedWithoutItsExtension) {
    std::string sub = dir;
    std::string dos = "C:";
    for (int i = 0; i < 6; ++i) {
        sub += "/ABCDEFGH";
        dos += "\\ABCDEFGH";
        std::filesystem::create_directory(sub);
    }
    const std::string longest = dos + "\\CP1234";  // 63 characters
    ASSERT_EQ(longest.size(), DATA_PATH_MAX);
    CodeplugImage image = counting_image();
    codeplug_fix_checksums(image);
    std::ofstream(sub + "/CP1234.CPD", std::ios::binary) << codeplug_file(image);

    EXPECT_EQ(unattended_program(session(), settings, (longest + ".CPD").c_str()), EXIT_NORMAL);
    EXPECT_EQ(out, longest + ".CPD: Radio successfully programmed\n");
    EXPECT_EQ(radio_codeplug(), image);

    out.clear();
    EXPECT_EQ(unattended_read(session(), settings, (dos + "\\RD1234.CPD").c_str(), false), EXIT_NORMAL);
    EXPECT_EQ(out, dos + "\\RD1234.CPD: Radio successfully read\n");
    EXPECT_TRUE(std::filesystem::exists(sub + "/RD1234.CPD"));

    const struct {
        const char* name;
        bool read;
        int status;
    } too_long[] = {{"program", false, EXIT_LOAD_FAILED}, {"read", true, EXIT_SAVE_FAILED}};
    for (const auto& c : too_long) {
        SCOPED_TRACE(c.name);
        out.clear();
        bus().clear_log();
        const std::string given = dos + "\\CP12345.CPD";  // 64 characters without ".CPD"
        EXPECT_EQ(c.read ? unattended_read(session(), settings, given.c_str(), false)
                         : unattended_program(session(), settings, given.c_str()),
                  c.status);
        EXPECT_EQ(out, given + ": File access failed.  Error :  14\n");
        EXPECT_EQ(commands(), Commands{});
    }
}

// The file layer with another program saving into the backup directory at
// the same moment: the first new file this program opens there has its name
// taken by the other program before the open or while it is written.
class CompetingDosFs : public DosFs {
public:
    // The first `passed_by` new files (the check before the radio is
    // contacted makes one) are let through untouched.
    CompetingDosFs(DosFs& inner, std::string host_dir, bool during, int passed_by = 0)
        : inner_(inner), host_dir_(std::move(host_dir)), during_(during), passed_by_(passed_by) {}
    bool find_first(const std::string& pattern, uint8_t mask, DosFind& find) override {
        return inner_.find_first(pattern, mask, find);
    }
    std::unique_ptr<DosFile> open(const std::string& path, DosOpen mode) override {
        if (mode != DosOpen::CREATE || taken_) return inner_.open(path, mode);
        if (passed_by_ > 0) {
            --passed_by_;
            return inner_.open(path, mode);
        }
        taken_ = true;
        const std::string name = path.substr(path.rfind('\\') + 1);
        if (!during_) take(name);
        auto file = inner_.open(path, mode);
        if (during_) take(name);
        return file;
    }
    int16_t current_drive() override { return inner_.current_drive(); }
    bool current_directory(int16_t drive, std::string& dir) override {
        return inner_.current_directory(drive, dir);
    }

private:
    void take(const std::string& name) const {
        std::ofstream(host_dir_ + "/" + name, std::ios::binary) << "other radio\r\n";
    }
    DosFs& inner_;
    std::string host_dir_;
    bool during_;
    int passed_by_;
    bool taken_ = false;
};

// Several radios backed up into one directory at once: a name taken between
// the listing and the save, or while the backup was written, is left as the
// other program wrote it, and this backup takes the next number.
TEST_F(UnattendedTest, BackupNeverReplacesOneSavedMeanwhile) {
    for (bool during : {false, true}) {
        SCOPED_TRACE(during ? "taken while written" : "taken before the save");
        restart();
        std::filesystem::remove_all(dir + "/BK");
        std::filesystem::create_directory(dir + "/BK");
        write_file("BK/BK000001.CPD", "first radio\r\n");
        CodeplugImage image = counting_image();
        codeplug_fix_checksums(image);
        write_file("CP.CPD", codeplug_file(image));
        const CodeplugImage held = radio_codeplug();
        CompetingDosFs competing(host, dir + "/BK", during, 1);  // past the check's own file
        dosfs_set(&competing);
        settings.backup_path = "C:\\BK";

        EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), EXIT_NORMAL);
        EXPECT_EQ(out, "C:\\BK\\BK000003.CPD: Backup of the radio's codeplug saved\n"
                       "C:\\CP.CPD: Radio successfully programmed\n");
        std::ifstream first(dir + "/BK/BK000001.CPD"), second(dir + "/BK/BK000002.CPD");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first radio\r\n");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "other radio\r\n");
        EXPECT_EQ(codeplug_file(held), [&] {
            std::ifstream backup(dir + "/BK/BK000003.CPD", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(backup), {});
        }());
        EXPECT_EQ(radio_codeplug(), image);
        dosfs_set(&host);
        settings.backup_path.clear();
    }
}

// Without --force, a file saved under the name while the radio was read is
// not replaced either.
TEST_F(UnattendedTest, ReadDoesNotReplaceAFileSavedMeanwhile) {
    CompetingDosFs competing(host, dir, true);
    dosfs_set(&competing);
    EXPECT_EQ(unattended_read(session(), settings, "C:\\R1", false), EXIT_FILE_EXISTS);
    EXPECT_EQ(out, "C:\\R1.CPD: File exists - not replaced without --force\n");
    std::ifstream other(dir + "/R1.CPD", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "other radio\r\n");
    dosfs_set(&host);
}

// Every outcome of a run is one line in the shop log, after its line on
// standard output: the file, the hash of the bytes that moved, the backup,
// the verify, the exit status, the outcome's text, the pass when the run read
// it and the hash of what a backup read from the radio.
TEST_F(UnattendedTest, EveryOutcomeIsOneLineInTheShopLog) {
    CodeplugImage image = counting_image();
    image[0x44] ^= 0x3C;
    codeplug_fix_checksums(image);
    uint8_t bytes[CODEPLUG_SIZE];
    for (int i = 0; i < CODEPLUG_SIZE; ++i) bytes[i] = static_cast<uint8_t>(image[i]);
    const std::string sent = sha256_hex(bytes, sizeof bytes);

    enum Job { PROGRAM, VERIFIED, BACKED_UP, MISSING, READ };  // BACKED_UP: and verified
    enum Hashed { NONE, SENT, HELD };  // no bytes moved; the bytes sent; the radio's
    // Requests: begin 1, rate 2, writes 3-37: block 2 is request 4, block 5 request 7.
    const std::vector<FaultRule> block2_corrupt = {{RadioFault::CORRUPT_WRITE, 4, 1}};
    const std::vector<FaultRule> block5_refused = {{RadioFault::REFUSE, 7, 5}};
    const std::vector<FaultRule> first_refused = {{RadioFault::REFUSE, 1, 5}};
    const std::vector<FaultRule> silent = {{RadioFault::NO_REPLY, 1, 0}};
    const struct {
        const char* name;
        Job job;
        std::vector<FaultRule> faults;
        int status;
        const char* outcome;
        Hashed hashed;
        std::optional<bool> verified;
    } cases[] = {
        {"program", PROGRAM, {}, 0, "Radio successfully programmed", SENT, {}},
        {"backed up", BACKED_UP, {}, 0, "Radio successfully programmed and verified", SENT, true},
        {"verify failed", VERIFIED, block2_corrupt, 6, "Verify failed at B60F", SENT, false},
        {"refused", VERIFIED, block5_refused, 5, "Communications failed.  Error :  8", SENT, {}},
        {"silent", VERIFIED, silent, 5, "Communications failed.  Error :  2", NONE, {}},
        {"no such file", MISSING, {}, 3, "File access failed.  Error :  5", NONE, {}},
        {"read", READ, {}, 0, "Radio successfully read", HELD, {}},
        {"read refused", READ, first_refused, 7, "Radio read failed.  Error :  8", NONE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove_all(dir + "/BK");
        std::filesystem::create_directory(dir + "/BK");
        std::filesystem::remove(dir + "/R1.CPD");
        write_file("CP.CPD", codeplug_file(image));
        settings.log_file = dir + "/shop.log";
        settings.verify = c.job == VERIFIED || c.job == BACKED_UP;
        settings.backup_path = c.job == BACKED_UP ? "C:\\BK" : "";
        radio().set_faults(c.faults);
        out.clear();
        std::string errors;  // the diagnoses beside the failures
        console_error_capture(&errors);
        std::string file = c.job == READ ? "C:\\R1" : "C:\\CP";
        if (c.job == MISSING) file = "C:\\NONE";
        const std::string held = radio_sha256(radio());
        const int status = c.job == READ ? unattended_read(session(), settings, file.c_str(), false)
                                         : unattended_program(session(), settings, file.c_str());
        console_error_capture(nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(out.find(file + ".CPD: " + c.outcome + "\n"), std::string::npos) << out;

        ShopLogRecord expected;
        expected.device = session().port.device;
        expected.operation = c.job == READ ? ShopOperation::READ : ShopOperation::PROGRAM;
        expected.file = file + ".CPD";
        if (c.hashed == SENT) expected.sha256 = sent;
        if (c.hashed == HELD) expected.sha256 = radio_sha256(radio());
        if (c.job == BACKED_UP) {
            expected.backup = "C:\\BK\\BK000001.CPD";
            expected.before_sha256 = held;
        }
        // A programming never reads the pass; a read does, first of all (its
        // refused first request is the pass read).
        if (c.job == READ && c.status == 0) expected.pass = RADIO_DEFAULT_PASS;
        expected.verified = c.verified;
        expected.status = c.status;
        expected.outcome = c.outcome;
        double ignored = 0, seconds = 0;
        const std::vector<std::string> lines = log_lines(settings.log_file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(without_clock(lines[0], seconds),
                  without_clock(shop_log_line(expected), ignored));
        // The duration on the program's clock: the bus's virtual time here.
        if (c.hashed != NONE) {
            EXPECT_GE(seconds, 0.1);
        }
        EXPECT_LT(seconds, 60.0);
        std::filesystem::remove(settings.log_file);
    }
}

// The hash of a programming is of the bytes sent, checksums as corrected:
// the same as sha256sum gives for the radio's codeplug afterwards, and not
// that of the file's bytes when the file's checksum was wrong.
TEST_F(UnattendedTest, ShopLogHashesTheBytesAsSent) {
    CodeplugImage image = counting_image();
    image[0x1FF] ^= 0x01;  // wrong, and checking off: sent corrected
    settings.checksums = 0;
    write_file("CP.CPD", codeplug_file(image));
    settings.log_file = dir + "/shop.log";
    EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), EXIT_NORMAL);
    std::ofstream(dir + "/radio.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(radio().memory() + CODEPLUG_BASE), CODEPLUG_SIZE);
    FILE* pipe = popen(("sha256sum " + dir + "/radio.bin").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char sum[65] = {};
    ASSERT_EQ(std::fread(sum, 1, 64, pipe), 64u);
    pclose(pipe);
    const std::vector<std::string> lines = log_lines(settings.log_file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string("\"sha256\":\"") + sum + "\""), std::string::npos)
        << lines[0];
}

// A log that opens but cannot be written (a full disk) is a warning on
// standard error that names it; the outcome and the exit status are what
// they would have been. (One that does not open stops the run before the
// radio is contacted: the next test.)
TEST_F(UnattendedTest, UnwritableShopLogChangesNothingButAWarning) {
    const struct {
        const char* name;
        std::vector<FaultRule> faults;
        int status;
        const char* output;
    } cases[] = {
        {"programmed", {}, EXIT_NORMAL, "C:\\CP.CPD: Radio successfully programmed\n"},
        {"radio silent",
         {{RadioFault::NO_REPLY, 1, 0}},
         EXIT_PROGRAMMING_FAILED,
         "C:\\CP.CPD: Communications failed.  Error :  2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        write_file("CP.CPD", codeplug_file(counting_image()));
        settings.log_file = "/dev/full";
        radio().set_faults(c.faults);
        std::string errors;
        console_error_capture(&errors);
        out.clear();
        EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), c.status);
        console_error_capture(nullptr);
        EXPECT_EQ(out, c.output);
        EXPECT_NE(errors.find("hx715util: log file /dev/full not written: No space left on device\n"),
                  std::string::npos)
            << errors;
    }
}

// What would stop a run after the radio was read is found before a character
// goes to it: a backup directory that is missing, not a directory or not
// writable, and a shop log that cannot be opened for appending (a directory,
// in a directory that does not exist, a FIFO nobody reads). The radio keeps
// its codeplug and nothing is left in the directories.
TEST_F(UnattendedTest, BackupDirectoryAndLogAreCheckedBeforeTheRadio) {
    const bool root = geteuid() == 0;  // root writes into a mode 555 directory all the same
    // "@" stands for the scratch directory, which each case makes afresh.
    const struct {
        const char* name;
        bool read;
        std::string backup;
        std::string log;
        std::string said;
    } cases[] = {
        {"backup missing", false, "C:\\NONE", "",
         "C:\\NONE: Backup directory does not exist\nC:\\CP.CPD: Radio not programmed\n"},
        {"backup a file", false, "C:\\AFILE", "",
         "C:\\AFILE: Backup path is not a directory\nC:\\CP.CPD: Radio not programmed\n"},
        {"backup unwritable", false, "C:\\RO", "",
         "C:\\RO: Backup directory cannot be written\nC:\\CP.CPD: Radio not programmed\n"},
        {"log a directory", false, "", "@",
         "@: Shop log cannot be opened for appending: Is a directory\n"
         "C:\\CP.CPD: Radio not programmed\n"},
        {"log in no directory", false, "", "@/none/shop.log",
         "@/none/shop.log: Shop log cannot be opened for appending: No such file or directory\n"
         "C:\\CP.CPD: Radio not programmed\n"},
        {"log a FIFO nobody reads", false, "", "@/fifo",
         "@/fifo: Shop log cannot be opened for appending: No such device or address\n"
         "C:\\CP.CPD: Radio not programmed\n"},
        {"read, log a directory", true, "", "@",
         "@: Shop log cannot be opened for appending: Is a directory\nC:\\R1.CPD: Radio not read\n"},
    };
    const auto here = [this](std::string text) {
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
            text.replace(at, 1, dir);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (root && c.backup == "C:\\RO") continue;
        restart();
        std::filesystem::create_directory(dir + "/RO");
        std::filesystem::permissions(dir + "/RO", std::filesystem::perms(0555));
        write_file("AFILE", "not a directory");
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
        write_file("CP.CPD", codeplug_file(counting_image()));
        settings.backup_path = c.backup;
        settings.log_file = here(c.log);
        const CodeplugImage held = radio_codeplug();
        std::string errors;
        console_error_capture(&errors);
        out.clear();
        const int status = c.read ? unattended_read(session(), settings, "C:\\R1", false)
                                  : unattended_program(session(), settings, "C:\\CP");
        console_error_capture(nullptr);
        EXPECT_EQ(status, EXIT_SAVE_FAILED);
        EXPECT_EQ(out, here(c.said));
        EXPECT_TRUE(bus().log().empty()) << "a character went to the radio";
        EXPECT_EQ(radio_codeplug(), held);
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/RO"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/R1.CPD"));
        settings.backup_path.clear();
        settings.log_file.clear();
    }

    // A read-only disk, whoever runs the test.
    restart();
    std::filesystem::create_directory(dir + "/BK");
    write_file("CP.CPD", codeplug_file(counting_image()));
    FaultyDosFs read_only(host);
    read_only.write_protected = true;
    dosfs_set(&read_only);
    settings.backup_path = "C:\\BK";
    out.clear();
    EXPECT_EQ(unattended_program(session(), settings, "C:\\CP"), EXIT_SAVE_FAILED);
    EXPECT_EQ(out, "C:\\BK: Backup directory cannot be written\nC:\\CP.CPD: Radio not programmed\n");
    EXPECT_TRUE(bus().log().empty());
    dosfs_set(&host);
    settings.backup_path.clear();
}

// A NAME.CPD that cannot be made is found before a character goes to the
// radio, with --force as without: a directory or a symbolic link to nothing
// has the name (saved through, it would make a file wherever the link
// points), or the directory
// it is to go in does not exist or may not be written. The outcome is that of
// a file that cannot be saved; standard error names the file error.
TEST_F(UnattendedTest, ReadIntoANameThatCannotBeMadeLeavesTheRadioAlone) {
    std::filesystem::create_directory(dir + "/R1.CPD");
    std::filesystem::create_directory(dir + "/RO");
    std::filesystem::permissions(dir + "/RO", std::filesystem::perms(0555));
    std::filesystem::create_symlink(dir + "/gone/OLD.CPD", dir + "/link1.cpd");
    const struct {
        const char* given;
        FileError error;
        const char* why;
    } cases[] = {
        {"C:\\R1", FE_NOT_DISK_FILE, " (a directory has that name)"},
        {"C:\\LINK1", FE_NOT_DISK_FILE, " (a symbolic link to nothing has that name)"},
        {"C:\\RO\\R1", FE_OPEN, " (a new file cannot be made there)"},
        {"C:\\NONE\\R1", FE_OPEN, " (no such directory)"},
    };
    ModesCount modes;  // root writes into any directory otherwise
    std::string errors;
    console_error_capture(&errors);
    for (const auto& c : cases) {
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(c.given) + (force ? " --force" : ""));
            out.clear();
            errors.clear();
            bus().clear_log();
            const std::string file = std::string(c.given) + ".CPD";
            EXPECT_EQ(unattended_read(session(), settings, c.given, force), EXIT_SAVE_FAILED);
            EXPECT_EQ(out,
                      numbered_message((file + ": " + MSG_LOAD_FAILED).c_str(), c.error) + "\n");
            EXPECT_EQ(errors, std::string(PROGRAM_NAME) + ": " + file + ": " +
                                  FILE_ERROR_TEXTS[c.error] + c.why + "\n");
            EXPECT_EQ(commands(), Commands{});
        }
    }
    console_error_capture(nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/RO"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/gone"));
}

// Whether the name can be made is asked without leaving anything behind: a
// read that then fails leaves the directory as it was, whether the file
// layer writes to an unnamed file or to a hidden temporary.
TEST_F(UnattendedTest, TheCheckBeforeAReadLeavesNoFile) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporaries" : "named temporaries");
        restart();
        host.unnamed_temps = unnamed;
        radio().set_faults({{RadioFault::NO_REPLY, 1, 0}});
        EXPECT_EQ(unattended_read(session(), settings, "C:\\R1", false), EXIT_READ_FAILED);
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

// A codeplug that came in whole is said to have been read, even when the
// transfer failed as it ended (here the reset): the line does not call it a
// failed read, and no file is written.
TEST_F(UnattendedTest, ReadWhoseResetFailedSaysTheRadioWasRead) {
    // The pass, the start, the rate, 35 blocks, the rate back: the reset is the 40th.
    radio().set_faults({{RadioFault::NO_REPLY, 40, 0}});
    EXPECT_EQ(unattended_read(session(), settings, "C:\\R1", false), EXIT_READ_FAILED);
    EXPECT_EQ(out,
              "C:\\R1.CPD: Radio read, then communications failed - file not saved.  Error :  2\n");
    EXPECT_EQ(commands().back(), "reset@1200 x5");
    EXPECT_FALSE(std::filesystem::exists(dir + "/R1.CPD"));
}

// What the run's ending report writes on standard output if SIGTERM or
// SIGHUP ended the program at this moment, called as the signal's handler
// calls it; "" when no run has one installed.
std::string ending_report_now(int signal = SIGTERM) {
    if (tty_ending_report.report == nullptr) return "";
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    if (sink == nullptr) return "no temporary file";
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(sink), STDOUT_FILENO);
    tty_ending_report.report(tty_ending_report.run, signal);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(sink);
    std::string text;
    for (int c; (c = std::fgetc(sink)) != EOF;) text += static_cast<char>(c);
    std::fclose(sink);
    return text;
}

// SIGTERM or SIGHUP during an unattended run ends the program with a line
// that says so. Each case takes the report while the radio deals with one
// request, at a moment a signal acts at once: the bus at the normal rate, or
// all along a backup read, which writes nothing. The report is gone when the
// run has ended.
TEST_F(UnattendedTest, ARunEndedByASignalSaysWhatItLeft) {
    const std::string not_programmed =
        "C:\\CP.CPD: Interrupted by a signal - radio not programmed\n";
    const std::string partly = std::string("C:\\CP.CPD: Interrupted by a signal\nC:\\CP.CPD: ") +
                               PARTLY_PROGRAMMED_TEXT + "\n";
    const std::string partly_logged =
        std::string("Interrupted by a signal - ") + PARTLY_PROGRAMMED_TEXT;
    CodeplugImage sent = counting_image();
    codeplug_fix_checksums(sent);
    const std::string sent_sha = "\"" + shop_log_image_sha256(sent) + "\"";
    const struct {
        const char* name;
        bool read;
        bool backup;
        bool writes_at_normal_rate;
        int at;  // the request the radio is dealing with
        int signal;
        std::string said;
        std::string logged;  // the log line's outcome, status and hash
        std::string learnt = "null,\"before_sha256\":null";  // the pass and what a backup read
    } cases[] = {
        // The start, the rate, 35 write blocks, the rate back, the reset.
        {"at the start of programming", false, false, false, 1, SIGTERM, not_programmed,
         "\"sha256\":null,\"backup\":null,\"verified\":null,\"status\":143,\"outcome\":"
         "\"Interrupted by a signal - radio not programmed\""},
        {"at the reset after the writes", false, false, false, 39, SIGHUP, partly,
         "\"sha256\":" + sent_sha + ",\"backup\":null,\"verified\":null,\"status\":129,"
         "\"outcome\":\"" + partly_logged + "\""},
        // Not held off while the first block goes: it may have gone.
        {"at the first write at the normal rate", false, false, true, 3, SIGTERM, partly,
         "\"sha256\":" + sent_sha + ",\"backup\":null,\"verified\":null,\"status\":143,"
         "\"outcome\":\"" + partly_logged + "\""},
        {"in the backup read", false, true, false, 10, SIGTERM, not_programmed,
         "\"sha256\":null,\"backup\":null,\"verified\":null,\"status\":143,\"outcome\":"
         "\"Interrupted by a signal - radio not programmed\""},
        // The backup's 39 requests, then the start of the programming.
        {"at the start of programming after a backup", false, true, false, 40, SIGTERM,
         not_programmed,
         "\"sha256\":null,\"backup\":\"C:\\\\BK\\\\BK000001.CPD\",\"verified\":null,"
         "\"status\":143,\"outcome\":\"Interrupted by a signal - radio not programmed\"",
         "null,\"before_sha256\":\"#\""},
        {"in the read", true, false, false, 10, SIGTERM,
         "C:\\R1.CPD: Interrupted by a signal - file not saved\n",
         "\"sha256\":null,\"backup\":null,\"verified\":null,\"status\":143,\"outcome\":"
         "\"Interrupted by a signal - file not saved\"",
         "\"2a\",\"before_sha256\":null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        write_file("CP.CPD", codeplug_file(counting_image()));
        settings.log_file = dir + "/shop.log";
        if (c.writes_at_normal_rate) settings.cplug_baud = settings.baud_rate;
        if (c.backup) {
            std::filesystem::create_directory(dir + "/BK");
            settings.backup_path = "C:\\BK";
        }
        std::string learnt = c.learnt;
        if (learnt.find('#') != std::string::npos)
            learnt.replace(learnt.find('#'), 1, radio_sha256(radio()));
        int requests = 0;
        std::string said;
        radio().on_request_end([&] {
            if (++requests == c.at) said = ending_report_now(c.signal);
        });
        const int status = c.read ? unattended_read(session(), settings, "C:\\R1", false)
                                  : unattended_program(session(), settings, "C:\\CP");
        radio().on_request_end(nullptr);
        EXPECT_EQ(status, EXIT_NORMAL);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(ending_report_now(), "");

        // The line the signal wrote, then the run's own (it went on here).
        const std::vector<std::string> lines = log_lines(settings.log_file);
        ASSERT_EQ(lines.size(), 2u);
        double seconds = 0;
        const std::string line = without_clock(lines[0], seconds);
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        EXPECT_NE(line.find("\"pass\":" + learnt + "}\n"), std::string::npos) << line;
        EXPECT_NE(line.find(c.read ? "\"file\":\"C:\\\\R1.CPD\"" : "\"file\":\"C:\\\\CP.CPD\""),
                  std::string::npos)
            << line;
        EXPECT_GE(seconds, 0.0);
        settings.backup_path.clear();
    }
}

}  // namespace
}  // namespace hx
