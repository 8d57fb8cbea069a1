// monitor-bench: runs hx715util in a pseudo-terminal with its port on a
// second pseudo-terminal that this program plays as an idle bus (every
// character the utility sends comes straight back as its echo, nothing else
// is ever sent). It prints the CPU time of ten seconds of the bus monitor
// listening on that idle bus, and the time from F5 in the monitor's message
// entry to the message's first character on the bus. It prints figures; it
// judges nothing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double IDLE_SECONDS = 10.0;
constexpr int SENDS = 5;
constexpr uint8_t MESSAGE_SOM = 0x1E;  // a one-byte message nothing answers
// What an xterm sends for the keys used.
constexpr const char* KEY_F2 = "\x1bOQ";
constexpr const char* KEY_F5 = "\x1b[15~";
constexpr const char* KEY_F7 = "\x1b[18~";
constexpr const char* KEY_F10 = "\x1b[21~";

struct Session {
    int term = -1;  // the utility's terminal
    int bus = -1;   // the bus the utility's port is on
    pid_t pid = -1;
    std::string screen;                                         // everything the utility drew
    std::vector<std::pair<Clock::time_point, uint8_t>> on_bus;  // what it sent

    // Takes the utility's output and bus characters for `seconds`, echoing
    // every bus character at once.
    void pump(double seconds) {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(seconds));
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() < 0) return;
            pollfd fds[2] = {{term, POLLIN, 0}, {bus, POLLIN, 0}};
            if (poll(fds, 2, static_cast<int>(left.count()) + 1) <= 0) continue;
            char buf[4096];
            if (fds[0].revents & POLLIN) {
                const ssize_t n = read(term, buf, sizeof buf);
                if (n > 0) screen.append(buf, static_cast<size_t>(n));
                if (screen.size() > 65536) screen.erase(0, screen.size() - 65536);
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = read(bus, buf, sizeof buf);
                const auto t = Clock::now();
                if (n > 0) {
                    (void)!write(bus, buf, static_cast<size_t>(n));
                    for (ssize_t i = 0; i < n; ++i)
                        on_bus.emplace_back(t, static_cast<uint8_t>(buf[i]));
                }
            }
            if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) return;
        }
    }
    bool wait_screen(const char* text, double seconds) {
        for (double waited = 0; waited < seconds; waited += 0.05) {
            if (screen.find(text) != std::string::npos) return true;
            pump(0.05);
        }
        return false;
    }
    // The first character on the bus after `since`, within `seconds`.
    bool wait_bus(size_t since, double seconds) {
        for (double waited = 0; waited < seconds; waited += 0.01) {
            if (on_bus.size() > since) return true;
            pump(0.01);
        }
        return false;
    }
    void keys(const char* text) { (void)!write(term, text, std::char_traits<char>::length(text)); }
};

// CPU time the process has used, in seconds: the scheduler's nanosecond
// count where the kernel keeps it, else user and system time in clock ticks.
double process_cpu_seconds(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream sched(proc + "/schedstat");
    double run_ns = 0;
    if (sched >> run_ns) return run_ns / 1e9;
    std::ifstream in(proc + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < stat.size()) {
        const size_t end = stat.find(' ', pos);
        fields.push_back(stat.substr(pos, end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (fields.size() < 13) return -1;  // utime and stime are fields 14 and 15 of the line
    return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}

std::string beside_me(const char* name) {
    std::error_code ec;
    const auto me = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? name : (me.parent_path() / name).string();
}

int fail(Session& s, const char* what) {
    std::fprintf(stderr, "monitor-bench: %s\n", what);
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string util = argc > 1 ? argv[1] : beside_me("hx715util");
    char tmpl[] = "/tmp/monitor-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("monitor-bench: scratch directory");
        return 1;
    }
    const std::string dir = tmpl;
    Session s;

    int bus_slave = -1;
    if (openpty(&s.bus, &bus_slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("monitor-bench: bus pty");
        return 1;
    }
    termios raw{};
    tcgetattr(bus_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(bus_slave, TCSANOW, &raw);
    const std::string link = dir + "/bus";
    std::filesystem::create_symlink(ttyname(bus_slave), link);
    std::ofstream(dir + "/K7Q_UTIL.CFG") << "serial_device " << link << "\n";

    winsize size{25, 80, 0, 0};
    s.pid = forkpty(&s.term, nullptr, nullptr, &size);
    if (s.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        execl(util.c_str(), util.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (s.pid < 0) return fail(s, "cannot start hx715util");
    close(bus_slave);

    if (!s.wait_screen("Press Any Key", 10)) return fail(s, "no banner");
    s.keys(" ");
    s.pump(0.5);
    size_t seen = s.on_bus.size();
    s.keys(KEY_F7);
    if (!s.wait_bus(seen, 5)) return fail(s, "the monitor sent no start byte");
    s.pump(1.0);

    const double cpu0 = process_cpu_seconds(s.pid);
    const auto t0 = Clock::now();
    s.pump(IDLE_SECONDS);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = process_cpu_seconds(s.pid) - cpu0;
    std::printf("monitor-bench: hx715util's bus monitor listening on an idle bus\n");
    std::printf("idle monitor: %.1f s wall, %.2f ms CPU, %.3f %% of the wall time\n", wall,
                cpu * 1e3, 100 * cpu / wall);

    // F2 is looked at between two receives of up to 0.95 s; the wait is generous.
    std::vector<double> latencies;
    char som[3];
    std::snprintf(som, sizeof som, "%02X", MESSAGE_SOM);
    for (int i = 0; i < SENDS; ++i) {
        s.keys(KEY_F2);
        s.pump(1.5);
        s.keys(som);
        s.pump(0.3);
        seen = s.on_bus.size();
        const auto pressed = Clock::now();
        s.keys(KEY_F5);
        if (!s.wait_bus(seen, 3)) return fail(s, "F5 sent nothing");
        latencies.push_back(std::chrono::duration<double>(s.on_bus[seen].first - pressed).count() *
                            1e3);
        if (s.on_bus[seen].second != MESSAGE_SOM) return fail(s, "F5 sent another character");
        s.pump(1.5);  // the wait for a reply that never comes
    }
    std::printf(
        "F5 in message entry to the message on the bus (includes the 36-unit wait for a "
        "quiet bus, about 18 ms):\n ");
    for (double ms : latencies) std::printf(" %.1f ms", ms);
    std::sort(latencies.begin(), latencies.end());
    std::printf("; median %.1f ms\n", latencies[latencies.size() / 2]);

    s.keys(KEY_F10);
    s.pump(1.5);
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
