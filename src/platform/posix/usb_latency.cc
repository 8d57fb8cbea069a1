#include "platform/posix/usb_latency.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace hx {

namespace {

// The port's device in sysfs, reached from the tty's name: through the tty
// class's link to the device, or the usb-serial bus's own list of ports.
// Both lead to the same file on a usb-serial adapter.
struct TimerPlace {
    const char* before_name;
    const char* after_name;
};
constexpr TimerPlace TIMER_PLACES[] = {
    {"/class/tty/", "/device/latency_timer"},
    {"/bus/usb-serial/devices/", "/latency_timer"},
};

// The driver keeps the timer in one byte.
constexpr int TIMER_MAX_MS = 255;

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool is_space(char c) {
    return c == '\n' || c == ' ' || c == '\t' || c == '\r';
}

// "16\n" as the driver writes it; anything else is no timer.
int parse_ms(const char* text, std::size_t size) {
    while (size > 0 && is_space(text[size - 1])) --size;
    if (size == 0 || size > 3) return -1;
    int ms = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        ms = ms * 10 + (text[i] - '0');
    }
    return ms <= TIMER_MAX_MS ? ms : -1;
}

// Close without losing the errno of what failed before.
void close_keeping_errno(int fd) {
    const int err = errno;
    ::close(fd);
    errno = err;
}

}  // namespace

std::string usb_latency_timer_path(const std::string& device, const UsbLatencyRoots& roots) {
    const std::string node = real_path(device);
    const std::string dev = real_path(roots.dev);
    if (node.empty() || dev.empty()) return {};
    const std::size_t slash = node.rfind('/');
    // Only a node directly in the dev root has its name in sysfs; a pty's
    // /dev/pts/N does not.
    if (slash != dev.size() || node.compare(0, slash, dev) != 0) return {};
    const std::string name = node.substr(slash + 1);
    if (name.empty()) return {};
    for (const TimerPlace& place : TIMER_PLACES) {
        const std::string path = roots.sys + place.before_name + name + place.after_name;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

int usb_latency_timer_ms(const std::string& timer_path) {
    if (timer_path.empty()) return -1;
    // Non-blocking, so that a fifo in its place cannot hold the caller.
    const int fd = ::open(timer_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    char text[16];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            n = ::read(fd, text, sizeof text);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    // A file that fills the buffer holds more than a timer's few digits.
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof text) return -1;
    return parse_ms(text, static_cast<std::size_t>(n));
}

bool usb_latency_timer_set(const std::string& timer_path, int ms) {
    if (timer_path.empty() || ms < 0 || ms > TIMER_MAX_MS) {
        errno = EINVAL;
        return false;
    }
    // O_TRUNC empties only a regular file, which is all this ever writes.
    const int fd =
        ::open(timer_path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close_keeping_errno(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    const std::string text = std::to_string(ms) + "\n";
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 || static_cast<std::size_t>(n) != text.size()) {
        if (n >= 0) errno = EIO;
        close_keeping_errno(fd);
        return false;
    }
    // The driver takes the value at the write; the close cannot undo it.
    ::close(fd);
    return true;
}

}  // namespace hx
