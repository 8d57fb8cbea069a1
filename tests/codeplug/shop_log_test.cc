/*
 * Checks that a log record becomes one JSON line ending in a newline, and that appending such
 * lines to a file holds up under odd bytes, parallel processes and write errors. Most tests start
 * from one filled-in record, change a few fields and compare the text of its line. The file tests
 * work in a temporary directory of their own and fork where they need concurrency, another user or
 * a size limit. The line meant for a signal handler is made in two steps, prepared first and
 * written later to an open descriptor, then compared with an ordinary line.
 */
#include "codeplug/shop_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace hx {
namespace {

namespace fs = std::filesystem;

// The base record sets its optional values, so a test can change or reset just the fields it is
// about. The expected line in the first test spells out these values, so the two must change
// together.
ShopLogRecord full_record() {
    ShopLogRecord r;
    // Milliseconds since 1970 in UTC: the last three digits, 123, become the fraction in
    // 14:03:07.123Z.
    r.time_ms = 1798293787123;
    r.device = "/dev/ttyUSB0";
    r.device_id = "/dev/serial/by-id/usb-Cable_A1-if00-port0";
    r.operation = ShopOperation::PROGRAM;
    r.file = "FLEET1.CPD";
    r.sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    r.backup = "backups/BK000001.CPD";
    r.verified = true;
    r.status = 0;
    r.outcome = "Radio successfully programmed and verified";
    r.seconds = 4.2;
    r.pass = 0x2A;
    r.before_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    return r;
}

// Every key, in its order, and each optional one as null.
TEST(ShopLog, LineHoldsEveryKeyInOrder) {
    EXPECT_EQ(shop_log_line(full_record()),
              "{\"time\":\"2026-12-26T14:03:07.123Z\",\"device\":\"/dev/ttyUSB0\","
              "\"device_id\":\"/dev/serial/by-id/usb-Cable_A1-if00-port0\","
              "\"operation\":\"program\",\"file\":\"FLEET1.CPD\","
              "\"sha256\":\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\","
              "\"backup\":\"backups/BK000001.CPD\",\"verified\":true,\"status\":0,"
              "\"outcome\":\"Radio successfully programmed and verified\",\"seconds\":4.200,"
              "\"pass\":\"2a\","
              "\"before_sha256\":"
              "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}\n");

    // The fields not assigned here, such as the file and the pass, must still appear in the line,
    // as null, so that its set of keys stays the same.
    ShopLogRecord r;
    r.time_ms = 0;
    r.device = "/dev/ttyS0";
    r.operation = ShopOperation::READ;
    r.status = 7;
    r.outcome = "Radio read failed.  Error :  2";
    // Rounded to three decimals, not cut: 12.3456 is written as 12.346, where cutting would give
    // 12.345.
    r.seconds = 12.3456;
    EXPECT_EQ(shop_log_line(r),
              "{\"time\":\"1970-01-01T00:00:00.000Z\",\"device\":\"/dev/ttyS0\",\"device_id\":null,"
              "\"operation\":\"read\",\"file\":null,\"sha256\":null,\"backup\":null,"
              "\"verified\":null,\"status\":7,\"outcome\":\"Radio read failed.  Error :  2\","
              "\"seconds\":12.346,\"pass\":null,\"before_sha256\":null}\n");
}

// The pass is two hexadecimal digits whatever its value, as a script
// compares it with what the codeplug menu shows.
TEST(ShopLog, PassIsTwoHexDigits) {
    // The expected texts include the closing quote and the comma, so a longer value such as 005 or
    // a missing leading zero would not match.
    const struct {
        uint8_t pass;
        const char* expected;
    } cases[] = {
        {0x00, "\"pass\":\"00\","},
        {0x05, "\"pass\":\"05\","},
        {0xFF, "\"pass\":\"ff\","},
    };
    for (const auto& c : cases) {
        ShopLogRecord r = full_record();
        r.pass = c.pass;
        EXPECT_NE(shop_log_line(r).find(c.expected), std::string::npos) << shop_log_line(r);
    }
}

TEST(ShopLog, OperationsVerifiedAndTimesAsWritten) {
    const struct {
        ShopOperation operation;
        // Three states: true and false are written as such, and nullopt, meaning no value, becomes
        // null.
        std::optional<bool> verified;
        int64_t time_ms;
        const char* expected;  // what the line must hold
    } cases[] = {
        {ShopOperation::PART_PROGRAM, false, 951782400999, "\"time\":\"2000-02-29T00:00:00.999Z\""},
        {ShopOperation::PART_PROGRAM, false, 0, "\"operation\":\"part-program\""},
        {ShopOperation::COMPARE, std::nullopt, 0, "\"operation\":\"compare\""},
        {ShopOperation::PROGRAM, false, 0, "\"verified\":false"},
        {ShopOperation::PROGRAM, std::nullopt, 4102444799001,
         "\"time\":\"2099-12-31T23:59:59.001Z\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ShopLogRecord r = full_record();
        r.operation = c.operation;
        r.verified = c.verified;
        r.time_ms = c.time_ms;
        EXPECT_NE(shop_log_line(r).find(c.expected), std::string::npos) << shop_log_line(r);
    }
}

// File names come from outside: whatever bytes they hold, the line is valid
// JSON (checked by another parser too) and one line.
TEST(ShopLog, StringsAreEscaped) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\SHOP\\R1.CPD", R"("C:\\SHOP\\R1.CPD")"},
        {"two\nlines\r\tand a tab", R"("two\nlines\r\tand a tab")"},
        {std::string("nul\0bell\a esc\x1b del\x7f", 19),
         R"("nul\u0000bell\u0007 esc\u001b del\u007f")"},
        {"\x1f", R"("\u001f")"},  // the last control character is escaped,
        {" ", R"(" ")"},          // the first printable one is not
        {"Kl\xc3\xa4ger \xe2\x82\xac \xf0\x9f\x93\xbb",
         "\"Kl\xc3\xa4ger \xe2\x82\xac \xf0\x9f\x93\xbb\""},
        {"Latin-1 \xe9t\xe9", R"("Latin-1 \u00e9t\u00e9")"},
        {"cut \xe2\x82", R"("cut \u00e2\u0082")"},
        {"overlong \xc0\xaf", R"("overlong \u00c0\u00af")"},
        {"surrogate \xed\xa0\x80", R"("surrogate \u00ed\u00a0\u0080")"},
        {"too high \xf4\x90\x80\x80", R"("too high \u00f4\u0090\u0080\u0080")"},
        {"lone \x80 continuation", R"("lone \u0080 continuation")"},
    };
    char path[] = "/tmp/hx-shoplog-json-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The same text goes into two fields, so both are shown to be escaped, and the lines collect
    // in one file for the Python check below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ShopLogRecord r = full_record();
        r.file = c.text;
        r.outcome = c.text;
        const std::string line = shop_log_line(r);
        EXPECT_NE(line.find(std::string("\"file\":") + c.json + ","), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("\"outcome\":") + c.json + ","), std::string::npos);
        // The first newline found must be the last character, which rules out a raw newline from
        // the text.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(shop_log_append(path, r), "");
    }
    // Splitting at newlines leaves an empty last piece if the file ends properly, hence the count
    // minus one. Strict UTF-8 decoding rejects stray bytes, and a parsed object lists its keys in
    // the order of the line, so the comparison checks order as well as presence.
    const std::string check =
        "import json, sys\n"
        "keys = ['time', 'device', 'device_id', 'operation', 'file', 'sha256', 'backup',\n"
        "        'verified', 'status', 'outcome', 'seconds', 'pass', 'before_sha256']\n"
        "lines = open(sys.argv[1], 'rb').read().split(b'\\n')\n"
        "assert lines[-1] == b''\n"
        "for line in lines[:-1]:\n"
        "    assert list(json.loads(line.decode('utf-8'))) == keys, line\n"
        "print(len(lines) - 1)\n";
    // The script travels in an environment variable because the shell does not parse the quotes
    // inside an expanded value, so the script needs no shell escaping.
    ASSERT_EQ(setenv("HX_CHECK", check.c_str(), 1), 0);
    FILE* pipe = popen(("python3 -c \"$HX_CHECK\" " + std::string(path)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[32] = {};
    const std::size_t n = std::fread(out, 1, sizeof out - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0) << "a line is not JSON";
    // The printed count must equal the number of cases, so an append that added no line or an
    // extra one is noticed even if the rest parses.
    EXPECT_EQ(std::string(out, n), std::to_string(std::size(cases)) + "\n");
    unsetenv("HX_CHECK");
    std::remove(path);
}

class ShopLogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/hx-shoplog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // What `body` returns, run in a child process (for limits and a user of
    // its own), through a pipe.
    static std::string in_child(const std::function<std::string()>& body) {
        int fds[2];
        if (pipe(fds) != 0) return "pipe failed";
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string result = body();
            const ssize_t ignored = write(fds[1], result.data(), result.size());
            (void)ignored;
            // _exit leaves without running the test program's exit handlers or flushing output
            // buffers copied from the parent, which would otherwise print twice.
            _exit(0);
        }
        // The parent must drop its own copy of the write end, or the read loop below would never
        // see the end of the pipe and would hang.
        close(fds[1]);
        std::string result;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
        close(fds[0]);
        int status = 0;
        // Waiting comes after the pipe is drained, so the child cannot be stuck on a full pipe
        // while the parent waits for it.
        waitpid(pid, &status, 0);
        return result;
    }

    std::string dir;
};

// Several processes programming radios at once, each appending its records
// to one log: every line is one whole record, and none is lost.
TEST_F(ShopLogFileTest, ParallelWritersNeverInterleave) {
    const std::string log = dir + "/shop.log";
    constexpr int WRITERS = 8;
    constexpr int RECORDS = 250;
    // Writer and number together make each record unique, and the padding takes a line past 700
    // bytes, so that a line written in pieces would have more chance to be mixed with another.
    const auto record_of = [](int writer, int n) {
        ShopLogRecord r = full_record();
        r.file = "WRITER" + std::to_string(writer) + "/" + std::string(300, 'x') + ".CPD";
        r.outcome = "record " + std::to_string(n) + " " + std::string(400, 'y');
        r.status = writer;
        return r;
    };
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int n = 0; n < RECORDS; ++n)
                failures += !shop_log_append(log, record_of(w, n)).empty();
            // The count of failures is folded into 0 or 1, as an exit status carries only eight
            // bits.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All writers must have ended before the log is read, or the count could miss late records.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> expected;
    for (int w = 0; w < WRITERS; ++w)
        for (int n = 0; n < RECORDS; ++n) expected.insert(shop_log_line(record_of(w, n)));
    std::ifstream in(log, std::ios::binary);
    // A multiset keeps duplicates, so the size check wants exactly 8 x 250 = 2000 lines. The set
    // comparison then shows that no record is missing or damaged: one written twice in place of
    // another would pass the first check but not the second.
    std::multiset<std::string> found;
    for (std::string line; std::getline(in, line);) found.insert(line + "\n");
    EXPECT_EQ(found.size(), static_cast<std::size_t>(WRITERS * RECORDS));
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
}

// The line a signal's handler writes is the run's line as it stood when it
// was prepared, every key in its place (null or not), with the signal's
// status and its own time and seconds.
TEST_F(ShopLogFileTest, EndingLineHoldsTheSameKeysAsEveryLine) {
    // Time and seconds are set when the ending is written and cannot be predicted, so both sides
    // have them replaced by # before they are compared.
    const std::regex clock(R"re("time":"[^"]*"|"seconds":\d+\.\d{3})re");
    ShopLogRecord unknown = full_record();
    unknown.sha256.reset();
    unknown.backup.reset();
    unknown.verified.reset();
    unknown.pass.reset();
    unknown.before_sha256.reset();
    const struct {
        const char* name;
        ShopLogRecord record;
    } cases[] = {{"all known", full_record()}, {"nothing learnt", unknown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case names the log, ending-0.log and ending-1.log, so each case reads
        // back just its own line.
        const std::string log = dir + "/ending-" + std::to_string(&c - cases) + ".log";
        ShopLogEnding ending;
        // Device and outcome are given here and override those of the record; the status is not
        // known until the write.
        shop_log_ending_prepare(ending, c.record, "/dev/hx-none", "Interrupted by a signal");
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        shop_log_ending_write(fd, ending, 143);
        close(fd);

        ShopLogRecord expected = c.record;
        expected.device = "/dev/hx-none";
        // The id belonged to the record's own device, so with another device named the line must
        // hold null here.
        expected.device_id.reset();
        expected.status = 143;
        expected.outcome = "Interrupted by a signal";
        std::ifstream in(log, std::ios::binary);
        const std::string written(std::istreambuf_iterator<char>(in), {});
        // Looks at the raw text before the clock values are replaced: the seconds need three
        // decimals and must run straight into the next key, with no padding between.
        EXPECT_TRUE(std::regex_search(written, std::regex(R"re("seconds":\d+\.\d{3},"pass")re")))
            << written;
        EXPECT_EQ(std::regex_replace(written, clock, "#"),
                  std::regex_replace(shop_log_line(expected), clock, "#"));
    }
}

// A log that cannot be written says why, and waits for nothing: a FIFO
// nobody reads fails at once.
TEST_F(ShopLogFileTest, UnwritableLogSaysWhy) {
    fs::create_directory(dir + "/a-directory");
    mkfifo((dir + "/fifo").c_str(), 0600);
    const std::string locked = dir + "/locked.log";
    std::ofstream(locked) << "";
    chmod(locked.c_str(), 0400);
    // mkdtemp makes the directory accessible to its owner alone. Without this, the other user
    // would be stopped at the directory and the file's own mode would not be tested.
    chmod(dir.c_str(), 0755);
    const std::string partial = dir + "/partial.log";
    const ShopLogRecord r = full_record();
    const std::string line_size = std::to_string(shop_log_line(r).size());
    const struct {
        const char* name;
        // A callable, so that the side effects of a case happen when the loop reaches it and not
        // while the table is built.
        std::function<std::string()> append;
        std::string why;
    } cases[] = {
        {"a directory", [&] { return shop_log_append(dir + "/a-directory", r); }, "Is a directory"},
        {"no such directory", [&] { return shop_log_append(dir + "/none/shop.log", r); },
         "No such file or directory"},
        {"disk full", [&] { return shop_log_append("/dev/full", r); }, "No space left on device"},
        {"a FIFO nobody reads", [&] { return shop_log_append(dir + "/fifo", r); },
         "No such device or address"},
        // As another user than root, who may write anything.
        {"no permission",
         [&] {
             return in_child([&] {
                 // The group goes first, because after setuid the process no longer has the right
                 // to change it. A run that is not root skips both, as mode 0400 already refuses
                 // the file's owner. The switch cannot be undone, hence the child.
                 if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                     return std::string("no user to be");
                 return shop_log_append(locked, r);
             });
         },
         "Permission denied"},
        // A file-size limit 10 bytes beyond the file: the write takes only 10.
        {"short write",
         [&] {
             // Eight bytes are already in the file, so a limit of 18 leaves room for 10. The
             // temporary stream closes at the end of this statement, which puts them on disk
             // before the fork.
             std::ofstream(partial) << "earlier\n";
             return in_child([&] {
                 // By default this signal ends a process that writes past its file-size limit;
                 // ignored, it leaves the write to report the problem by its result.
                 signal(SIGXFSZ, SIG_IGN);
                 const rlimit limit{18, 18};
                 setrlimit(RLIMIT_FSIZE, &limit);
                 return shop_log_append(partial, r);
             });
         },
         "short write, 10 of " + line_size + " bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.append(), c.why);
    }
    // The refused append must not have changed the file.
    EXPECT_EQ(fs::file_size(locked), 0u);
}

}  // namespace
}  // namespace hx
