// delay-relay: a plain delay line between the utility and a serial line, for
// measuring the link behind a slow adapter with something that shares none
// of the link's or the emulated adapter's code. It makes a pseudo-terminal of
// its own for the utility (PATH, a symbolic link to its slave) and opens the
// far line (--to, such as hx715-radio's link); every byte read from either
// side is written to the other DELAY ms after it was read, in order. The
// utility's bit rate, read from its side whenever it may have changed, is
// set on the far line at once, as an adapter's control requests overtake its
// data. Parity marks do not cross it: both sides are raw. Without --to the
// far side is a pseudo-terminal nobody answers on: a dead line that echoes
// nothing. Runs until SIGTERM or SIGINT, or until the far line hangs up,
// then removes PATH.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr const char* USAGE =
    "Usage: delay-relay --link PATH --delay MS [--to LINE]\n"
    "Makes PATH a serial line whose every byte reaches LINE (and every byte of\n"
    "LINE reaches PATH) MS milliseconds (0 to 1000) after it was written; the\n"
    "bit rate set on PATH is set on LINE. Without --to nothing answers on PATH.\n";

constexpr long DELAY_MAX_MS = 1000;
// How often the utility's settings are looked at while nothing else is due:
// a rate switch reaches the far line within this.
constexpr int64_t SETTINGS_POLL_NS = 1'000'000;

volatile sig_atomic_t stop_requested = 0;

void on_signal(int) {
    stop_requested = 1;
}

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Bytes on their way one direction, each with the time it is due.
struct Delayed {
    uint8_t byte;
    int64_t due_ns;
};

class Direction {
  public:
    Direction(int from, int to, int64_t delay_ns) : from_(from), to_(to), delay_ns_(delay_ns) {}

    // Everything readable now, stamped with its due time.
    void take() {
        uint8_t buffer[512];
        for (;;) {
            const ssize_t n = ::read(from_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            const int64_t due = now_ns() + delay_ns_;
            for (ssize_t i = 0; i < n; ++i) queue_.push_back({buffer[i], due});
        }
    }

    // What is due by now, in order; a side that takes no more keeps the rest.
    void give() {
        const int64_t t = now_ns();
        while (!queue_.empty() && queue_.front().due_ns <= t) {
            const ssize_t n = ::write(to_, &queue_.front().byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1) return;
            queue_.pop_front();
        }
    }

    int64_t next_due_ns() const { return queue_.empty() ? INT64_MAX : queue_.front().due_ns; }

  private:
    int from_;
    int to_;
    int64_t delay_ns_;
    std::deque<Delayed> queue_;
};

bool make_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// A pseudo-terminal pair: the master, and a hold on the slave so that the
// master never sees a hang-up when the program on the slave closes it.
struct Pty {
    int master = -1;
    int keeper = -1;
    std::string slave;
};

bool open_pty(Pty& pty) {
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) return false;
    const char* name = ::ptsname(pty.master);
    if (name == nullptr) return false;
    pty.slave = name;
    pty.keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.keeper < 0) return false;
    make_raw(pty.keeper);
    return ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK) == 0;
}

// The utility's rate onto the far line, when it differs from the one set there.
void mirror_rate(int utility_side, int far, speed_t& mirrored) {
    termios mine{};
    if (tcgetattr(utility_side, &mine) != 0) return;
    const speed_t speed = cfgetospeed(&mine);
    if (speed == mirrored || speed == B0) return;
    termios there{};
    if (tcgetattr(far, &there) != 0) return;
    cfsetispeed(&there, speed);
    cfsetospeed(&there, speed);
    if (tcsetattr(far, TCSANOW, &there) == 0) mirrored = speed;
}

bool make_link(const std::string& target, const std::string& link) {
    const std::string temp = link + ".new";
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0) return false;
    if (::rename(temp.c_str(), link.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string link, to;
    long delay_ms = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (arg == "--to" && i + 1 < argc) {
            to = argv[++i];
        } else if (arg == "--delay" && i + 1 < argc) {
            char* end = nullptr;
            delay_ms = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0') delay_ms = -1;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (link.empty() || delay_ms < 0 || delay_ms > DELAY_MAX_MS) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    Pty utility;
    if (!open_pty(utility)) {
        std::fprintf(stderr, "delay-relay: cannot open a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // The far side: the line given, or a pseudo-terminal of its own that
    // nobody answers on.
    Pty dead;
    int far = -1;
    if (to.empty()) {
        if (!open_pty(dead)) {
            std::fprintf(stderr, "delay-relay: cannot open a pseudo-terminal: %s\n",
                         std::strerror(errno));
            return 1;
        }
        far = dead.keeper;
        ::fcntl(far, F_SETFL, ::fcntl(far, F_GETFL) | O_NONBLOCK);
    } else {
        far = ::open(to.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (far < 0) {
            std::fprintf(stderr, "delay-relay: cannot open %s: %s\n", to.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    make_raw(far);

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (!make_link(utility.slave, link)) {
        std::fprintf(stderr, "delay-relay: cannot make the link %s: %s\n", link.c_str(),
                     std::strerror(errno));
        return 1;
    }

    const int64_t delay_ns = delay_ms * 1'000'000;
    Direction out(utility.master, far, delay_ns);  // the utility's bytes to the far line
    Direction back(far, utility.master, delay_ns);
    speed_t mirrored = B0;
    while (!stop_requested) {
        mirror_rate(utility.master, far, mirrored);
        out.take();
        back.take();
        out.give();
        back.give();
        const int64_t t = now_ns();
        int64_t next = std::min({out.next_due_ns(), back.next_due_ns(), t + SETTINGS_POLL_NS});
        const int64_t left = std::max<int64_t>(0, next - t);
        timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                         static_cast<long>(left % 1'000'000'000)};
        pollfd p[2] = {{utility.master, POLLIN, 0}, {far, POLLIN, 0}};
        if (::ppoll(p, 2, &timeout, nullptr) < 0 && errno != EINTR) break;
        // The far line gone (its radio ended): nothing can cross any more.
        if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }

    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && utility.slave == std::string(target, static_cast<size_t>(n)))
        ::unlink(link.c_str());
    return 0;
}
