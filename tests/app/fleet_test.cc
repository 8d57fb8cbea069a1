#include "app/fleet.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/startup.h"
#include "app_fixture.h"

namespace hx {
namespace {

// The label drops a leading /dev/ or slash and empty or "." parts, joins the rest with dashes and
// turns characters such as a space, * or ? into underscores. So /dev/pts/3 becomes pts-3 and
// bus.trace becomes bus-pts-3.trace. A path with nothing left, such as "/", is labelled "device".
TEST(FleetTraceFile, TheDevicesPathBeforeTheExtension) {
    struct Case {
        const char* trace;
        const char* device;
        const char* file;
    } cases[] = {
        {"bus.trace", "/dev/ttyUSB0", "bus-ttyUSB0.trace"},
        {"bus.trace", "/dev/pts/3", "bus-pts-3.trace"},
        {"bus.trace", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0",
         "bus-serial-by-id-usb-FTDI_FT232R_USB_UART_A5-if00-port0.trace"},
        {"bus.trace", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
         "bus-serial-by-path-pci-0000:00:14.0-usb-0:2:1.0-port0.trace"},
        {"bus.trace", "r1/radio-link", "bus-r1-radio-link.trace"},
        {"bus.trace", "/tmp//shop/./link", "bus-tmp-shop-link.trace"},
        {"bus.trace", "../link", "bus-..-link.trace"},
        {"bus.trace", "/dev/odd name*?\\", "bus-odd_name___.trace"},
        {"bus.trace", "/", "bus-device.trace"},
        // Only the file's own name has an extension; without one the
        // device goes at the end.
        {"/var/log/bus.1.trace", "/dev/ttyS0", "/var/log/bus.1-ttyS0.trace"},
        {"logs.d/bus", "/dev/ttyS0", "logs.d/bus-ttyS0"},
        {".trace", "/dev/ttyS0", ".trace-ttyS0"},
        {"logs/.trace", "/dev/ttyS0", "logs/.trace-ttyS0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fleet_trace_file(c.trace, fleet_device_label(c.device)), c.file) << c.device;
    }
}

// Uncut, this label would have 322 characters: 4 for "srv-", 300 for the d's and 18 for the tail.
// The cut is made at the front, since the end of a path is what tells devices apart.
TEST(FleetTraceFile, ALongPathKeepsItsEndAndNoSlash) {
    const std::string device = "/srv/" + std::string(300, 'd') + "/by-id/usb-radio-7";
    const std::string label = fleet_device_label(device);
    EXPECT_EQ(label.size(), FLEET_LABEL_MAX);
    EXPECT_EQ(label.substr(label.size() - 19), "d-by-id-usb-radio-7");
    EXPECT_EQ(label.find('/'), std::string::npos);
}

// A label already in use gets the device's place in the list, counted from 1. The second device
// becomes a-b-2, which then collides with the third device's own label, so that one becomes
// a-b-2-3.
TEST(FleetTraceFile, DevicesWhoseNamesMeetStillGetFilesOfTheirOwn) {
    // "a-b" and "a/b" give one label; the later device takes its place.
    const std::vector<std::string> files =
        fleet_trace_files("t.log", {"/dev/a-b", "/dev/a/b", "/dev/a-b-2", "/dev/ttyUSB0"});
    EXPECT_EQ(files, (std::vector<std::string>{"t-a-b.log", "t-a-b-2.log", "t-a-b-2-3.log",
                                               "t-ttyUSB0.log"}));
}

// The answer names the first pair that meets, as the user wrote them, or is empty when the devices
// differ. The pair need not be neighbours: a and its link b have c between them.
TEST(FleetDevices, OneDeviceUnderTwoNamesIsFound) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hx-fleet-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a") << "a";
    std::ofstream(dir / "c") << "c";
    std::filesystem::create_symlink(dir / "a", dir / "b");
    std::filesystem::create_symlink("/dev/null", dir / "null-link");
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string(),
                      null_link = (dir / "null-link").string();
    struct Case {
        std::vector<std::string> devices;
        std::string error;
    } cases[] = {
        {{a, c}, ""},
        {{a, c, b}, "'" + a + "' and '" + b + "' are the same device"},
        {{"/dev/null", "/dev/zero", null_link},
         "'/dev/null' and '" + null_link + "' are the same device"},
        {{a, (dir / "missing").string(), c}, ""},  // its own process says it does not open
    };
    for (const Case& c : cases) EXPECT_EQ(fleet_same_device(c.devices), c.error);
    std::filesystem::remove_all(dir);
}

// feed returns only lines completed by a newline and holds the remainder for the next call, so
// "Radio succ" waits for "essfully". rest hands out the unfinished remainder and empties it, which
// is why a second call gives nothing.
TEST(FleetLines, WholeLinesEachBehindItsDevice) {
    LineSplitter split;
    EXPECT_EQ(split.feed("F.CPD: Radio succ"), std::vector<std::string>{});
    EXPECT_EQ(split.feed("essfully programmed\n\nhx715util: "),
              (std::vector<std::string>{"F.CPD: Radio successfully programmed", ""}));
    EXPECT_EQ(split.rest(), "hx715util: ");
    EXPECT_EQ(split.rest(), "");

    EXPECT_EQ(fleet_line("/dev/ttyUSB0", "F.CPD: Radio successfully programmed"),
              "/dev/ttyUSB0: F.CPD: Radio successfully programmed\n");
    // An empty line gets no device prefix and no newline, so blank lines from a member vanish.
    EXPECT_EQ(fleet_line("/dev/ttyUSB0", ""), "");
}

// Statuses stand in the order of the devices. The fleet ends with the first one that is not 0,
// neither the largest nor the last: 0, 6, 5 gives 6, and 7, 0, 143 gives 7.
TEST(FleetOutcome, TheCountTheFailedAndTheStatus) {
    const std::vector<std::string> devices{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    struct Case {
        std::vector<int> statuses;
        const char* summary;
        int exit_status;
    } cases[] = {
        {{0, 0, 0}, "F.CPD: 3 of 3 radios programmed", 0},
        {{0, 0, 5}, "F.CPD: 2 of 3 radios programmed; failed: /dev/ttyUSB2", 5},
        {{0, 6, 5}, "F.CPD: 1 of 3 radios programmed; failed: /dev/ttyUSB1, /dev/ttyUSB2", 6},
        {{7, 0, 143}, "F.CPD: 1 of 3 radios programmed; failed: /dev/ttyUSB0, /dev/ttyUSB2", 7},
        {{1, 1, 1},
         "F.CPD: 0 of 3 radios programmed; failed: /dev/ttyUSB0, /dev/ttyUSB1, /dev/ttyUSB2",
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fleet_summary("F.CPD", devices, c.statuses), c.summary);
        EXPECT_EQ(fleet_exit_status(c.statuses), c.exit_status) << c.summary;
    }

    // W_EXITCODE builds the raw status that wait reports, from an exit code and a signal number.
    EXPECT_EQ(fleet_member_status(W_EXITCODE(6, 0)), 6);
    // A member killed by a signal counts as 128 plus its number, as in a shell, so SIGTERM (15)
    // gives 143 and cannot pass for success.
    EXPECT_EQ(fleet_member_status(W_EXITCODE(0, SIGTERM)), 128 + SIGTERM);
    EXPECT_EQ(fleet_stopped_text(SIGTERM), "Stopped by SIGTERM - program it again");
    EXPECT_EQ(fleet_stopped_text(SIGHUP), "Stopped by SIGHUP - program it again");
}

// The whole fleet through the program's entry with stand-ins for the
// machine: each member is a process of its own that runs the single path
// with its own device and trace file, and the parent gathers what they say.
std::string member_trace;
StartupServices member_services() {
    StartupServices s;
    s.config_read = [](Settings&) { return int16_t{0}; };
    // Runs inside the member, so the name is kept in that process's copy of member_trace and the
    // parent's copy stays empty.
    s.trace_start = [](const std::string& path) {
        member_trace = path;
        return std::string();
    };
    s.unattended_program = [](const Settings&, const char* name) {
        // The device is not handed to this function, so the trace name, which carries the device's
        // label, decides who fails: /x/bad gives t-x-bad.log. Without --trace no member fails.
        const bool bad = member_trace.find("bad") != std::string::npos;
        console_write(std::string(name) + ".CPD: " + (bad ? "failed" : "programmed") + " with " +
                      (member_trace.empty() ? "no trace" : member_trace) + "\n");
        if (bad) console_error("hx715util: it did not\n");
        return bad ? 5 : 0;
    };
    return s;
}

class FleetRun : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        console_error_capture(&errors);
        // A global outlives the fixture, so a name left by an earlier test must not reach the next
        // one.
        member_trace.clear();
    }
    void TearDown() override {
        // The capture points at a member of this fixture and has to be released before the fixture
        // is destroyed.
        console_error_capture(nullptr);
        AppFixture::TearDown();
    }
    int run(std::vector<const char*> args) {
        args.insert(args.begin(), "hx715util");
        // Taken before the call, because program_main can return in a forked member as well as in
        // the parent; comparing ids afterwards tells them apart.
        const pid_t me = getpid();
        const StartupServices services = member_services();
        const int status = program_main(static_cast<int>(args.size()), args.data(), services);
        // A member ends where the program would: after the single path.
        if (getpid() != me) {
            // _exit does not flush stdio, so buffered output has to be written first. Leaving by
            // _exit keeps the member from returning into the test runner and carrying on with the
            // tests as a second copy.
            std::fflush(nullptr);
            _exit(status);
        }
        return status;
    }
    // Lines of different members can arrive in any order, so the tests compare them sorted.
    static std::vector<std::string> sorted_lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::string errors;
};

TEST_F(FleetRun, EachMemberRunsTheSinglePathWithItsOwnDeviceAndTrace) {
    EXPECT_EQ(run({"--trace", "t.log", "-d", "/x/good1", "-d", "/x/bad", "-d", "/x/good2", "F"}),
              5);
    // Must stop the test here, since size() - 2 below would wrap around on an empty string.
    ASSERT_FALSE(console.empty());
    const std::string summary = "F.CPD: 2 of 3 radios programmed; failed: /x/bad";
    // The search starts before the final newline, so it finds the one that ends the line before;
    // what follows must be the summary, printed after the members' lines.
    EXPECT_EQ(console.substr(console.rfind('\n', console.size() - 2) + 1), summary + "\n");
    // Sorting puts the summary last here too, because '/' comes before 'F'.
    EXPECT_EQ(
        sorted_lines(console),
        (std::vector<std::string>{"/x/bad: F.CPD: failed with t-x-bad.log",
                                  "/x/good1: F.CPD: programmed with t-x-good1.log",
                                  "/x/good2: F.CPD: programmed with t-x-good2.log", summary}));
    // A member's error text stays on the error stream and gets the same device prefix as its
    // normal output.
    EXPECT_EQ(errors, "/x/bad: hx715util: it did not\n");
}

TEST_F(FleetRun, AFleetOfGoodRadiosEndsWell) {
    EXPECT_EQ(run({"-d", "/x/a", "-d", "/x/b", "F"}), 0);
    EXPECT_EQ(sorted_lines(console),
              (std::vector<std::string>{"/x/a: F.CPD: programmed with no trace",
                                        "/x/b: F.CPD: programmed with no trace",
                                        "F.CPD: 2 of 2 radios programmed"}));
    EXPECT_EQ(errors, "");
}

TEST_F(FleetRun, OneDeviceUnderTwoNamesIsAUsageErrorBeforeAnyProcessStarts) {
    const std::string link =
        std::filesystem::temp_directory_path() / ("hx-fleet-null-" + std::to_string(getpid()));
    // create_symlink throws when the name is taken, so a link left by an aborted run is removed
    // first.
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/null", link);
    EXPECT_EQ(run({"-d", "/dev/null", "-d", link.c_str(), "F"}), EXIT_USAGE);
    std::filesystem::remove(link);
    EXPECT_EQ(console, "");
    EXPECT_EQ(errors, "hx715util: '/dev/null' and '" + link +
                          "' are the same device\nTry 'hx715util --help' for more information.\n");
}

}  // namespace
}  // namespace hx
