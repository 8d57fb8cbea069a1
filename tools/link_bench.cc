// link-bench: reads all 512 codeplug bytes from hx715-radio over a pty at
// 9600 bit/s with the program's own link code, and prints the wall time, the
// protocol's minimum for the same transfers, their ratio and the CPU time the
// link used. It prints figures; it judges nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "link/bus_session.h"
#include "link/radio_commands.h"
#include "platform/posix/serial_posix.h"
#include "radio/radio_model.h"
#include "serial/serial.h"

namespace {

using namespace hx;

constexpr long BENCH_BAUD = 9600;
// Counted in units of LINK_UNIT_US, so the gap lasts the same time at each bit rate, unlike the
// characters.
constexpr int QUIET_UNITS = 36;  // the link's wait for a quiet bus before every request
constexpr int CHAR_BITS = 10;

// main sets this before start_radio, because the forked child takes its own copy for --link while
// the parent polls the same path and later opens it as the port.
std::string link_path;

// Counts user and system time of all threads in this process but not of the radio, which is a
// child process. Only the difference between two calls is of use.
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Characters on the wire for the blocks of a read, times ten bit-times, plus
// the quiet gap before each request and the radio's turnaround before each reply.
double protocol_minimum_s(int bytes, long baud) {
    double seconds = 0;
    for (int offset = 0; offset < bytes; offset += RADIO_BLOCK_BYTES) {
        // The last block carries only what is left when bytes is not a multiple of the block size.
        const int b = std::min(RADIO_BLOCK_BYTES, bytes - offset);
        const int request_chars = 1 + 2 * 6;
        // Each data byte costs two characters. With b = 16, for example, the reply is 1 + 2 * 23 =
        // 47 characters; with the 13 of the request that is 60, or 62.5 ms at 9600 bit/s.
        const int reply_chars = 1 + 2 * (6 + b + 1);
        seconds += QUIET_UNITS * LINK_UNIT_US / 1e6;
        seconds += (request_chars + reply_chars) * CHAR_BITS / static_cast<double>(baud);
        seconds += RADIO_TURNAROUND_NS / 1e9;
    }
    return seconds;
}

// Falls back to the bare name when the link cannot be read; execl does not search PATH, so that
// name is then looked up in the current directory.
std::string radio_beside_me() {
    std::error_code ec;
    const auto me = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "hx715-radio" : (me.parent_path() / "hx715-radio").string();
}

// Returns the child's pid once the symbolic link exists at link_path, the sign that the port can
// be opened, and -1 when fork fails or the wait is given up.
pid_t start_radio(const std::string& radio, const std::string& dir) {
    const std::string log = dir + "/radio.log";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        execl(radio.c_str(), radio.c_str(), "--link", link_path.c_str(), "--realtime",
              static_cast<char*>(nullptr));
        // _exit keeps the child from flushing stdio buffers copied from the parent. The parent's
        // waitpid notices the exit, so a failed execl ends the wait early.
        _exit(127);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and S_ISLNK could never hold.
    while (pid > 0 && (::lstat(link_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))) {
        if (std::chrono::steady_clock::now() > give_up || waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

// The kernel counts only children that have ended and been waited for, so this must come after the
// waitpid in main.
double child_cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int usage() {
    std::fputs(
        "Usage: link-bench [--runs N] [--radio PATH]\n"
        "Reads the 512 codeplug bytes from hx715-radio over a pty at 9600 bit/s N times\n"
        "(default 3) and prints wall time, protocol minimum, ratio and CPU time.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string radio = radio_beside_me();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            // atoi gives 0 for text that is not a number, so the range check turns that away too.
            if (runs < 1 || runs > 1000) return usage();
        } else if (arg == "--radio" && i + 1 < argc) {
            radio = argv[++i];
        } else {
            return usage();
        }
    }

    // A writable array, since mkdtemp puts the chosen name in place of the X characters.
    char tmpl[] = "/tmp/link-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("link-bench: scratch directory");
        return 1;
    }
    const std::string dir = tmpl;
    link_path = dir + "/link";
    const pid_t pid = start_radio(radio, dir);
    int status = 0;
    // Returning here leaves the scratch directory in place, so that the log named in the message
    // can still be read.
    if (pid <= 0) {
        std::fprintf(stderr, "link-bench: %s did not start (see %s/radio.log)\n", radio.c_str(),
                     dir.c_str());
        return 1;
    }

    // The port opens as the program opens it.
    PosixSerial port;
    BusSession bus(&port);
    BusSettings wanted;
    wanted.serial_device = link_path;
    const Settings defaults;  // a configuration without a file
    wanted.pacing = {defaults.send_ahead, defaults.adapter_latency};
    bus_configure(bus, wanted);
    const double minimum = protocol_minimum_s(RADIO_CODEPLUG_SIZE, BENCH_BAUD);
    std::printf(
        "link-bench: %d codeplug bytes at %ld bit/s from hx715-radio over a pty, %d blocks\n",
        RADIO_CODEPLUG_SIZE, BENCH_BAUD,
        (RADIO_CODEPLUG_SIZE + RADIO_BLOCK_BYTES - 1) / RADIO_BLOCK_BYTES);
    std::printf(
        "protocol minimum: characters x 10 bit-times + %d-unit quiet gaps + %.1f ms turnaround\n",
        QUIET_UNITS, RADIO_TURNAROUND_NS / 1e6);
    std::printf("%4s %10s %12s %7s %10s %7s\n", "run", "wall ms", "minimum ms", "ratio", "cpu ms",
                "cpu %");

    // Getting to 9600 bit/s is not measured; on a loaded machine it may take
    // a second try.
    bool ready = bus_open_normal(bus) == LINK_OK;
    for (int attempt = 0; ready && attempt < 3; ++attempt) {
        const LinkStatus begun = radio_begin_transfer(bus);
        // When the transfer could not begin, the switch is skipped and the first status is the one
        // reported.
        const LinkStatus switched = begun == LINK_OK ? link_switch_rate(bus, RATE_9600) : begun;
        ready = switched == LINK_OK;
        if (ready) break;
        std::fprintf(stderr, "link-bench: link status %d on the way to 9600 bit/s; trying again\n",
                     switched);
        // A new attempt starts again from the normal rate; if even that fails, ready ends the
        // loop.
        ready = bus_open_normal(bus) == LINK_OK;
    }
    // ready alone is not enough: after a third failed switch the reopening may still have
    // succeeded, leaving ready true with the line at the normal rate. The rate check catches that.
    if (!ready || serial_line_rate(bus.port) != BENCH_BAUD) {
        std::fprintf(stderr, "link-bench: the radio does not answer at the start\n");
        status = 1;
    }
    double wall_sum = 0, cpu_sum = 0;
    for (int run = 1; status == 0 && run <= runs; ++run) {
        std::array<uint8_t, RADIO_CODEPLUG_SIZE> codeplug{};
        // The CPU readings enclose the wall readings, so the cost of reading the clocks falls on
        // the CPU figure at most.
        const double cpu0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        const LinkStatus s =
            radio_read_memory(bus, RADIO_CODEPLUG_BASE, RADIO_CODEPLUG_SIZE, codeplug.data());
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpu_seconds() - cpu0;
        if (s != LINK_OK) {
            std::fprintf(stderr, "link-bench: run %d failed with link status %d\n", run, s);
            status = 1;
            break;
        }
        wall_sum += wall;
        cpu_sum += cpu;
        // A ratio of 1 is the protocol minimum. A wall time of 2.2 s against a minimum of 2.0 s
        // prints 1.100, and 11 ms of CPU in it prints 0.50 %.
        std::printf("%4d %10.1f %12.1f %7.3f %10.2f %7.2f\n", run, wall * 1e3, minimum * 1e3,
                    wall / minimum, cpu * 1e3, 100 * cpu / wall);
    }
    if (status == 0) {
        // Dividing by runs is right because status is still 0 only when every run succeeded. The
        // CPU percentage is total over total, not a mean of the rows.
        std::printf("mean %10.1f %12.1f %7.3f %10.2f %7.2f\n", wall_sum / runs * 1e3, minimum * 1e3,
                    wall_sum / runs / minimum, cpu_sum / runs * 1e3, 100 * cpu_sum / wall_sum);
        link_switch_rate(bus, RATE_1200);
    }
    bus_close(bus);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (status == 0) {
        std::printf("hx715-radio used %.1f ms of CPU in all\n", child_cpu_seconds() * 1e3);
    }
    // With an error_code, remove_all reports a failure there instead of throwing, and the exit
    // status stays that of the measurement.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
