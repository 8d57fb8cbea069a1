// The Windows platform services below the screen, under Wine: COM port names,
// the files the shop log and the trace append to, the DOS file layer on
// Win32 file calls, and the clock's waits.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/dosfs_host.h"
#include "platform/host_paths.h"
#include "platform/raw_file.h"
#include "platform/serial_ports.h"
#include "platform/tty.h"
#include "platform/win32/console_ending.h"
#include "scratch_dir.h"

namespace hx {
namespace {

// Reads in binary mode so that line ends are compared as stored. A file that cannot be opened
// gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A COM name with a number gains the device prefix and upper case, which Windows needs to open
// ports above COM9. Names without a number, with a trailing colon or with a path come back
// unchanged.
TEST(ComPortNames, AnyComPortByItsNameAndEverythingElseAsItIs) {
    const struct {
        const char* named;
        const char* opened;
    } cases[] = {
        {"COM7", "\\\\.\\COM7"},   {"com12", "\\\\.\\COM12"}, {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"\\\\.\\com3", "\\\\.\\COM3"}, {"COM", "COM"},         {"COMX", "COMX"},
        {"COM7:", "COM7:"},        {"C:\\ports\\x", "C:\\ports\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(serial_port_device_name(c.named), c.opened) << c.named;
    EXPECT_EQ(serial_port_default_device(1), "\\\\.\\COM1");
    EXPECT_EQ(serial_port_default_device(2), "\\\\.\\COM2");
    // The comparison ignores case and the device prefix but not digits: COM07 is a different name
    // from COM7.
    EXPECT_TRUE(host_same_device("COM7", "\\\\.\\com7"));
    EXPECT_FALSE(host_same_device("COM7", "COM17"));
    EXPECT_FALSE(host_same_device("COM7", "COM07"));
}

TEST(ComPortWords, AMissingPortNamesItsPortAndDeviceManager) {
    const std::string text = serial_port_open_diagnosis("\\\\.\\COM9", ENOENT);
    // rfind() with position 0 can match only at the start, so this is a prefix test. The device
    // prefix is expected to be gone from the message.
    EXPECT_EQ(text.rfind("COM9: no such port.\n", 0), 0u) << text;
    EXPECT_NE(text.find("Device Manager"), std::string::npos) << text;
    EXPECT_EQ(text.find("/dev"), std::string::npos) << text;
    EXPECT_EQ(serial_port_open_diagnosis("COM4", EBUSY).rfind("COM4: in use by another program", 0),
              0u);
}

class ScratchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::scratch_dir_make("hx-win32-");
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with an empty dir.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

TEST_F(ScratchTest, AppendsLandWholeAtTheEndAndADirectoryIsNoLog) {
    const std::string log = dir + "/shop.log";
    // The log is opened afresh for each line, so the second open has to keep the first line and
    // write after it.
    for (const char* line : {"one\n", "two\n"}) {
        const int fd = raw_append_open(log, 0666, true);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(raw_write(fd, line, 4), 4);
        EXPECT_EQ(raw_sync(fd), 0);
        EXPECT_EQ(raw_close(fd), 0);
    }
    EXPECT_EQ(contents(log), "one\ntwo\n");  // bytes as written: no CR added
    // Cleared so that the value checked below comes from this call.
    errno = 0;
    EXPECT_EQ(raw_append_open(dir, 0666, true), -1);
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(ScratchTest, DosFilesAreWrittenWholeFoundAndReadBack) {
    HostDosFs fs;
    fs.set_drive('C', dir);
    // Drives count from 0 for A, so 2 is C.
    fs.set_current_drive(2);
    // Reports success only if the open, the write and the close all succeed, so an error that
    // first shows at the close is not missed.
    auto write = [&](DosOpen mode, const std::string& text) {
        auto file = fs.open("C:\\NEW.CPD", mode);
        if (file == nullptr) return false;
        return file->write(text.data(), text.size()) && file->close();
    };
    ASSERT_TRUE(write(DosOpen::CREATE, "first\r\n"));
    EXPECT_FALSE(write(DosOpen::CREATE, "again\r\n"));  // never over a file
    EXPECT_EQ(dos_error_code, DOSERR_FILE_EXISTS);
    ASSERT_TRUE(write(DosOpen::REPLACE, "second\r\n"));
    EXPECT_EQ(contents(dir + "/NEW.CPD"), "second\r\n");

    // Only the file is left (no temporary), and a search sees it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The scratch directory started empty, so a temporary left by either the refused CREATE or the
    // REPLACE would raise the count.
    EXPECT_EQ(entries, 1);
    DosFind find;
    ASSERT_TRUE(fs.find_first("C:\\*.CPD", 0, find));
    EXPECT_EQ(find.name, "NEW.CPD");
    EXPECT_EQ(find.attr & DOSATTR_HIDDEN, 0);

    auto file = fs.open("c:\\new.cpd", DosOpen::READ_TEXT);  // any case
    ASSERT_NE(file, nullptr);
    char line[32];
    // The stored line is 8 bytes, "second" with CR and LF; reading as text drops the CR and leaves
    // 7.
    EXPECT_EQ(file->read_line(line, sizeof line), 7);
    EXPECT_STREQ(line, "second\n");
}

TEST(MonotonicClockTest, ASleepLastsAtLeastItsTimeAndTheClockNeverGoesBack) {
    MonotonicClock clock;
    int64_t last = clock.now_us();
    // None of these waits but their sum matters in whole milliseconds: a sleep rounding 2500 down
    // to 2 ms, or 499 down to 0, would end early and fail.
    for (int64_t wait_us : {499, 998, 2500}) {
        const int64_t start = clock.now_us();
        clock.sleep_until_us(start + wait_us);
        const int64_t end = clock.now_us();
        EXPECT_GE(end - start, wait_us);
        EXPECT_GE(end, last);
        last = end;
    }
}

// The console control handler's ending, with an end that returns: what it
// did, in order.
std::vector<std::string> ending_steps;

// Replaces the real end of the process with one that records its status, so the test survives an
// ending and can check the order of steps. The callbacks are captureless lambdas and share
// ending_steps, which is why that vector is global.
class ConsoleEnding : public ::testing::Test {
  protected:
    void SetUp() override {
        tty_reset();
        ending_steps.clear();
        console_end_install(
            [](unsigned status) { ending_steps.push_back("end " + std::to_string(status)); });
        tty_ending_hook_install([] { ending_steps.push_back("hook"); });
        tty_port_give_back_install([] { ending_steps.push_back("port back"); });
        tty_ending_report_install(
            [](const void* run, int signal) {
                ending_steps.push_back(std::string(static_cast<const char*>(run)) + " " +
                                       std::to_string(signal));
            },
            "report");
    }
    void TearDown() override {
        // Takes the recording end out again, so later tests do not inherit it.
        console_end_install(nullptr);
        tty_reset();
    }
};

TEST_F(ConsoleEnding, CtrlCAndCtrlBreakAreIgnoredUnderTheBreakTrapOnly) {
    // False means the event was not handled, which leaves Windows to go on to its next handler.
    EXPECT_FALSE(console_event(CTRL_C_EVENT));
    EXPECT_FALSE(console_event(CTRL_BREAK_EVENT));
    ASSERT_TRUE(tty_break_trap_install());
    EXPECT_TRUE(console_event(CTRL_C_EVENT));
    EXPECT_TRUE(console_event(CTRL_BREAK_EVENT));
    EXPECT_TRUE(ending_steps.empty());
}

TEST_F(ConsoleEnding, ClosingTheConsoleEndsTheRunAsSigtermDoes) {
    for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        // Called again for each event to clear the steps recorded for the one before and install
        // the callbacks anew.
        SetUp();
        EXPECT_TRUE(console_event(event));
        // SIGTERM is 15, and the exit status is 128 + 15 = 143.
        EXPECT_EQ(ending_steps,
                  (std::vector<std::string>{"hook", "report 15", "port back", "end 143"}))
            << event;
    }
}

TEST_F(ConsoleEnding, AHeldEndingWaitsForTheBusToBeBackAtItsRate) {
    tty_ending_hold(true);
    // The event blocks its caller while the hold lasts, so it needs a thread of its own; this one
    // has to stay free to drop the hold.
    std::thread handler([] { console_event(CTRL_CLOSE_EVENT); });
    // Gives the handler time to reach its wait, so that the empty list below means something.
    Sleep(100);
    EXPECT_TRUE(ending_steps.empty());  // the transfer goes on
    tty_ending_hold(false);             // back at the normal rate: the end comes now
    // The join makes sure the handler has finished adding steps before they are read.
    handler.join();
    EXPECT_EQ(ending_steps, (std::vector<std::string>{"hook", "report 15", "port back", "end 143"}));
}

}  // namespace
}  // namespace hx
