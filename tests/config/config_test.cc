/*
 * Runs config_read over small files written into a scratch directory and checks both the Settings
 * it fills and the calls it makes through its hooks. The hooks record into variables shared by the
 * tests, which SetUp resets, so the order of calls can be compared as plain text. Where the effect
 * on the serial line matters, a test goes on to session_open, which passes the settings to a
 * BusSession on a scripted bus and shows the device and line parameters that were opened. The
 * order is therefore write, config_read, an optional device override, then the open; reading alone
 * opens no port.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/settings.h"
#include "link/bus_session.h"
#include "link/radio_commands.h"
#include "link/stx.h"
#include "program_state.h"
#include "scripted_bus.h"
#include "scripted_radio.h"
#include "serial/serial.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;

// What the configuration handed to the layers that keep the paths, colour and
// cursor mode, in order.
std::vector<std::string> calls;
std::set<std::string> directories;    // path_check finds these
std::set<std::string> unusable_data;  // data_path_set refuses these
std::string help_path;
int16_t colour = -1;
char cursor_mode = '?';

// Answers 0 for a listed path and 3 for one not listed, the empty path included unless a test
// lists it. The matching is exact, so a test that lists an upper-case path also proves that the
// value was upper-cased before it got here.
int16_t path_check(const char* path, const char* tag) {
    calls.push_back(std::string("path_check ") + path + " " + tag);
    return directories.count(path) ? 0 : 3;
}
// A nonzero result stands for a refused path, after which the tests expect a call of
// data_path_default. The call is recorded before the answer is chosen, so refused paths show up in
// the list too.
int16_t data_path_set(const char* path, const char* tag) {
    calls.push_back(std::string("data_path_set ") + path + " " + tag);
    return unusable_data.count(path) ? 2 : 0;
}
void data_path_default() {
    calls.push_back("data_path_default");
}
// Keeps the last path handed over, so an empty string means the path was cleared, while the
// "unset" from SetUp means this was never called.
int16_t help_path_set(const char* path) {
    calls.push_back(std::string("help_path_set ") + path);
    help_path = path;
    return 0;
}
void colour_set(int16_t scheme) {
    colour = scheme;
}
void cursor_set(bool alternate) {
    cursor_mode = alternate ? 'A' : 'I';
}

// Gives each test its own working directory, fresh recorders and a closed session. The directory
// has to be changed because config_read takes no path and looks for its file in the current one.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/hx-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Saved before the change of directory, since TearDown has to leave the scratch directory
        // before deleting it.
        previous_ = fs::current_path();
        fs::current_path(dir_);
        program_state_reset();
        calls.clear();
        directories.clear();
        unusable_data.clear();
        help_path = "unset";
        // The values -1 and '?' are ones no test expects, so a hook that is never called cannot
        // pass for one that handed out a default such as 0 or 'I'.
        colour = -1;
        cursor_mode = '?';
        hooks = ConfigHooks{};
        hooks.path_check = path_check;
        hooks.data_path_set = data_path_set;
        hooks.data_path_default = data_path_default;
        hooks.help_path_set = help_path_set;
        hooks.colour_scheme_set = colour_set;
        hooks.cursor_hide_mode_set = cursor_set;
    }
    void TearDown() override {
        // Closed while the scripted bus still exists and before the program state is reset.
        bus_close(session);
        program_state_reset();
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    void write(const std::string& text, const std::string& name = CONFIG_FILE_NAME) {
        // Binary mode keeps CR and LF exactly as the test spells them. The temporary stream is
        // destroyed at the end of the statement, so the text is flushed and the file closed before
        // config_read opens it. An earlier file of the same name is replaced.
        std::ofstream(name, std::ios::binary) << text;
    }
    // The configuration of a file holding `text`.
    int16_t read(const std::string& text) {
        write(text);
        // Without this, file_calls would skip the defaults of an earlier read and return those of
        // the latest one as if the file had caused them.
        calls.clear();
        return config_read(settings, &hooks);
    }
    // The calls after the defaults were handed out.
    std::vector<std::string> file_calls() const {
        // Relies on config_read having made its two default calls, help_path_set with an empty
        // path and data_path_default, so it may only be used after a read.
        return std::vector<std::string>(calls.begin() + 2, calls.end());
    }
    // The session takes the configured port, device, rate and pacing and
    // opens the port at the normal rate, as the program does after the
    // configuration step.
    LinkStatus session_open() {
        // Settings reach the session only here, so a test that reads another file or overrides the
        // device must call this again for the change to show.
        bus_configure(session, bus_settings_from(settings));
        return bus_open_normal(session);
    }

    Settings settings;
    ConfigHooks hooks;
    // Must stay above session, which holds its address: members are built in order and destroyed
    // in reverse, so the bus outlives the session.
    ScriptedBus bus;
    BusSession session{&bus};
    fs::path dir_, previous_;
};

// Each row names a getter, so fields of Settings and values recorded by the hooks can share one
// table.
TEST_F(ConfigTest, LinesAndTheSettingsTheyGive) {
    struct Case {
        const char* file;
        std::function<int()> got;
        int want;
    };
    auto checksums = [this] { return int(settings.checksums); };
    auto reset = [this] { return int(settings.reset_radio); };
    auto port = [this] { return int(settings.serial_port); };
    // Folds both rates into one number to show that they move together: BAUD_9600 has code 1 and
    // gives 1 * 10 + 1 = 11, while a file that changed only baud_rate from the default 2 would
    // give 12.
    auto baud = [this] { return settings.baud_rate * 10 + settings.current_rate; };
    auto cplug = [this] { return int(settings.cplug_baud); };
    auto scheme = [] { return int(colour); };
    auto cursor = [] { return int(cursor_mode); };
    // Rows that want 1 for a switch or 22 for the rate expect the default, which is what an
    // unknown word gives. The word is searched for in the whole rest of the line, even after a
    // semicolon, which is why "cursor_mode I ; A" gives 'A'.
    const Case cases[] = {
        {"checksums OFF\n", checksums, 0},
        {"checksums = off\n", checksums, 0},
        {"CHECKSUMS off ; comment\n", checksums, 0},
        {"checksums_OFF\n", checksums, 0},  // the word may touch the key
        {"checksums ON\n", checksums, 1},
        {"  checksums OFF\n", checksums, 1},  // a key must start the line
        {"; checksums OFF\n", checksums, 1},
        {"checksums ON\nchecksums OFF\n", checksums, 0},  // the last one stands
        {"checksums OFF\nchecksums ON\n", checksums, 1},
        {"reset_radio OFF\n", reset, 0},
        {"reset_radio off\n", reset, 0},
        {"reset_radio yes\n", reset, 1},
        {"serial_port com2\n", port, 2},
        {"serial_port COM1\n", port, 1},
        {"serial_port COM3\n", port, 1},
        {"baud_rate BAUD_1200\n", baud, 22},
        {"baud_rate FAST\n", baud, 22},
        {"baud_rate BAUD_9600\n", baud, 11},
        {"baud_rate baud_600\n", baud, 33},
        {"baud_rate BAUD_300\n", baud, 44},
        {"baud_rate BAUD_31250\n", baud, 0},
        {"baud_rate BAUD_300 ; not BAUD_9600\n", baud, 11},  // the list's order decides
        {"cplug_baud FAST\n", cplug, 1},
        {"cplug_baud BAUD_1200\n", cplug, 2},
        {"cplug_baud BAUD_600\n", cplug, 3},
        {"cplug_baud BAUD_300\n", cplug, 4},
        {"cplug_baud BAUD_31250\n", cplug, 0},
        {"screen_colour LBLUE\n", scheme, 1},
        {"screen_colour white\n", scheme, 2},
        {"screen_colour red\n", scheme, 0},
        {"cursor_mode ALTERNATE\n", cursor, 'A'},
        {"cursor_mode A\n", cursor, 'A'},
        {"cursor_mode I ; A\n", cursor, 'A'},
        {"cursor_mode I\n", cursor, 'I'},
        {"cursor_modeX\n", cursor, 'I'},
        {"# nothing here\n\nunknown_key OFF\n", checksums, 1},
        {"checksums OFF\rchecksums ON\r", checksums, 1},  // CR alone ends a line
        {"# note\rchecksums OFF", checksums, 0},
        {"# note\r\rreset_radio OFF\r\n", reset, 0},
    };
    // The same settings object serves all rows. A row that wants 1 straight after one that gave 0
    // passes only because config_read puts the defaults back first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(read(c.file), CONFIG_READ);
        EXPECT_EQ(c.got(), c.want);
    }
}

TEST_F(ConfigTest, PathValueIsTheSecondBlankSeparatedWordUpperCased) {
    // Only these two paths exist for path_check, so any other value ends as an empty help path. In
    // the row with a tab after the path, the second word is "C:\X", the tab and the semicolon
    // together, which is not listed. A later bad path also clears an earlier good one.
    directories = {"C:\\RADIO\\HELP", "C:\\X"};
    struct Case {
        const char* file;
        std::string help;
    } cases[] = {
        {"help_file_path C:\\RADIO\\HELP\n", "C:\\RADIO\\HELP"},
        {"help_file_path   c:\\radio\\help   ; comment\n", "C:\\RADIO\\HELP"},
        {"help_file_path C:\\X\r\n", "C:\\X"},
        {"help_file_path C:\\RADIO\\HELP\rhelp_file_path C:\\NOWHERE\r", ""},
        {"help_file_path = C:\\HELP\n", ""},  // "=" is no directory
        {"help_file_path\n", ""},
        {"help_file_path\tC:\\X\n", ""},  // a tab does not separate
        {"help_file_path C:\\X\t; tab\n", ""},
        {"help_file_path C:\\X", "C:\\X"},  // the end of the file ends the value
        {"help_file_path C:\\RADIO\\HELP\nhelp_file_path C:\\NOWHERE\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        EXPECT_EQ(help_path, c.help);
    }
    // Shows the order for a good path: it is checked first and handed over only afterwards.
    read("help_file_path C:\\X\n");
    EXPECT_EQ(file_calls(),
              (std::vector<std::string>{"path_check C:\\X hlp", "help_path_set C:\\X"}));
}

TEST_F(ConfigTest, UnusableDataPathFallsBackToTheCurrentDirectory) {
    unusable_data = {"C:\\NOWHERE"};
    read("data_file_path C:\\RADIO\\DATA\n");
    EXPECT_EQ(file_calls(), std::vector<std::string>{"data_path_set C:\\RADIO\\DATA CPD"});
    // Lower case and no line end on purpose: the refused path must still arrive upper-cased. The
    // data_path_default expected below is a second call, since file_calls has already dropped the
    // one made with the defaults.
    read("data_file_path c:\\nowhere");
    EXPECT_EQ(file_calls(),
              (std::vector<std::string>{"data_path_set C:\\NOWHERE CPD", "data_path_default"}));
}

TEST_F(ConfigTest, DefaultsAreHandedOutBeforeTheFileIsRead) {
    write("screen_colour LBLUE\n");
    // Stale values from before the read. The file names only a colour, so the cursor mode can get
    // back to 'I' only through the defaults, and colour 1 shows that the file's value came after
    // them.
    colour = 7;
    cursor_mode = 'A';
    config_read(settings, &hooks);
    // Stops the test here if there are fewer calls, as the next lines index the list.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "help_path_set ");
    EXPECT_EQ(calls[1], "data_path_default");
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(cursor_mode, 'I');
}

TEST_F(ConfigTest, FileWithEveryKey) {
    directories = {"C:\\RADIO\\HELP"};
    EXPECT_EQ(read("checksums ON\n"
                   "reset_radio OFF\n"
                   "serial_port COM2\n"
                   "baud_rate BAUD_9600\n"
                   "cplug_baud BAUD_9600\n"
                   "help_file_path C:\\RADIO\\HELP\n"
                   "data_file_path C:\\RADIO\\DATA\n"
                   "screen_colour LBLUE\n"
                   "cursor_mode I\n"),
              CONFIG_READ);
    EXPECT_EQ(settings.checksums, 1);
    EXPECT_EQ(settings.reset_radio, 0);
    EXPECT_EQ(settings.serial_port, 2);
    // The base address follows from the port number; no key sets it directly.
    EXPECT_EQ(settings.port_base, 0x2F8);
    EXPECT_EQ(settings.baud_rate, RATE_9600);
    EXPECT_EQ(settings.current_rate, RATE_9600);
    EXPECT_EQ(settings.cplug_baud, RATE_9600);
    EXPECT_EQ(help_path, "C:\\RADIO\\HELP");
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(cursor_mode, 'I');
    EXPECT_TRUE(bus.opens.empty());  // the configuration opens nothing
    ASSERT_EQ(session_open(), LINK_OK);
    ASSERT_EQ(bus.opens.size(), 1u);
    // Device names count from 0 and COM ports from 1, so COM2 is ttyS1.
    EXPECT_EQ(bus.opens[0].path, "/dev/ttyS1");
    EXPECT_EQ(bus.opens[0].line.baud, 9600);
    EXPECT_EQ(session.port.port_number, 2);
}

TEST_F(ConfigTest, NoFileKeepsTheDefaultsAndThePortStillOpensWithThem) {
    // Both values differ from the defaults, so the checks below fail if config_read returns early
    // without resetting them when there is no file.
    settings.checksums = 0;
    settings.serial_port = 2;
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_NO_FILE);
    EXPECT_EQ(settings.serial_port, 1);
    EXPECT_EQ(settings.baud_rate, RATE_1200);
    EXPECT_EQ(settings.current_rate, RATE_1200);
    EXPECT_EQ(settings.cplug_baud, RATE_9600);
    EXPECT_EQ(settings.reset_radio, 1);
    EXPECT_EQ(settings.checksums, 1);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(cursor_mode, 'I');
    EXPECT_TRUE(bus.opens.empty());
    ASSERT_EQ(session_open(), LINK_OK);
    ASSERT_EQ(bus.opens.size(), 1u);
    EXPECT_EQ(bus.opens[0].path, "/dev/ttyS0");
    EXPECT_EQ(bus.opens[0].line.baud, 1200);
    EXPECT_EQ(bus.opens[0].line.data_bits, 7);
    EXPECT_EQ(bus.opens[0].line.parity, 2);
    EXPECT_EQ(bus.opens[0].line.stop_bits, 1);
    EXPECT_EQ(session.port.ring_size, 1024);
}

TEST_F(ConfigTest, PortOpensOnceWithTheFinalSettings) {
    // The rate is given twice, around the port, so a port opened while lines were still being read
    // would show up as an extra open or as one at 9600.
    EXPECT_EQ(read("baud_rate BAUD_9600\nserial_port COM2\nbaud_rate BAUD_300\n"), CONFIG_READ);
    EXPECT_TRUE(bus.opens.empty());
    ASSERT_EQ(session_open(), LINK_OK);
    ASSERT_EQ(bus.opens.size(), 1u);
    EXPECT_EQ(bus.opens[0].path, "/dev/ttyS1");
    EXPECT_EQ(bus.opens[0].line.baud, 300);
}

TEST_F(ConfigTest, FailedOpenGivesPortOpenFailed) {
    // COM1 missing does not matter when the file chooses another device.
    bus.refuse = [](const std::string& path) { return path == "/dev/ttyS0" ? ENOENT : 0; };
    EXPECT_EQ(read("serial_port COM2\n"), CONFIG_READ);
    EXPECT_EQ(session_open(), LINK_OK);
    // This file names no port, so the default COM1 returns and with it the refused /dev/ttyS0.
    EXPECT_EQ(read("checksums OFF\n"), CONFIG_READ);
    EXPECT_EQ(session_open(), PORT_OPEN_FAILED);
    // The port opened for COM2 a moment ago is gone as well: a failed open does not fall back to
    // the previous device.
    EXPECT_EQ(serial_line_rate(session.port), 0);  // no port left open
    EXPECT_EQ(session.port.open_error, ENOENT);
    std::remove(CONFIG_FILE_NAME);
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_NO_FILE);
    EXPECT_EQ(session_open(), PORT_OPEN_FAILED);
    // With the refusal lifted the same session opens again, so an earlier failure does not stick.
    bus.refuse = nullptr;
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_NO_FILE);
    EXPECT_EQ(session_open(), LINK_OK);
}

TEST_F(ConfigTest, SerialDeviceNamesTheDeviceWithItsCaseKept) {
    EXPECT_EQ(read("SERIAL_DEVICE /tmp/Radio-Link ; the emulated radio\n"), CONFIG_READ);
    EXPECT_EQ(settings.serial_device, "/tmp/Radio-Link");
    ASSERT_EQ(session_open(), LINK_OK);
    ASSERT_EQ(bus.opens.size(), 1u);
    EXPECT_EQ(bus.opens[0].path, "/tmp/Radio-Link");
    // Emptied so that entry 0 below is the next open. In the file that follows, serial_device has
    // no value and therefore does not override the port, leaving COM2 to choose the device.
    bus.opens.clear();
    EXPECT_EQ(read("serial_device\nserial_port COM2\n"), CONFIG_READ);
    ASSERT_EQ(session_open(), LINK_OK);
    EXPECT_EQ(bus.opens.at(0).path, "/dev/ttyS1");
}

TEST_F(ConfigTest, OwnKeysTakeAnEqualsSignAndTabs) {
    // Unlike the path keys above, these accept "=" and tabs as separators, and the value ends at
    // the next blank or tab, so "/srv/Radio Backups" gives "/srv/Radio". The row "verify NONE"
    // guards against a plain substring search, as NONE contains the letters ON.
    const struct {
        const char* file;
        const char* device;
        int16_t verify;
        const char* backup;
    } cases[] = {
        {"serial_device = /dev/ttyUSB0\n", "/dev/ttyUSB0", 0, ""},
        {"serial_device\t/dev/ttyUSB1\t# cable\n", "/dev/ttyUSB1", 0, ""},
        {"SERIAL_DEVICE=/dev/Serial/By-Id/X\r\n", "/dev/Serial/By-Id/X", 0, ""},
        {"verify ON\nbackup_path /srv/Radio Backups\n", "", 1, "/srv/Radio"},
        {"verify = on\nbackup_path=C:\\BK\n", "", 1, "C:\\BK"},
        {"verify OFF\n", "", 0, ""},
        {"verify NONE\n", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        EXPECT_EQ(settings.serial_device, c.device);
        EXPECT_EQ(settings.verify, c.verify);
        EXPECT_EQ(settings.backup_path, c.backup);
    }
}

// The shop log's file is a host path, its case kept, with the same value
// rules as the other keys of our own; a file without the key logs nothing.
TEST_F(ConfigTest, LogFileNamesTheShopLogWithItsCaseKept) {
    const struct {
        const char* file;
        const char* log;
    } cases[] = {
        {"log_file /srv/Shop/Radios.log\n", "/srv/Shop/Radios.log"},
        {"LOG_FILE = shop.jsonl ; every radio\r\n", "shop.jsonl"},
        {"log_file\tlogs/Bench 2.log\n", "logs/Bench"},
        {"log_file /a.log\nlog_file /b.log\n", "/b.log"},
        {"log_file\n", ""},
        {"checksums OFF\n", ""},
    };
    settings.log_file = "left from before";
    // The last two rows want an empty name right after a row that set "/b.log", so they prove that
    // a read clears the old name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        read(c.file);
        EXPECT_EQ(settings.log_file, c.log);
    }
}

TEST_F(ConfigTest, AdapterKeysTakeWholeNumbersInTheirRangeAndSayWhatTheyIgnore) {
    // The limits are tested from both sides: 64 and 1000 are taken, 65 and 1001 are not. A refused
    // value leaves the default, 0 or -1, and causes a warning. The twenty-digit number has to be
    // refused too, not wrapped into the range.
    const struct {
        const char* file;
        int16_t send_ahead;
        int16_t adapter_latency;
        bool warned;
    } cases[] = {
        {"", 0, -1, false},  // learnt
        {"send_ahead 1\nadapter_latency 16\n", 1, 16, false},
        {"SEND_AHEAD=64\nadapter_latency\t0\n", 64, 0, false},
        {"send_ahead 0\nadapter_latency 1000\n", 0, 1000, false},
        {"send_ahead 65\n", 0, -1, true},
        {"send_ahead -1\n", 0, -1, true},
        {"adapter_latency 4ms\n", 0, -1, true},
        {"adapter_latency 1001\n", 0, -1, true},
        {"adapter_latency\n", 0, -1, true},
        {"send_ahead 99999999999999999999\n", 0, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Capture covers only the read, so the text in said belongs to this row alone.
        testing::internal::CaptureStderr();
        read(c.file);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings.send_ahead, c.send_ahead);
        EXPECT_EQ(settings.adapter_latency, c.adapter_latency);
        EXPECT_EQ(said.find("wants a whole number") != std::string::npos, c.warned) << said;
    }
    // The session paces by what the settings hold.
    read("send_ahead 3\nadapter_latency 7\n");
    ASSERT_EQ(session_open(), LINK_OK);
    EXPECT_EQ(session.pacing.send_ahead, 3);
    EXPECT_EQ(session.pacing.adapter_latency_ms, 7);
}

TEST_F(ConfigTest, DeviceOverrideStandsOverTheFile) {
    EXPECT_EQ(read("serial_device /dev/ttyUSB0\nserial_port COM2\n"), CONFIG_READ);
    // Applied after the read and before the open, and it wins over both serial_device and
    // serial_port.
    config_device_override(settings, "/dev/ttyACM0");
    ASSERT_EQ(session_open(), LINK_OK);
    EXPECT_EQ(bus.opens.at(0).path, "/dev/ttyACM0");
    bus.opens.clear();
    EXPECT_EQ(read("serial_port COM2\n"), CONFIG_READ);
    // An empty override leaves the choice to the file, and the device given earlier does not
    // linger: COM2 opens as ttyS1.
    config_device_override(settings, "");
    ASSERT_EQ(session_open(), LINK_OK);
    EXPECT_EQ(bus.opens.at(0).path, "/dev/ttyS1");
}

    // The second piece starts with a key of its own.
TEST_F(ConfigTest, AnOverLongLineIsOneLineCutAt199Characters) {
    // What lies beyond character 199 is never read as a line of its own...
    read(std::string(199, 'x') + "checksums OFF\n");
    EXPECT_EQ(settings.checksums, 1);
    read(std::string(199, 'x') + "serial_device /some/path\nchecksums OFF\n");
    EXPECT_EQ(settings.serial_device, "");
    EXPECT_EQ(settings.checksums, 0);  // ...and the next line is read as ever
    // The CR splits this into lines of 150 and 163 characters, both under the limit. The key
    // stands at character 151 of the second line, not at its start, so it is ignored.
    read(std::string(150, 'x') + "\r" + std::string(150, 'y') + "checksums OFF\r");
    EXPECT_EQ(settings.checksums, 1);  // the same with CR line ends
    // The word lies beyond the cut.
    read("checksums" + std::string(195, ' ') + "OFF\n");
    EXPECT_EQ(settings.checksums, 1);
    // A value cut off with the line is not taken.
    const std::string cut = "C:\\" + std::string(190, 'A');
    // The key and its blank take 15 characters, which leaves 199 - 15 = 184 of the 193 in the
    // path. Both the whole path and its first 184 characters are listed as existing, so a
    // truncated value would be accepted by path_check and show up in the calls.
    directories = {cut, cut.substr(0, 184)};
    read("help_file_path " + cut + "\n");
    EXPECT_EQ(file_calls(), (std::vector<std::string>{"path_check  hlp", "help_path_set "}));
    // A value that fills the piece up to the very end of the file is whole.
    const std::string last = "C:\\" + std::string(181, 'B');
    directories = {last};
    read("help_file_path " + last);
    EXPECT_EQ(help_path, last);
}

TEST_F(ConfigTest, FileNameIsFoundInAnyCaseAndMustBeAFile) {
    write("checksums OFF\n", "k7q_util.cfg");
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_READ);
    EXPECT_EQ(settings.checksums, 0);
    // Each candidate is removed before the next is made, so that only one entry can match the name
    // regardless of case.
    std::remove("k7q_util.cfg");
    ASSERT_EQ(mkdir(CONFIG_FILE_NAME, 0700), 0);
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_NO_FILE);
    rmdir(CONFIG_FILE_NAME);
    ASSERT_EQ(mkfifo("K7q_Util.Cfg", 0600), 0);  // reading it would never end
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_NO_FILE);
}

TEST_F(ConfigTest, UnreadableFileIsSaidOnStandardErrorAndTheDefaultsStand) {
    write("checksums OFF\nserial_port COM2\n");
    testing::internal::CaptureStderr();
    // No descriptor left for the open: it fails for any user, root too.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // dup returns the lowest free descriptor, which is the number the next open would get. If 0 to
    // 4 are in use it returns 5, and a limit of 5 then allows no number above 4, so opening fails
    // with EMFILE.
    const int next_fd = dup(0);
    ASSERT_GE(next_fd, 0);
    close(next_fd);
    rlimit tight = before;
    // Only the soft limit is lowered, because an ordinary process may raise that again up to the
    // hard limit.
    tight.rlim_cur = static_cast<rlim_t>(next_fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int16_t result = config_read(settings, &hooks);
    // Restored before anything else, since fetching the captured text and the steps after it need
    // descriptors of their own.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, CONFIG_NO_FILE);
    EXPECT_EQ(said, "K7Q_UTIL.CFG could not be read: " + std::string(std::strerror(EMFILE)) +
                        ". The default settings are used.\n");
    // The file says OFF and COM2, so checksums 1 here and ttyS0 below show that none of it was
    // taken.
    EXPECT_EQ(settings.checksums, 1);
    ASSERT_EQ(session_open(), LINK_OK);
    ASSERT_EQ(bus.opens.size(), 1u);
    EXPECT_EQ(bus.opens[0].path, "/dev/ttyS0");

    testing::internal::CaptureStderr();  // a file that is read, or none, says nothing
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_READ);
    std::remove(CONFIG_FILE_NAME);
    EXPECT_EQ(config_read(settings, &hooks), CONFIG_NO_FILE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConfigTest, ReplySomAndTheRateSwitchComeFromTheConfiguration) {
    BusSession earlier{&bus};
    earlier.reply_som = 0x55;  // another session's start character stays its own
    ScriptedRadio radio(bus);
    EXPECT_EQ(read("baud_rate BAUD_9600\ncplug_baud BAUD_31250\n"), CONFIG_READ);
    ASSERT_EQ(session_open(), LINK_OK);
    EXPECT_EQ(session.reply_som, STX_REPLY_SOM);

    // The codeplug rate 31250 tells the radio '3' and runs the port at 1200.
    EXPECT_EQ(link_switch_rate(session, settings.cplug_baud), LINK_OK);
    ASSERT_EQ(radio.requests.size(), 1u);
    EXPECT_EQ(radio.requests[0].payload, (std::vector<uint8_t>{0x00, '3'}));
    // The request goes out at the old rate of 9600; only then is the port closed and opened again
    // at 1200, which accounts for the second open and the single close.
    EXPECT_EQ(radio.requests[0].baud, 9600);
    ASSERT_EQ(bus.opens.size(), 2u);
    EXPECT_EQ(bus.opens[1].line.baud, 1200);
    EXPECT_EQ(bus.closes, 1);

    // Back to the normal rate, and a reopen that fails leaves no port.
    bus.open_error = EBUSY;
    EXPECT_EQ(link_switch_rate(session, settings.baud_rate), PORT_OPEN_FAILED);
    // The radio was told of the normal rate before the reopening failed, so at this point it has
    // its request while the session has no port.
    EXPECT_EQ(radio.requests.back().payload, (std::vector<uint8_t>{0x00, '0'}));
    EXPECT_EQ(serial_line_rate(session.port), 0);
}

}  // namespace
}  // namespace hx::test
