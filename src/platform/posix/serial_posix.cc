#include "platform/posix/serial_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace hx {

namespace {

struct SpeedCode {
    long baud;
    speed_t code;
};

constexpr SpeedCode SPEEDS[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

constexpr tcflag_t CHAR_SIZES[] = {CS5, CS6, CS7, CS8};  // 5 to 8 data bits

bool speed_code(long baud, speed_t& code) {
    for (const SpeedCode& s : SPEEDS) {
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    }
    return false;
}

bool line_valid(const LineSettings& line) {
    return line.data_bits >= 5 && line.data_bits <= 8 && line.parity >= 0 && line.parity <= 2 &&
           line.stop_bits >= 1 && line.stop_bits <= 2;
}

}  // namespace

termios serial_raw_termios(termios t, const LineSettings& line, speed_t speed) {
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | IUCLC | IMAXBEL);
    t.c_iflag |= INPCK | PARMRK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG |
                   IEXTEN | NOFLSH | TOSTOP);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CLOCAL | CREAD | CHAR_SIZES[line.data_bits - 5];
    if (line.parity != 0) t.c_cflag |= PARENB;
    if (line.parity == 1) t.c_cflag |= PARODD;
    if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

bool serial_settings_hold(const termios& got, const termios& wanted) {
    constexpr tcflag_t FORMAT = CSIZE | PARENB | PARODD;
    return got.c_iflag == wanted.c_iflag && got.c_oflag == wanted.c_oflag &&
           got.c_lflag == wanted.c_lflag && (got.c_cflag & ~FORMAT) == (wanted.c_cflag & ~FORMAT) &&
           got.c_cc[VMIN] == wanted.c_cc[VMIN] && got.c_cc[VTIME] == wanted.c_cc[VTIME] &&
           cfgetispeed(&got) == cfgetispeed(&wanted) && cfgetospeed(&got) == cfgetospeed(&wanted);
}

namespace {

// A pty has no modem lines and no serial driver settings.
bool ignorable(int err) {
    return err == ENOTTY || err == EINVAL;
}

timespec relative(int64_t us) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>((us % 1000000) * 1000);
    return ts;
}

}  // namespace

std::size_t parmrk_decode(const uint8_t* data, std::size_t size, RxChar& out) {
    if (size == 0) return 0;
    if (data[0] != 0xFF) {
        out = RxChar{data[0], 0};
        return 1;
    }
    if (size < 2) return 0;
    if (data[1] == 0xFF) {
        out = RxChar{0xFF, 0};
        return 2;
    }
    if (data[1] == 0x00) {
        if (size < 3) return 0;
        // The mark does not say which error it was: a break arrives as a null
        // character, so a marked null counts as framing, anything else as parity.
        out = RxChar{data[2], data[2] == 0 ? RX_FRAMING : RX_PARITY};
        return 3;
    }
    // The line discipline never writes 0xFF before anything else; take the
    // byte as it is rather than lose it.
    out = RxChar{0xFF, 0};
    return 1;
}

PosixSerial::~PosixSerial() {
    close();
}

int PosixSerial::open(const std::string& path, const LineSettings& line) {
    if (fd_ >= 0) close();
    speed_t speed{};
    if (!speed_code(line.baud, speed) || !line_valid(line)) return EINVAL;

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // The advisory lock keeps out programs that honour it, even those running
    // as root, for whom the exclusive mode of the tty does not count.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        return err;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    const termios wanted = serial_raw_termios(saved, line, speed);
    termios got{};
    int err = 0;
    const bool set = tcsetattr(fd, TCSANOW, &wanted) == 0;
    if (!set && errno != EINVAL) {
        err = errno;
    } else if (tcgetattr(fd, &got) != 0) {
        err = errno;
    } else if (cfgetospeed(&got) != speed || (!set && !serial_settings_hold(got, wanted))) {
        // The rate must hold. The character format is not checked: a pty
        // always reports 8 bits without parity, and only the data bits
        // matter to us, which read_char and write_char keep to themselves.
        err = EINVAL;
    }
    if (err != 0) {
        tcsetattr(fd, TCSANOW, &saved);
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return err;
    }

    fd_ = fd;
    saved_ = saved;
    char_mask_ = static_cast<uint8_t>((1u << line.data_bits) - 1);
    head_ = tail_ = 0;
    low_latency_set_ = false;
    frame_seen_ = parity_seen_ = 0;
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) == 0) {
        frame_seen_ = counts.frame;
        parity_seen_ = counts.parity;
    }
    if (!modem_lines(true)) {
        err = errno;
        close();
        return err;
    }
    low_latency_on();
    latency_timer_on(path);
    tcflush(fd_, TCIOFLUSH);
    return 0;
}

void PosixSerial::close() {
    if (fd_ < 0) return;
    modem_lines(false);
    if (low_latency_set_) {
        serial_struct ss{};
        if (ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
            ss.flags = saved_serial_flags_;
            ioctl(fd_, TIOCSSERIAL, &ss);
        }
        low_latency_set_ = false;
    }
    latency_timer_back();
    tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the lock
    fd_ = -1;
    head_ = tail_ = 0;
}

bool PosixSerial::modem_lines(bool on) {
    int bits = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    return ignorable(errno);
}

void PosixSerial::low_latency_on() {
    serial_struct ss{};
    if (ioctl(fd_, TIOCGSERIAL, &ss) != 0) return;
    if (ss.flags & ASYNC_LOW_LATENCY) return;
    saved_serial_flags_ = ss.flags;
    ss.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd_, TIOCSSERIAL, &ss) == 0) low_latency_set_ = true;
}

// A USB adapter's driver may keep its latency timer apart from the
// low-latency flag: received bytes wait up to that long (16 ms out of the
// box) before they are handed on. Where this user may not write the timer it
// stays as it is; the diagnosis names it.
void PosixSerial::latency_timer_on(const std::string& path) {
    const std::string timer = usb_latency_timer_path(path, roots_);
    const int ms = usb_latency_timer_ms(timer);
    if (ms <= 1 || !usb_latency_timer_set(timer, 1)) return;
    timer_path_ = timer;
    saved_timer_ms_ = ms;
}

// Put the timer back unless someone else has changed it meanwhile.
void PosixSerial::latency_timer_back() {
    if (timer_path_.empty()) return;
    if (usb_latency_timer_ms(timer_path_) == 1) usb_latency_timer_set(timer_path_, saved_timer_ms_);
    timer_path_.clear();
    saved_timer_ms_ = -1;
}

bool PosixSerial::write_char(uint8_t ch) {
    if (fd_ < 0) return false;
    const uint8_t c = ch & char_mask_;  // a UART sends only the data bits
    for (;;) {
        const ssize_t n = ::write(fd_, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output queue is full; give the line a moment to drain.
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 1000) > 0 && (p.revents & POLLOUT)) continue;
        }
        return false;
    }
}

uint8_t PosixSerial::mark_kind(const RxChar& marked) {
    // Where the driver counts its errors, the counters tell parity from
    // framing; a pty has none and the mark's own guess stands.
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return marked.errors;
    const bool frame = counts.frame != frame_seen_;
    const bool parity = counts.parity != parity_seen_;
    frame_seen_ = counts.frame;
    parity_seen_ = counts.parity;
    if (frame && !parity) return RX_FRAMING;
    if (parity && !frame) return RX_PARITY;
    return marked.errors;
}

bool PosixSerial::take_buffered(RxChar& out) {
    if (head_ >= tail_) return false;
    const std::size_t used = parmrk_decode(buffer_ + head_, tail_ - head_, out);
    if (used == 0) return false;
    head_ += used;
    if (out.errors) out.errors = mark_kind(out);
    out.ch &= char_mask_;
    return true;
}

bool PosixSerial::read_char(RxChar& out, int64_t deadline_us) {
    if (fd_ < 0) return false;
    for (;;) {
        if (take_buffered(out)) return true;
        if (!fill(deadline_us)) return false;
    }
}

bool PosixSerial::read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                                   bool& key_waiting) {
    key_waiting = false;
    if (fd_ < 0) return SerialDevice::read_char_or_key(out, deadline_us, keys, key_waiting);
    for (;;) {
        if (take_buffered(out)) return true;
        if (!fill(deadline_us, &keys, &key_waiting)) return false;
    }
}

bool PosixSerial::fill(int64_t deadline_us, Keyboard* keys, bool* key_waiting) {
    // Keep an unfinished mark at the front and read behind it.
    if (head_ > 0) {
        std::memmove(buffer_, buffer_ + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
    }
    Clock& clock = platform_clock();
    int key_fd = keys ? keys->wake_fd() : -1;
    int port_fd = fd_;  // poll() passes over a negative descriptor
    for (;;) {
        // A key already waiting only makes the look at the port a quick one:
        // what the port has received comes first.
        const bool key_now = keys && keys->waiting();
        // Wait first: at bus rates a character is rarely there already, and
        // poll returns at once when it is.
        const int64_t left = key_now ? 0 : std::max<int64_t>(0, deadline_us - clock.now_us());
        pollfd p[2] = {{port_fd, POLLIN, 0}, {key_fd, POLLIN, 0}};
        const timespec timeout = relative(left);
        const int r = ppoll(p, key_fd >= 0 ? 2 : 1, &timeout, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r > 0 && (p[0].revents & POLLIN)) {
            const ssize_t n = ::read(fd_, buffer_ + tail_, sizeof buffer_ - tail_);
            if (n > 0) {
                tail_ += static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        }
        if (keys && (key_now || keys->waiting())) {
            *key_waiting = true;
            return false;
        }
        if (r == 0) return false;
        if (r > 0 && p[0].revents == 0) {
            // Only the keyboard stirred; the look at the top of the loop
            // decides. A descriptor that is gone is watched no longer.
            if (p[1].revents & POLLNVAL) key_fd = -1;
            continue;
        }
        // The other end has hung up or the device failed: nothing will come,
        // but the caller's wait still lasts until its deadline, sleeping (on
        // the keyboard alone when there is one to watch).
        if (key_fd < 0) {
            clock.sleep_until_us(deadline_us);
            return false;
        }
        port_fd = -1;
    }
}

bool PosixSerial::line_lost() {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// What the buffer holds, and then whatever the kernel holds, read without
// waiting: the same as a flush of the input queue, without asking the driver
// to flush (which on a pty also wakes the far end) before every character.
void PosixSerial::discard_input() {
    if (fd_ < 0) return;
    head_ = tail_ = 0;
    // Bounded, so that a line that never stops delivering cannot hold it.
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

}  // namespace hx
