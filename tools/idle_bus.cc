/*
 * Runs the utility on a pseudo-terminal of its own, with a second one as its serial bus, to
 * measure its CPU use when idle and the time from a key to the bus. After start, everything hangs
 * on pump: it alone reads both terminals, collects the screen output, echoes bus bytes back and
 * records them with their time. The waiting functions call it in short steps and look at what it
 * gathered. Between such calls the utility gets no echo, so a caller must keep pumping.
 */
#include "idle_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench_runs.h"

namespace hx::bench {

IdleBusSession::~IdleBusSession() {
    stop();
}

// A failure returns at once and leaves what was already made to stop, which the destructor calls.
bool IdleBusSession::start(const std::string& util, std::string& err) {
    char tmpl[] = "/tmp/idle-bus-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        err = "cannot make a scratch directory";
        return false;
    }
    dir_ = tmpl;
    int bus_slave = -1;
    if (openpty(&bus_, &bus_slave, nullptr, nullptr, nullptr) != 0) {
        err = "cannot open the bus pty";
        return false;
    }
    // Raw mode keeps the terminal layer from echoing, translating line ends or holding bytes back
    // until a newline.
    termios raw{};
    tcgetattr(bus_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(bus_slave, TCSANOW, &raw);
    const std::string link = dir_ + "/bus";
    std::filesystem::create_symlink(ttyname(bus_slave), link);
    std::ofstream(dir_ + "/K7Q_UTIL.CFG") << "serial_device " << link << "\n";

    winsize size{25, 80, 0, 0};
    pid_ = forkpty(&term_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        // The configuration file lies in this directory. A relative util path would be resolved
        // from here too, so it must be absolute.
        if (chdir(dir_.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        execl(util.c_str(), util.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The child keeps its inherited copy. With this one closed, the bus reports a hangup once the
    // child has gone.
    close(bus_slave);
    if (pid_ < 0) {
        err = "cannot start " + util;
        return false;
    }
    if (!wait_screen("Press Any Key", 10)) {
        err = "no banner from " + util;
        return false;
    }
    keys(" ");  // on to the main menu
    pump(0.5);
    return true;
}

void IdleBusSession::stop() {
    // The guard is vital: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    for (int* fd : {&term_, &bus_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}

void IdleBusSession::pump(double seconds) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() < 0) return;
        pollfd fds[2] = {{term_, POLLIN, 0}, {bus_, POLLIN, 0}};
        // The cast cuts fractions off: with 0.4 ms left the count is 0, and the added 1 makes poll
        // sleep instead of spin. A pump may thus overrun slightly.
        if (poll(fds, 2, static_cast<int>(left.count()) + 1) <= 0) continue;
        char buf[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(term_, buf, sizeof buf);
            if (n > 0) screen_.append(buf, static_cast<size_t>(n));
            if (screen_.size() > 65536) screen_.erase(0, screen_.size() - 65536);
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = read(bus_, buf, sizeof buf);
            // Taken before the echo is written, so that the write doesn't count. Bytes from one
            // read share this time.
            const auto t = Clock::now();
            if (n > 0) {
                (void)!write(bus_, buf, static_cast<size_t>(n));
                for (ssize_t i = 0; i < n; ++i)
                    on_bus_.emplace_back(t, static_cast<uint8_t>(buf[i]));
            }
        }
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) return;
    }
}

bool IdleBusSession::wait_screen(const char* text, double seconds) {
    // Counts steps, not time: after a hangup pump returns at once and the limit passes quickly.
    for (double waited = 0; waited < seconds; waited += 0.05) {
        if (screen_.find(text) != std::string::npos) return true;
        pump(0.05);
    }
    return false;
}

bool IdleBusSession::wait_bus(size_t since, double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.01) {
        if (on_bus_.size() > since) return true;
        pump(0.01);
    }
    return false;
}

void IdleBusSession::keys(const char* text) {
    (void)!write(term_, text, std::char_traits<char>::length(text));
}

// Take both pressed and since, the size of on_bus_, before sending the key. The result is -1 on
// timeout or when the first new byte isn't the expected one.
double IdleBusSession::key_to_bus_ms(Clock::time_point pressed, size_t since, uint8_t expected,
                                     double seconds) {
    if (!wait_bus(since, seconds) || on_bus_[since].second != expected) return -1;
    return std::chrono::duration<double>(on_bus_[since].first - pressed).count() * 1e3;
}

// The scheduler's nanosecond count where the kernel keeps it, else user and
// system time in clock ticks.
double process_cpu_seconds(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream sched(proc + "/schedstat");
    double run_ns = 0;
    if (sched >> run_ns) return run_ns / 1e9;
    return stat_cpu_seconds(pid);
}

IdleCpu idle_cpu(IdleBusSession& s, double seconds) {
    const double cpu0 = process_cpu_seconds(s.pid());
    const auto t0 = Clock::now();
    s.pump(seconds);
    IdleCpu out;
    // Measured, not assumed, because pump may overrun or end early.
    out.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    out.cpu_s = process_cpu_seconds(s.pid()) - cpu0;
    return out;
}

std::string latency_row(std::vector<double> ms) {
    std::string row;
    char cell[32];
    for (double v : ms) {
        std::snprintf(cell, sizeof cell, " %.1f ms", v);
        row += cell;
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        // An even count gives the upper middle value: 10, 20, 30, 40 give 30. Sorting comes after
        // the row has listed the values as measured.
        std::snprintf(cell, sizeof cell, "; median %.1f ms", ms[ms.size() / 2]);
        row += cell;
    }
    return row;
}

}  // namespace hx::bench
