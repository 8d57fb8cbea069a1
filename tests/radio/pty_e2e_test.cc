// End to end: hx715-radio running as its own process on a pseudo-terminal,
// and the program's link code on the host's termios device and monotonic
// clock reading and writing the radio's memory through it, with a rate switch
// to 9600 bit/s and back. Waits of the test itself are generous; what is
// asserted is what arrived, never how fast.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "config/config.h"
#include "config/settings.h"
#include "link/bus_session.h"
#include "link/radio_commands.h"
#include "platform/clock.h"
#include "platform/posix/serial_posix.h"
#include "program_state.h"
#include "radio/pty_radio.h"
#include "radio/radio_image.h"
#include "radio/radio_model.h"
#include "serial/serial.h"

#ifndef HX715_RADIO_PATH
#error "HX715_RADIO_PATH must name the hx715-radio binary"
#endif

namespace hx {
namespace {

constexpr auto PATIENCE = std::chrono::seconds(20);  // for start-up and shut-down

// The link keeps real-time limits of its own: at 1200 bit/s an echo must be
// back 3 ms after its character has crossed the line. On a machine loaded so
// heavily that the radio's process misses that, a transfer ends with a timing
// status; it is tried again. A wrong answer or any other status never is.
template <class Transfer>
LinkStatus patiently(Transfer transfer) {
    LinkStatus s = LINK_OK;
    for (int attempt = 0; attempt < 5; ++attempt) {
        s = transfer();
        if (s != LINK_NO_ECHO && s != LINK_NO_REPLY && s != LINK_TIMEOUT) return s;
        std::fprintf(stderr, "link status %d on a loaded machine; trying again\n", s);
    }
    return s;
}

// One hx715-radio process in a scratch directory of its own.
class RadioProcess {
  public:
    explicit RadioProcess(const std::string& dir) : dir_(dir) {}
    ~RadioProcess() { stop(); }

    bool start(std::vector<std::string> args) {
        args.insert(args.begin(), {HX715_RADIO_PATH, "--link", link(), "--realtime"});
        const std::string log = dir_ + "/radio.log";
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ < 0) return false;
        const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
        struct stat st {};
        while (::lstat(link().c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (std::chrono::steady_clock::now() > give_up || exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // SIGTERM and wait for the exit; the exit status, or -1.
    int stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
        while (!exited() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = -1;
        }
        return status_;
    }

    std::string link() const { return dir_ + "/link"; }
    std::string memory() const { return dir_ + "/memory.bin"; }

    // The CPU time the process has used so far, in seconds (-1 when unknown).
    double cpu_seconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) return -1;
        std::istringstream fields(stat.substr(name_end + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 14 and 15: the user and system time in clock ticks.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

  private:
    bool exited() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        return pid_ <= 0;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

class PtyEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hx715-radio-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        radio = std::make_unique<RadioProcess>(dir);
        program_state_reset();
        platform_set_clock(nullptr);
        Settings settings;
        settings.serial_device = radio->link();  // the program's own way to a device
        bus_configure(session, bus_settings_from(settings));
    }
    void TearDown() override {
        bus_close(session);
        program_state_reset();
        radio.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // (Re)opens the port at the session's present rate, closes it.
    LinkStatus port_open() { return bus_open(session); }
    void port_close() { bus_close(session); }

    std::string dir;
    std::unique_ptr<RadioProcess> radio;
    PosixSerial line;  // the host's termios device
    BusSession session{&line};
};

TEST_F(PtyEndToEnd, ReadsAndWritesMemoryWithARateSwitchTo9600AndBack) {
    ASSERT_TRUE(radio->start({"--memory", radio->memory(), "--pass", "5c"}));
    ASSERT_EQ(port_open(), LINK_OK);

    uint8_t pass = 0;
    ASSERT_EQ(patiently([&] { return radio_read_memory(session, RADIO_PASS_ADDRESS, 1, &pass); }),
              LINK_OK);
    EXPECT_EQ(pass, 0x5C);

    ASSERT_EQ(patiently([&] { return radio_begin_transfer(session); }), LINK_OK);
    ASSERT_EQ(patiently([&] { return link_switch_rate(session, RATE_9600); }), LINK_OK);
    EXPECT_EQ(serial_line_rate(session.port), 9600);

    std::vector<uint8_t> factory(RADIO_MEMORY_SIZE);
    radio_factory_memory(factory.data());
    std::array<uint8_t, RADIO_CODEPLUG_SIZE> codeplug{};
    ASSERT_EQ(patiently([&] {
                  return radio_read_memory(session, RADIO_CODEPLUG_BASE, 512, codeplug.data());
              }),
              LINK_OK);
    EXPECT_EQ(0, memcmp(codeplug.data(), factory.data() + RADIO_CODEPLUG_BASE, 512));

    // A part program: everything from 0x40 on.
    for (int i = 0x40; i < 512; ++i) codeplug[i] = static_cast<uint8_t>(i * 13 + 1);
    ASSERT_EQ(patiently([&] {
                  return radio_write_memory(session, RADIO_CODEPLUG_BASE + 0x40, 448,
                                            codeplug.data() + 0x40);
              }),
              LINK_OK);
    std::array<uint8_t, RADIO_CODEPLUG_SIZE> again{};
    ASSERT_EQ(patiently([&] {
                  return radio_read_memory(session, RADIO_CODEPLUG_BASE, 512, again.data());
              }),
              LINK_OK);
    EXPECT_EQ(again, codeplug);

    ASSERT_EQ(patiently([&] { return link_switch_rate(session, RATE_1200); }), LINK_OK);
    EXPECT_EQ(serial_line_rate(session.port), 1200);
    ASSERT_EQ(patiently([&] { return radio_reset(session); }), LINK_OK);
    port_close();

    EXPECT_EQ(radio->stop(), 0);
    struct stat st {};
    EXPECT_NE(::lstat(radio->link().c_str(), &st), 0) << "the link outlived the radio";
    std::vector<uint8_t> saved(RADIO_MEMORY_SIZE);
    ASSERT_EQ(radio_image_load(radio->memory(), saved.data()), 0);
    EXPECT_EQ(0, memcmp(saved.data() + RADIO_CODEPLUG_BASE, codeplug.data(), 512));
    EXPECT_EQ(saved[RADIO_PASS_ADDRESS], 0x5C);

    // The next run starts from the kept memory.
    ASSERT_TRUE(radio->start({"--memory", radio->memory()}));
    ASSERT_EQ(port_open(), LINK_OK);
    ASSERT_EQ(patiently([&] {
                  return radio_read_memory(session, RADIO_CODEPLUG_BASE + 0x100, 15, again.data());
              }),
              LINK_OK);
    EXPECT_EQ(0, memcmp(again.data(), codeplug.data() + 0x100, 15));
}

// Whether the line is in exclusive mode (a second open refused to all but
// root); -1 when that cannot be told.
int line_exclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int exclusive = -1;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = -1;
    ::close(fd);
    return exclusive;
}

// A utility killed while it has the port leaves it exclusive, raw 7E1 with
// parity marks: the radio puts the line back as a real port is after its last
// close, and the next program opens it and is answered.
TEST_F(PtyEndToEnd, RadioOutlivesAPeerKilledWithoutItsClose) {
    ASSERT_TRUE(radio->start({}));
    const pid_t peer = fork();
    if (peer == 0) {
        if (port_open() != LINK_OK) _exit(1);
        raise(SIGKILL);
        _exit(2);
    }
    ASSERT_GT(peer, 0);
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the peer did not open the port: " << status;

    const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    while (line_exclusive(radio->link()) != 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(line_exclusive(radio->link()), 0);
    ASSERT_EQ(port_open(), LINK_OK) << bus_open_failure(session);
    EXPECT_EQ(patiently([&] { return radio_begin_transfer(session); }), LINK_OK);
}

// The memory file is written once a burst of writes has ended, yet a reader
// who comes after the utility has finished finds what was programmed: after a
// program whose last request was the switch back to the normal rate (no
// reset), after one that ended with a reset, and after writes that no request
// followed (the utility stopped half-way), all while the radio runs on.
TEST_F(PtyEndToEnd, MemoryFileHoldsWhatWasProgrammedOnceTheUtilityHasFinished) {
    ASSERT_TRUE(radio->start({"--memory", radio->memory()}));
    std::array<uint8_t, RADIO_CODEPLUG_SIZE> codeplug{};
    const auto file_codeplug = [&] {
        std::vector<uint8_t> saved(RADIO_MEMORY_SIZE);
        if (radio_image_load(radio->memory(), saved.data()) != 0) return std::vector<uint8_t>{};
        return std::vector<uint8_t>(saved.begin() + RADIO_CODEPLUG_BASE,
                                    saved.begin() + RADIO_CODEPLUG_BASE + RADIO_CODEPLUG_SIZE);
    };
    const auto expected = [&] { return std::vector<uint8_t>(codeplug.begin(), codeplug.end()); };

    // A whole program at the codeplug rate, ended by the switch back.
    for (int i = 0; i < RADIO_CODEPLUG_SIZE; ++i) codeplug[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(port_open(), LINK_OK);
    ASSERT_EQ(patiently([&] { return radio_begin_transfer(session); }), LINK_OK);
    ASSERT_EQ(patiently([&] { return link_switch_rate(session, RATE_9600); }), LINK_OK);
    ASSERT_EQ(patiently([&] {
                  return radio_write_memory(session, RADIO_CODEPLUG_BASE, RADIO_CODEPLUG_SIZE,
                                            codeplug.data());
              }),
              LINK_OK);
    ASSERT_EQ(patiently([&] { return link_switch_rate(session, RATE_1200); }), LINK_OK);
    port_close();
    EXPECT_EQ(file_codeplug(), expected()) << "no reset";

    // A part ended by a reset.
    for (int i = 0x40; i < 0x80; ++i) codeplug[i] = static_cast<uint8_t>(0xA5 ^ i);
    ASSERT_EQ(port_open(), LINK_OK);
    ASSERT_EQ(patiently([&] {
                  return radio_write_memory(session, RADIO_CODEPLUG_BASE + 0x40, 0x40,
                                            codeplug.data() + 0x40);
              }),
              LINK_OK);
    ASSERT_EQ(patiently([&] { return radio_reset(session); }), LINK_OK);
    port_close();
    EXPECT_EQ(file_codeplug(), expected()) << "reset";

    // Writes and then nothing: the file follows once the line has been quiet.
    for (int i = 0x100; i < 0x120; ++i) codeplug[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(port_open(), LINK_OK);
    ASSERT_EQ(patiently([&] {
                  return radio_write_memory(session, RADIO_CODEPLUG_BASE + 0x100, 0x20,
                                            codeplug.data() + 0x100);
              }),
              LINK_OK);
    port_close();
    const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
    while (file_codeplug() != expected() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(file_codeplug(), expected()) << "writes that no request followed";
    EXPECT_EQ(radio->stop(), 0);
}

// A radio without a memory file has nothing to save after a burst of writes:
// once the line is quiet it sleeps until the next character, as it does
// before any write.
TEST_F(PtyEndToEnd, RadioWithoutAMemoryFileSleepsAfterWrites) {
    ASSERT_TRUE(radio->start({}));
    const std::array<uint8_t, 0x20> block{1, 2, 3};
    ASSERT_EQ(port_open(), LINK_OK);
    ASSERT_EQ(patiently([&] {
                  return radio_write_memory(session, RADIO_CODEPLUG_BASE, 0x20, block.data());
              }),
              LINK_OK);
    port_close();
    std::this_thread::sleep_for(std::chrono::nanoseconds(2 * MEMORY_SAVE_IDLE_NS));
    const double before = radio->cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double used = radio->cpu_seconds() - before;
    ASSERT_GE(before, 0);
    // A radio that spins uses the whole of the two seconds; one that sleeps, nothing measurable.
    EXPECT_LT(used, 0.5) << "the radio kept running with nothing to do";
    EXPECT_EQ(radio->stop(), 0);
}

// A pty carries no line errors of its own: the radio marks them in the byte
// stream as the tty driver would, and the link sees a parity error.
TEST_F(PtyEndToEnd, ParityFaultReachesTheLinkAsAParityError) {
    ASSERT_TRUE(radio->start({"--fault", "parity"}));
    ASSERT_EQ(port_open(), LINK_OK);
    EXPECT_EQ(patiently([&] { return radio_begin_transfer(session); }), LINK_PARITY_ERROR);
}

// The radio's line opened raw at 1200 bit/s. The character format is left as
// it is: a pty keeps none but reports 8 bits without parity, so a tcsetattr()
// asking for 7E1 fails its read-back; the radio takes the bus's 7E1 anyway.
int open_raw_line(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Behind --latency L, characters written together reach the wire L later and
// their echoes come back in one burst L after the first of them was complete:
// never sooner than 2 L. The echo of the second is cut by a fault on that
// character alone.
TEST_F(PtyEndToEnd, EchoThroughTheAdapterComesBackInOneBurstNoSoonerThanTwiceTheLatency) {
    constexpr auto LATENCY = std::chrono::milliseconds(40);
    ASSERT_TRUE(radio->start({"--latency", "40", "--fault", "no-echo:1:1:2"}));
    const int fd = open_raw_line(radio->link());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const uint8_t sent[] = {RADIO_REQUEST_SOM, '1', '2'};
    const auto written = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(fd, sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20'000), 1) << "no echo at all";
    const auto waited = std::chrono::steady_clock::now() - written;
    uint8_t got[16];
    const ssize_t n = ::read(fd, got, sizeof got);
    ::close(fd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<uint8_t>(got, got + n), (std::vector<uint8_t>{RADIO_REQUEST_SOM, '2'}));
    EXPECT_GE(waited, 2 * LATENCY);
    EXPECT_LT(waited, 2 * LATENCY + std::chrono::milliseconds(500))
        << "the adapter held it far too long";
    EXPECT_EQ(radio->stop(), 0);
}

TEST_F(PtyEndToEnd, RefusesBadLatencyAndFaultValues) {
    const std::vector<std::vector<std::string>> cases = {
        {"--latency", "101"},
        {"--latency", "-1"},
        {"--latency", "5ms"},
        {"--fault", "no-reply:1:1:2"},  // a character of its own only for the echo faults
        {"--fault", "no-echo:1:1:0"},
        {"--fault", "wrong-echo:1::2"},
        {"--fault", "no-echo:1:1:2:3"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_FALSE(radio->start(args));
        EXPECT_EQ(radio->stop(), 2);
    }
}

// The radio's command line alone: what it prints (standard output and error
// together) and its exit status. No case makes a link: the one named is in a
// directory that is not there.
struct CommandLineRun {
    int status = -1;
    std::string output;
};

CommandLineRun run_radio(const std::string& args) {
    CommandLineRun run;
    const std::string command = std::string(HX715_RADIO_PATH) + " " + args + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(RadioCommandLine, VersionAndUsageErrors) {
    const std::string link = "/nonexistent-hx715-dir/link";
    const struct {
        std::string args;
        int status;
        std::string output;  // the start of what it prints
    } cases[] = {
        {"--version", 0, "hx715-radio " + std::string(PROGRAM_VERSION) + "\n"},
        {"--link " + link + " --version", 0, "hx715-radio " + std::string(PROGRAM_VERSION) + "\n"},
        // An unknown option last on the line is unknown, not short of a value.
        {"--link " + link + " --bogus", 2, "hx715-radio: unknown option '--bogus'"},
        {"--bogus --link " + link, 2, "hx715-radio: unknown option '--bogus'"},
        {"--link " + link + " stray", 2, "hx715-radio: unexpected argument 'stray'"},
        {"--trace --link", 2, "hx715-radio: --link needs a value"},
        {"--link " + link + " --latency", 2, "hx715-radio: --latency needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandLineRun run = run_radio(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output.substr(0, c.output.size()), c.output) << run.output;
    }
    // --version prints that line alone.
    EXPECT_EQ(run_radio("--version").output, cases[0].output);
}

TEST_F(PtyEndToEnd, RadioLeavesFilesThatAreNotItsOwnAlone) {
    // A regular file where the link is to go.
    { std::ofstream(radio->link()) << "keep me"; }
    EXPECT_FALSE(radio->start({}));
    EXPECT_EQ(radio->stop(), 1);
    std::ifstream kept(radio->link());
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    ::unlink(radio->link().c_str());

    // A memory file of the wrong size.
    { std::ofstream(radio->memory()) << "not an image"; }
    EXPECT_FALSE(radio->start({"--memory", radio->memory()}));
    EXPECT_EQ(radio->stop(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(radio->memory().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 12);
}

}  // namespace
}  // namespace hx
