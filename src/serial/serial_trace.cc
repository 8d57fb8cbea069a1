#include "serial/serial_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace hx {

namespace {

// The running trace's file and buffer. They are plain globals so that a
// signal handler can write them out; `used` is only ever grown after the
// bytes are in place, so the handler writes whole lines.
int trace_fd = -1;
char trace_buffer[SERIAL_TRACE_BUFFER];
volatile sig_atomic_t trace_used = 0;

SerialTrace* running = nullptr;
SerialDevice* traced = nullptr;  // the device under the running trace

constexpr std::size_t LINE_MAX_CHARS = 96;

struct ErrorName {
    uint8_t bit;
    const char* name;
};
constexpr ErrorName ERROR_NAMES[] = {
    {RX_PARITY, "parity"},
    {RX_FRAMING, "framing"},
    {RX_OVERRUN, "overrun"},
};

const char* PARITY_LETTERS = "NOE";

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a trace that cannot be written is lost, the run goes on
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void at_exit_flush() { serial_trace_stop(); }

}  // namespace

void serial_trace_flush_now() {
    const int saved = errno;
    if (trace_fd >= 0 && trace_used > 0) {
        write_all(trace_fd, trace_buffer, static_cast<std::size_t>(trace_used));
        trace_used = 0;
    }
    errno = saved;
}

SerialTrace::~SerialTrace() { flush(); }

std::string SerialTrace::start(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    if (trace_fd >= 0) ::close(trace_fd);
    trace_fd = fd;
    trace_used = 0;
    start_us_ = platform_clock().now_us();
    note("start");
    return {};
}

void SerialTrace::flush() { serial_trace_flush_now(); }

SerialDevice& SerialTrace::inner() const { return inner_ ? *inner_ : platform_serial(); }

void SerialTrace::append(const char* text, std::size_t length) {
    if (trace_fd < 0) return;
    if (static_cast<std::size_t>(trace_used) + length > sizeof trace_buffer) flush();
    std::memcpy(trace_buffer + trace_used, text, length);
    trace_used = static_cast<sig_atomic_t>(trace_used + static_cast<sig_atomic_t>(length));
}

// No allocation here: the port may be closed from a signal handler.
void SerialTrace::note(const char* text) {
    char line[LINE_MAX_CHARS + 256];
    const int64_t t = platform_clock().now_us() - start_us_;
    const int n = std::snprintf(line, sizeof line, "%8lld.%06lld -- %.255s\n",
                                static_cast<long long>(t / 1000000),
                                static_cast<long long>(t % 1000000), text);
    if (n > 0) append(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

void SerialTrace::record(const char* direction, uint8_t ch, uint8_t errors) {
    char line[LINE_MAX_CHARS];
    const int64_t t = platform_clock().now_us() - start_us_;
    int n = std::snprintf(line, sizeof line, "%8lld.%06lld %s %02X",
                          static_cast<long long>(t / 1000000),
                          static_cast<long long>(t % 1000000), direction, ch);
    for (const ErrorName& e : ERROR_NAMES) {
        if ((errors & e.bit) && n > 0 && static_cast<std::size_t>(n) + 12 < sizeof line)
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %s", e.name);
    }
    if (n <= 0) return;
    line[n++] = '\n';
    append(line, static_cast<std::size_t>(n));
}

int SerialTrace::open(const std::string& path, const LineSettings& line) {
    const int error = inner().open(path, line);
    char text[256];
    std::snprintf(text, sizeof text, "open %.160s %ld %d%c%d%s%s", path.c_str(), line.baud,
                  line.data_bits,
                  (line.parity >= 0 && line.parity <= 2) ? PARITY_LETTERS[line.parity] : '?',
                  line.stop_bits, error ? " failed: " : "", error ? std::strerror(error) : "");
    note(text);
    return error;
}

void SerialTrace::close() {
    if (inner().is_open()) note("close");
    inner().close();
    flush();
}

bool SerialTrace::is_open() const { return inner().is_open(); }

bool SerialTrace::write_char(uint8_t ch) {
    const bool sent = inner().write_char(ch);
    record(sent ? "TX" : "TX-refused", ch, 0);
    return sent;
}

bool SerialTrace::read_char(RxChar& out, int64_t deadline_us) {
    if (!inner().read_char(out, deadline_us)) return false;
    record("RX", out.ch, out.errors);
    return true;
}

void SerialTrace::discard_input() { inner().discard_input(); }

std::string serial_trace_start(const std::string& path) {
    if (running == nullptr) {
        traced = &platform_serial();
        running = new SerialTrace(traced);  // lives as long as the program
        std::atexit(at_exit_flush);
    }
    const std::string error = running->start(path);
    if (!error.empty()) return error;
    platform_set_serial(running);
    return {};
}

void serial_trace_stop() {
    serial_trace_flush_now();
    if (trace_fd >= 0) {
        ::close(trace_fd);
        trace_fd = -1;
    }
    if (running != nullptr && &platform_serial() == running) platform_set_serial(traced);
}

}  // namespace hx
