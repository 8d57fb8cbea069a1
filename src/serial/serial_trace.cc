#include "serial/serial_trace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/raw_file.h"

namespace hx {

namespace {

// The trace an ending signal's handler writes out: program-wide because a
// signal handler has no other way to it.
SerialTrace* volatile signal_trace = nullptr;

constexpr std::size_t LINE_MAX_CHARS = 96;
// At most this many characters are read away one by one and recorded in a
// discard; a line that never stops delivering cannot hold it.
constexpr int DISCARD_RECORDED_MAX = 32 * 1024;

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
const char* HEX_DIGITS = "0123456789ABCDEF";

// A line put together by hand, without the C library's formatting, which is
// not async-signal-safe: the port's close (and its line) is reached from the
// ending signals' handler. What does not fit is cut off.
class LineText {
  public:
    LineText(char* buffer, std::size_t size) : start_(buffer), at_(buffer), end_(buffer + size) {}

    LineText& text(const char* s, std::size_t max = static_cast<std::size_t>(-1)) {
        for (; *s != '\0' && max > 0 && at_ < end_; ++s, --max) *at_++ = *s;
        return *this;
    }
    LineText& ch(char c) {
        if (at_ < end_) *at_++ = c;
        return *this;
    }
    // `value` in decimal, at least `width` digits wide, padded with `pad`.
    LineText& number(unsigned long long value, int width = 1, char pad = '0') {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = n; i < width; ++i) ch(pad);
        while (n > 0) ch(digits[--n]);
        return *this;
    }
    LineText& hex(uint8_t value) { return ch(HEX_DIGITS[value >> 4]).ch(HEX_DIGITS[value & 15]); }
    // Seconds since `start_us`, as "    12.345678".
    LineText& time_since(int64_t start_us) {
        const int64_t now = platform_clock().now_us();
        const unsigned long long t =
            now > start_us ? static_cast<unsigned long long>(now - start_us) : 0;
        return number(t / 1000000, 8, ' ').ch('.').number(t % 1000000, 6);
    }
    std::size_t size() const { return static_cast<std::size_t>(at_ - start_); }

  private:
    char* start_;
    char* at_;
    char* end_;
};

void write_all(int fd, const char* data, std::size_t size) {
    raw_write_all(fd, data, size);  // a trace that cannot be written is lost, the run goes on
}

}  // namespace

void serial_trace_signal_install(SerialTrace* trace) { signal_trace = trace; }

void serial_trace_signal_flush() {
    if (SerialTrace* trace = signal_trace) trace->flush();
}

SerialTrace::~SerialTrace() {
    stop();
    if (signal_trace == this) signal_trace = nullptr;
}

std::string SerialTrace::start(const std::string& path) {
    const int fd = raw_append_open(path, 0644, false);
    if (fd < 0) return std::strerror(errno);
    stop();
    fd_ = fd;
    used_ = 0;
    start_us_ = platform_clock().now_us();
    note("start");
    return {};
}

// The buffer is taken and emptied with every signal held off, so that an
// ending signal's handler, which writes it out too, never comes in between:
// nothing is written twice and nothing taken is lost.
void SerialTrace::flush() {
    if (used_ == 0) return;
    const int saved = errno;
    {
        const RawHandlersHeld held;
        const std::size_t size = static_cast<std::size_t>(used_);
        used_ = 0;
        if (fd_ >= 0) write_all(fd_, buffer_, size);
    }
    errno = saved;
}

void SerialTrace::stop() {
    flush();
    if (fd_ >= 0) raw_close(fd_);
    fd_ = -1;
}

void SerialTrace::append(const char* text, std::size_t length) {
    if (fd_ < 0) return;
    if (static_cast<std::size_t>(used_) + length > sizeof buffer_) flush();
    std::memcpy(buffer_ + used_, text, length);
    used_ = static_cast<sig_atomic_t>(used_ + static_cast<sig_atomic_t>(length));
}

// Async-signal-safe: the port may be closed from a signal handler.
void SerialTrace::note(const char* text) {
    char line[LINE_MAX_CHARS + 256];
    LineText out(line, sizeof line - 1);
    out.time_since(start_us_).text(" -- ").text(text, 255);
    const std::size_t n = out.size();
    line[n] = '\n';
    append(line, n + 1);
}

void SerialTrace::record(const char* direction, uint8_t ch, uint8_t errors) {
    char line[LINE_MAX_CHARS];
    LineText out(line, sizeof line - 1);
    out.time_since(start_us_).ch(' ').text(direction).ch(' ').hex(ch);
    for (const ErrorName& e : ERROR_NAMES) {
        if (errors & e.bit) out.ch(' ').text(e.name);
    }
    const std::size_t n = out.size();
    line[n] = '\n';
    append(line, n + 1);
}

int SerialTrace::open(const std::string& path, const LineSettings& line) {
    const int error = inner().open(path, line);
    char text[256];
    LineText out(text, sizeof text - 1);
    out.text("open ").text(path.c_str(), 160).ch(' ');
    out.number(line.baud > 0 ? static_cast<unsigned long long>(line.baud) : 0).ch(' ');
    out.number(line.data_bits > 0 ? static_cast<unsigned long long>(line.data_bits) : 0);
    out.ch((line.parity >= 0 && line.parity <= 2) ? PARITY_LETTERS[line.parity] : '?');
    out.number(line.stop_bits > 0 ? static_cast<unsigned long long>(line.stop_bits) : 0);
    if (error) out.text(" failed: ").text(std::strerror(error));
    text[out.size()] = '\0';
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

bool SerialTrace::read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                                   bool& key_waiting) {
    if (!inner().read_char_or_key(out, deadline_us, keys, key_waiting)) return false;
    record("RX", out.ch, out.errors);
    return true;
}

// After the RX line of the echo: "RX-late 3F 14 ms", the milliseconds rounded up.
void SerialTrace::note_late_echo(uint8_t ch, int64_t late_us) {
    inner().note_late_echo(ch, late_us);
    char line[LINE_MAX_CHARS];
    LineText out(line, sizeof line - 1);
    const auto ms = static_cast<unsigned long long>(std::max<int64_t>(late_us, 0) + 999) / 1000;
    out.time_since(start_us_).text(" RX-late ").hex(ch).ch(' ').number(ms).text(" ms");
    const std::size_t n = out.size();
    line[n] = '\n';
    append(line, n + 1);
}

void SerialTrace::discard_input() {
    // A deadline long past: only what has already arrived is taken.
    RxChar c;
    for (int n = 0; n < DISCARD_RECORDED_MAX && inner().read_char(c, 0); ++n)
        record("RX-dropped", c.ch, c.errors);
    inner().discard_input();  // an unfinished error mark, and anything past the limit
}

bool SerialTrace::line_lost() { return inner().line_lost(); }

}  // namespace hx
