/*
 * Runs the whole program start through program_main with every outside service replaced by a fake,
 * and checks which mode it picks, what it prints and what it returns. The fakes write what they
 * were asked into one global record, calls, and take their configured results from it. The
 * fixture's run builds the argument list and passes the current services on, so a test may swap
 * single services before a run. Building a new set of fakes empties the record; without that,
 * counts and captured text add up over the runs of one test.
 */
#include <gtest/gtest.h>

#include "app/startup.h"
#include "config/config.h"
#include "config/settings.h"
#include "app_fixture.h"

namespace hx {
namespace {

struct Calls {
    int config_reads = 0;
    int port_closes = 0;
    int clears = 0;
    int unattended = 0;
    std::string unattended_name;
    // What the fake configuration step returns. In the tests 0 and 30 let a start go on, while 9
    // stops the modes that need the port at once.
    int16_t config_result = 0;
    bool trap_ok = true;
    int reads = 0;
    std::string read_name;
    bool read_force = false;
    int compares = 0;
    std::string compared;  // "A B", or "A radio"
    Settings handed;       // what the last unattended run was handed
    int repeats = 0;
    std::string repeat_name;
    bool repeat_watched = false;
};
// Global because the fakes are lambdas that capture nothing; they can reach it without holding a
// pointer to the test.
Calls calls;

// Must come before a test sets a result in calls: the reset on entry would put config_result back
// to 0 and trap_ok back to true.
StartupServices fake_services() {
    calls = Calls{};
    StartupServices s;
    // Reads trap_ok when the program asks, not when the fakes are built, so a test can still
    // change it after this returns.
    s.break_trap_install = [] { return calls.trap_ok; };
    s.config_read = [](Settings&) {
        ++calls.config_reads;
        return calls.config_result;
    };
    s.port_close = [] { ++calls.port_closes; };
    s.codeplug_clear = [] { ++calls.clears; };
    s.unattended_program = [](const Settings& settings, const char* name) {
        calls.handed = settings;
        ++calls.unattended;
        calls.unattended_name = name;
        return 0;
    };
    // Returns 7 rather than 0, so that a test can tell the read's own status, passed through as
    // the exit status, from a plain normal end.
    s.unattended_read = [](const Settings& settings, const char* name, bool force) {
        calls.handed = settings;
        ++calls.reads;
        calls.read_name = name;
        calls.read_force = force;
        return 7;
    };
    // Does not keep the settings it is given: calls.handed stays as the last program, read or
    // compare run left it.
    s.unattended_repeat = [](const Settings&, const char* name, RepeatWatch* watch) {
        ++calls.repeats;
        calls.repeat_name = name;
        calls.repeat_watched = watch != nullptr;
        return EXIT_VERIFY_FAILED;
    };
    s.unattended_compare = [](const Settings& settings, const char* a, const char* b) {
        calls.handed = settings;
        ++calls.compares;
        // A null b means the comparison is with the radio. It is replaced by a word here because a
        // std::string cannot be made from a null pointer.
        calls.compared = std::string(a) + " " + (b ? b : "radio");
        return EXIT_DIFFERENT;
    };
    return s;
}

class StartupTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        console_error_capture(&errors);
    }
    void TearDown() override {
        // The capture points at this object's errors string, so it is taken off before the fixture
        // and its members are destroyed.
        console_error_capture(nullptr);
        AppFixture::TearDown();
    }
    // Puts the program's name in front as argument 0, so run({"A", "B"}) gives a count of 3. It
    // clears neither calls nor the captured text; a test that runs more than once does that where
    // it needs to.
    int run(std::initializer_list<const char*> args) {
        std::vector<const char*> argv{"hx715util"};
        argv.insert(argv.end(), args.begin(), args.end());
        return program_main(static_cast<int>(argv.size()), argv.data(), services);
    }
    StartupServices services = fake_services();
    std::string errors;
};

TEST_F(StartupTest, NarrowScreenWritesOnlyTheWidthMessageAndDrawsNothing) {
    video.set_columns(40);
    EXPECT_EQ(run({}), EXIT_ABORTED);
    EXPECT_EQ(console, "\nProgrammer aborted - Incorrect screen width \n\n");
    EXPECT_EQ(video.starts, 0);
    EXPECT_EQ(calls.config_reads, 1);  // the configuration step runs whatever the checks said
    // At least one close, not an exact count: the test asks that the port is closed on the way
    // out, however often that is done.
    EXPECT_GE(calls.port_closes, 1);
    EXPECT_EQ(calls.clears, 1);
}

TEST_F(StartupTest, TheWidthMattersOnlyForTheInteractiveProgram) {
    services.terminal_problem = [] { return std::string("terminal is 60x20; 80 columns and 25 rows needed"); };
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        video.set_columns(terminal ? 60 : 0);
        console.clear();
        errors.clear();
        EXPECT_EQ(run({"RADIO1"}), EXIT_NORMAL);
        EXPECT_EQ(run({"--read", "COPY"}), 7);  // what the fake read returns
        // One check for the two runs above, since the console was last cleared at the top of the
        // loop.
        EXPECT_EQ(console, "");
        EXPECT_EQ(run({"A", "B"}), EXIT_TOO_MANY);
        EXPECT_EQ(console, "\nToo Many Parameters\n");
        console.clear();
        EXPECT_EQ(run({}), EXIT_ABORTED);
        EXPECT_EQ(console, "\nProgrammer aborted - Incorrect screen width \n\n");
        // errors was not cleared since the top of the loop, so this exact match also shows that
        // the three runs with arguments wrote nothing there.
        EXPECT_EQ(errors, "hx715util: terminal is 60x20; 80 columns and 25 rows needed\n");
        EXPECT_EQ(video.starts, 0);
    }
    // One run with a single name in each of the two rounds; the run with two names adds none.
    EXPECT_EQ(calls.unattended, 2);
    EXPECT_EQ(calls.reads, 2);
}

TEST_F(StartupTest, HelpVersionAndUsageErrorsEndBeforeTheConfiguration) {
    struct Case {
        std::initializer_list<const char*> args;
        int status;
        const char* out_start;
        const char* err;
    } cases[] = {
        {{"--help"}, EXIT_NORMAL, "Usage: hx715util", ""},
        {{"--version", "X"}, EXIT_NORMAL, "hx715util 1.0", ""},
        {{"--bogus"}, EXIT_USAGE, "",
         "hx715util: unknown option '--bogus'\nTry 'hx715util --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.args.begin());
        console.clear();
        errors.clear();
        EXPECT_EQ(run(c.args), c.status);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the rest of the help or version text may change freely.
        EXPECT_EQ(console.rfind(c.out_start, 0), 0u);
        EXPECT_EQ(errors, c.err);
    }
    // calls is not reset between the cases, so the zero covers all of them.
    EXPECT_EQ(calls.config_reads, 0);
    EXPECT_EQ(video.starts, 0);
}

TEST_F(StartupTest, OptionsChooseTheModeAndStandOverTheConfiguration) {
    EXPECT_EQ(run({"--read", "COPY", "-f"}), 7);
    EXPECT_EQ(calls.read_name, "COPY");
    EXPECT_TRUE(calls.read_force);
    EXPECT_EQ(calls.unattended, 0);
    // The bare -- ends the options, which lets a name that begins with a dash through as a name.
    EXPECT_EQ(run({"--verify", "--backup", "/srv/bk", "--", "-DASH"}), EXIT_NORMAL);
    EXPECT_EQ(calls.unattended_name, "-DASH");
    EXPECT_EQ(calls.handed.verify, 1);
    EXPECT_EQ(calls.handed.backup_path, "/srv/bk");
    // A trace that cannot be started aborts the start-up, saying why.
    services.trace_start = [](const std::string&) { return std::string("Permission denied"); };
    EXPECT_EQ(run({"--trace", "/t.log", "NAME"}), EXIT_ABORTED);
    EXPECT_EQ(errors, "hx715util: trace file /t.log: Permission denied\n");
}

// --compare runs without a screen in any window; two files need no port, so
// one that does not open stops only a comparison with the radio.
TEST_F(StartupTest, CompareRunsUnattendedAndTwoFilesNeedNoPort) {
    video.set_columns(40);
    struct Case {
        std::initializer_list<const char*> args;
        int16_t config_result;
        int status;
        const char* compared;
        const char* output;
    } cases[] = {
        {{"--compare", "A", "B"}, 0, EXIT_DIFFERENT, "A B", ""},
        {{"--compare", "A"}, 0, EXIT_DIFFERENT, "A radio", ""},
        {{"--compare", "A", "B"}, 9, EXIT_DIFFERENT, "A B", ""},
        {{"--compare", "A"},
         9,
         EXIT_ABORTED,
         "",
         "\nUnable to initialise comms port. Error :  9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.args.size()) + " arguments, port " +
                     std::to_string(c.config_result));
        services = fake_services();
        // Set after the new fakes are made, because making them resets it.
        calls.config_result = c.config_result;
        console.clear();
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(calls.compared, c.compared);
        EXPECT_EQ(console, c.output);
        EXPECT_EQ(calls.unattended + calls.reads, 0);
        EXPECT_GE(calls.port_closes, 1);
    }
    EXPECT_EQ(video.starts, 0);
}

// A production line waits for a device that is not there yet: a port that
// does not open at start does not stop it.
TEST_F(StartupTest, RepeatRunsTheProductionLineAndWaitsForItsPort) {
    for (const int16_t port : {int16_t{0}, int16_t{9}}) {
        SCOPED_TRACE(port);
        services = fake_services();
        calls.config_result = port;
        console.clear();
        EXPECT_EQ(run({"--repeat", "FLEET1"}), EXIT_VERIFY_FAILED);
        EXPECT_EQ(calls.repeats, 1);
        EXPECT_EQ(calls.repeat_name, "FLEET1");
        EXPECT_EQ(calls.unattended, 0);
        // Holds for port result 9 as well, where a comparison with the radio would print the comms
        // port error.
        EXPECT_EQ(console, "");
        EXPECT_GE(calls.port_closes, 1);
    }
    EXPECT_EQ(video.starts, 0);
}

// --log stands over the configuration's log_file, which stands without it.
TEST_F(StartupTest, LogOptionStandsOverTheConfiguration) {
    services.config_read = [](Settings& settings) {
        settings.log_file = "from-config.log";
        return int16_t{0};
    };
    EXPECT_EQ(run({"--log", "shop.log", "NAME"}), EXIT_NORMAL);
    EXPECT_EQ(calls.handed.log_file, "shop.log");
    // A second run without the option shows that the first run's --log leaves nothing behind.
    EXPECT_EQ(run({"NAME"}), EXIT_NORMAL);
    EXPECT_EQ(calls.handed.log_file, "from-config.log");
}

// --list-ports reads the settings, opens no port and draws no screen, and the
// listing is of the configured device (--device standing over it).
TEST_F(StartupTest, ListPortsOpensNothing) {
    // Static so that the lambda below can write it without a capture.
    static std::string listed;
    // The real one (it opens nothing): no file here.
    services.config_settings_read = [](Settings& settings) { return config_read(settings); };
    services.port_list_text = [](const std::string& configured) {
        listed = configured;
        return std::string("LIST\n");
    };
    EXPECT_EQ(run({"--list-ports", "--device", "/dev/ttyUSB7"}), EXIT_NORMAL);
    EXPECT_EQ(console, "LIST\n");
    EXPECT_EQ(listed, "/dev/ttyUSB7");
    EXPECT_EQ(calls.config_reads, 0);  // the configuration step, the one that opens the port
    EXPECT_EQ(calls.unattended + calls.reads + calls.compares, 0);
    EXPECT_EQ(video.starts, 0);
}

TEST_F(StartupTest, BreakTrapFailureAbortsAfterTheConfiguration) {
    calls.trap_ok = false;
    services.break_trap_install = [] { return false; };
    EXPECT_EQ(run({}), EXIT_ABORTED);
    EXPECT_EQ(console, "\nCan't set up break trap\n");
    // The configuration is still read once although the trap failed; the abort comes after it.
    EXPECT_EQ(calls.config_reads, 1);
    EXPECT_EQ(video.starts, 0);
}

TEST_F(StartupTest, ConfigurationResults) {
    struct Case {
        int16_t result;
        const char* output;
        int status;
    } cases[] = {
        {0, "", EXIT_NORMAL},
        {30, "", EXIT_NORMAL},
        {9, "\nUnable to initialise comms port. Error :  9\n", EXIT_ABORTED},
    };
    for (const Case& c : cases) {
        services = fake_services();
        calls.config_result = c.result;
        console.clear();
        EXPECT_EQ(run({"NAME"}), c.status) << c.result;
        EXPECT_EQ(console, c.output);
        // The fakes are new in each case, so the count is of this case's run alone: 1 for results
        // 0 and 30, 0 for 9.
        EXPECT_EQ(calls.unattended, c.status == EXIT_NORMAL ? 1 : 0);
        EXPECT_GE(calls.port_closes, 1);
    }
}

TEST_F(StartupTest, TooManyParametersDrawsNothing) {
    EXPECT_EQ(run({"A", "B", "C"}), EXIT_TOO_MANY);
    EXPECT_EQ(console, "\nToo Many Parameters\n");
    EXPECT_EQ(video.starts, 0);
    EXPECT_EQ(calls.unattended, 0);
}

TEST_F(StartupTest, OneArgumentProgramsThatFileUnattended) {
    // Replaces the counting fake by one returning 3, to show that the status comes back unchanged
    // and that the name arrives as typed, with no extension added.
    services.unattended_program = [](const Settings&, const char* name) {
        calls.unattended_name = name;
        return 3;
    };
    EXPECT_EQ(run({"C:\\RADIO\\FLEET1"}), 3);
    EXPECT_EQ(calls.unattended_name, "C:\\RADIO\\FLEET1");
    EXPECT_EQ(video.starts, 0);
}

TEST_F(StartupTest, NoArgumentRunsTheInteractiveProgramAndEndsNormally) {
    // Queued before the run, since program_main does not return to the test until the interactive
    // program has ended.
    keys.fkey(10);  // F10 on the banner
    EXPECT_EQ(run({}), EXIT_NORMAL);
    EXPECT_EQ(console, "");
    EXPECT_EQ(video.starts, 1);
    // Matches the single start: the screen is given back on a normal end.
    EXPECT_EQ(video.stops, 1);
    EXPECT_GE(calls.port_closes, 1);
}

}  // namespace
}  // namespace hx
