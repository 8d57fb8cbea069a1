#include "radio/pty_radio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "radio/radio_image.h"

namespace hx {

namespace {

struct SpeedCode {
    speed_t code;
    long baud;
};
constexpr SpeedCode SPEEDS[] = {
    {B50, 50},       {B75, 75},         {B110, 110},   {B134, 134},     {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},   {B1200, 1200},   {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
    {B57600, 57600}, {B115200, 115200},
};

// What the adapter takes in of the utility's writes before it holds off the
// rest, as a full adapter stops taking the host's transfers: the rest waits in
// the pty.
constexpr size_t ADAPTER_BUFFER = 4096;

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

const char* direction_name(WireDir dir) {
    switch (dir) {
        case WireDir::PC_SENT:
            return "pc sends  ";
        case WireDir::PEER_SENT:
            return "radio sends";
        case WireDir::PC_RECEIVED:
            return "pc hears  ";
        case WireDir::PEER_RECEIVED:
            return "radio hears";
    }
    return "?";
}

// The pty's initial settings, until the utility sets its own: raw, 1200 bit/s
// 7E1, and EXTPROC, so that the line discipline hands over marked characters
// exactly as they are written (see pty_deliver).
void initial_settings(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARODD | CSTOPB);
    t.c_cflag |= CS7 | PARENB | CLOCAL | CREAD;
    t.c_lflag |= EXTPROC;
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

LineSettings pty_line_settings(const termios& t) {
    LineSettings line;
    line.baud = 0;
    const speed_t speed = cfgetospeed(&t);
    for (const SpeedCode& s : SPEEDS) {
        if (s.code == speed) line.baud = s.baud;
    }
    switch (t.c_cflag & CSIZE) {
        case CS5:
            line.data_bits = 5;
            break;
        case CS6:
            line.data_bits = 6;
            break;
        case CS7:
            line.data_bits = 7;
            break;
        default:
            line.data_bits = 8;
            break;
    }
    line.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
    line.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return line;
}

std::vector<uint8_t> pty_deliver(const RxChar& c, const termios& t, bool raw) {
    uint8_t ch = c.ch;
    if (t.c_iflag & ISTRIP) ch &= 0x7F;
    const bool marked = (c.errors & (RX_PARITY | RX_FRAMING)) != 0 && (t.c_iflag & INPCK);
    if (marked) {
        if (t.c_iflag & IGNPAR) return {};
        if (t.c_iflag & PARMRK) return {0xFF, 0x00, ch};
        return {0x00};
    }
    if (raw && ch == 0xFF && (t.c_iflag & PARMRK) && !(t.c_iflag & ISTRIP)) return {0xFF, 0xFF};
    return {ch};
}

PtyRadio::PtyRadio(RadioModel& radio) : radio_(radio), line_(&radio) {
    radio_.on_memory_written([this](uint16_t, int) {
        memory_dirty_ = true;
        save_failed_ = false;
        wrote_in_request_ = true;
        last_write_ns_ = now_ns();
    });
    // A request that writes nothing ends a burst of writes: the file is
    // written before its answer goes out, so a utility that has heard the
    // answer to its last request has left the memory file as it programmed it.
    // The request ends as the radio hears its last character, which is also
    // when that character's echo is on its way to the utility: the file is
    // written once the echo has been handed over, never in front of it (a
    // slow save would make exactly that echo late).
    radio_.on_request_end([this] {
        if (!wrote_in_request_) save_after_echo_ = true;
        wrote_in_request_ = false;
    });
}

PtyRadio::~PtyRadio() {
    remove_link();
    if (closes_ >= 0) ::close(closes_);
    if (keeper_ >= 0) ::close(keeper_);
    if (master_ >= 0) ::close(master_);
    radio_.on_memory_written(nullptr);
    radio_.on_request_end(nullptr);
}

int PtyRadio::open(const std::string& link_path, std::string& err) {
    struct stat st {};
    if (::lstat(link_path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        err = link_path + " exists and is not a symbolic link; not replaced";
        return EEXIST;
    }
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        const int e = errno;
        err = std::string("cannot open a pseudo-terminal: ") + std::strerror(e);
        return e;
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
        const int e = errno;
        err = std::string("cannot name the pseudo-terminal: ") + std::strerror(e);
        return e;
    }
    slave_path_ = name;
    keeper_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper_ < 0) {
        const int e = errno;
        err = "cannot open " + slave_path_ + ": " + std::strerror(e);
        return e;
    }
    initial_settings(master_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Without it the radio still runs; only a peer's exclusive mode outlives it.
    closes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (closes_ >= 0 &&
        ::inotify_add_watch(closes_, slave_path_.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(closes_);
        closes_ = -1;
    }
    // Packet mode: every change of the utility's settings is announced on the
    // master (while EXTPROC is set), so they need not be read on every pass.
    int on = 1;
    if (::ioctl(master_, TIOCPKT, &on) != 0) {
        const int e = errno;
        err = std::string("cannot watch the pseudo-terminal's settings: ") + std::strerror(e);
        return e;
    }
    refresh_settings();

    // Made beside the link and renamed over it, so that an old link is
    // replaced in one step.
    const std::string temp = link_path + ".new";
    ::unlink(temp.c_str());
    if (::symlink(slave_path_.c_str(), temp.c_str()) != 0 ||
        ::rename(temp.c_str(), link_path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        err = "cannot make the link " + link_path + ": " + std::strerror(e);
        return e;
    }
    link_path_ = link_path;
    start_ns_ = monotonic_ns();
    return 0;
}

// The line and the radio keep time from the open: the radio's own display
// messages then start one period after it, not at once with every period
// since the machine started played in a burst.
int64_t PtyRadio::now_ns() const {
    return monotonic_ns() - start_ns_;
}

void PtyRadio::remove_link() {
    if (link_path_.empty()) return;
    char target[4096];
    const ssize_t n = ::readlink(link_path_.c_str(), target, sizeof target - 1);
    if (n > 0 && slave_path_ == std::string(target, static_cast<size_t>(n)))
        ::unlink(link_path_.c_str());
    link_path_.clear();
}

bool PtyRadio::save_memory() {
    if (memory_path_.empty()) memory_dirty_ = false;  // a radio without a memory file
    if (!memory_dirty_) return true;
    const int e = radio_image_save(memory_path_, radio_.memory());
    if (e != 0) {
        std::fprintf(stderr, "hx715-radio: cannot write %s: %s\n", memory_path_.c_str(),
                     std::strerror(e));
        return false;
    }
    memory_dirty_ = false;
    return true;
}

void PtyRadio::save_memory_once() {
    if (memory_dirty_ && !save_failed_ && !save_memory()) save_failed_ = true;
}

// The utility's rate holds for what it sends from now on and for what reaches
// it from here on. A pty keeps the rate it is set to but always reports 8 data
// bits without parity, so the format is the bus's own 7E1.
void PtyRadio::refresh_settings() {
    if (tcgetattr(master_, &tio_) != 0) return;
    const LineSettings settings = pty_line_settings(tio_);
    LineSettings line;
    line.baud = settings.baud;
    line.stop_bits = settings.stop_bits;
    line_.set_pc_line(line, true);
}

// A status byte of packet mode: a change of the utility's settings (its port
// reopened at another rate, or closed) also ends a burst of memory writes.
void PtyRadio::take_status(uint8_t status) {
    if (status & TIOCPKT_IOCTL) {
        refresh_settings();
        save_memory_once();
    }
}

// Without EXTPROC the line discipline announces no change of settings; they
// are then read on every pass.
bool PtyRadio::settings_announced() const {
    return (tio_.c_lflag & EXTPROC) != 0;
}

// One read of the master: a status byte, or a character the utility wrote
// (kept in held_ until the transmitter takes it). False when nothing is there.
bool PtyRadio::read_master() {
    uint8_t packet[2];
    for (;;) {
        const ssize_t n = ::read(master_, packet, sizeof packet);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (packet[0] != TIOCPKT_DATA) {
            take_status(packet[0]);
        } else if (n == 2) {
            held_ = packet[1];
            has_held_ = true;
        }
        return true;
    }
}

// The time the transmitter can take the utility's next character: as a UART's
// holding register, once the character before it has started on the wire.
int64_t PtyRadio::transmitter_ready_ns() const {
    const LineSettings& line = line_.pc_line();
    return line_.pc_tx_free_ns() - char_time_ns(line.baud, frame_bits(line));
}

// What the utility wrote goes on the line one character at a time, as the
// transmitter takes it; the rest waits in the pty. The master is read only
// when the last wait said there is something to read. True when the
// transmitter can take more now.
bool PtyRadio::take_input(int64_t now_ns) {
    while (transmitter_ready_ns() <= now_ns) {
        if (!has_held_) {
            if (!readable_) return true;
            // After a character the next wait tells whether more is there,
            // rather than a read that finds nothing.
            if (!read_master() || !has_held_) {
                readable_ = false;
                return true;
            }
        }
        has_held_ = false;
        readable_ = false;
        line_.pc_send(held_, now_ns);
    }
    return false;
}

bool PtyRadio::adapter_has_room() const {
    return adapter_.to_wire() < ADAPTER_BUFFER;
}

// Through the adapter, the utility's characters are taken from the pty as soon
// as they are there and stamped with that time: the adapter, not the pty,
// holds them back.
void PtyRadio::read_into_adapter(int64_t now_ns) {
    if (has_held_) {  // read along with a status
        adapter_.pc_wrote(held_, now_ns);
        has_held_ = false;
    }
    uint8_t packet[257];
    while (readable_ && adapter_has_room()) {
        const size_t room = std::min(sizeof packet - 1, ADAPTER_BUFFER - adapter_.to_wire());
        const ssize_t n = ::read(master_, packet, room + 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            readable_ = false;
            return;
        }
        if (packet[0] != TIOCPKT_DATA) {
            // New settings take effect at once, ahead of what the adapter
            // still holds, as an adapter's control requests overtake its data.
            take_status(packet[0]);
            continue;
        }
        for (ssize_t i = 1; i < n; ++i) adapter_.pc_wrote(packet[i], now_ns);
    }
}

// When the transmitter takes the adapter's next character: once it is due and,
// as with a UART's holding register, the one before has started on the wire.
int64_t PtyRadio::adapter_ready_ns() const {
    const int64_t due = adapter_.next_due_ns();
    return due == NEVER_NS ? NEVER_NS : std::max(due, transmitter_ready_ns());
}

// Each character goes on the line at the time the transmitter takes it, not at
// the time of this pass, so that a late wake-up does not move it on the wire.
void PtyRadio::feed_line_from_adapter(int64_t now_ns) {
    for (int64_t at = adapter_ready_ns(); at <= now_ns; at = adapter_ready_ns()) {
        line_.advance(at, [this](const RxChar& c, int64_t t) { adapter_.wire_delivered(c, t); });
        uint8_t ch = 0;
        adapter_.take_due(at, ch);
        line_.pc_send(ch, at);
    }
}

// Every burst whose time has come, in one write each. Without a latency each
// character is a burst of its own, written as soon as it has been received.
void PtyRadio::hand_over(int64_t now_ns) {
    while (adapter_.take_burst(now_ns, burst_)) {
        out_.clear();
        for (const RxChar& c : burst_) deliver(c, out_);
        if (out_.empty()) continue;
        // A full input queue at the utility's end loses what does not fit, as
        // an overrun would.
        const ssize_t n = ::write(master_, out_.data(), out_.size());
        (void)n;
    }
}

void PtyRadio::deliver(const RxChar& c, std::vector<uint8_t>& out) {
    const bool raw = (tio_.c_lflag & EXTPROC) != 0;
    if ((c.errors & (RX_PARITY | RX_FRAMING)) && (tio_.c_iflag & INPCK) &&
        (tio_.c_iflag & PARMRK) && !(tio_.c_iflag & IGNPAR) && !raw) {
        // A mark must reach the utility as written: let the line discipline
        // pass bytes through (the utility's own settings keep the flag).
        termios t = tio_;
        t.c_lflag |= EXTPROC;
        if (tcsetattr(master_, TCSANOW, &t) == 0) tio_ = t;
    }
    const std::vector<uint8_t> bytes = pty_deliver(c, tio_, (tio_.c_lflag & EXTPROC) != 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The pass's events in one write, so that tracing costs one call a pass.
void PtyRadio::trace_new_events() {
    if (trace_ && !line_.log().empty()) {
        std::string text;
        char entry[96];
        for (const WireEvent& e : line_.log()) {
            const int n =
                std::snprintf(entry, sizeof entry, "%12.6f %s %02X%s%s  %ld\n", e.start_ns / 1e9,
                              direction_name(e.dir), e.ch, (e.errors & RX_PARITY) ? " parity" : "",
                              (e.errors & RX_FRAMING) ? " framing" : "", e.baud);
            if (n > 0)
                text.append(entry, std::min<size_t>(static_cast<size_t>(n), sizeof entry - 1));
        }
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    line_.clear_log();
}

// A program that ends without closing the line (killed) leaves it in exclusive
// mode, and the keeper's hold keeps that alive: only root could open the line
// again. A real port forgets the mode at its last close; here it is cleared
// once no program holds the line's lock, which the utility takes before it
// asks for exclusive mode and keeps until it closes.
void PtyRadio::peer_closed() {
    char events[4096];
    while (::read(closes_, events, sizeof events) > 0) {
    }
    // Once the utility has let go of the line, what the adapter still held for
    // either side is gone, as at a real port's close.
    if ((adapter_.to_wire() > 0 || adapter_.to_pc() > 0) &&
        ::flock(keeper_, LOCK_EX | LOCK_NB) == 0) {
        adapter_.clear();
        ::flock(keeper_, LOCK_UN);
    }
    int exclusive = 0;
    if (::ioctl(keeper_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return;
    if (::flock(keeper_, LOCK_EX | LOCK_NB) != 0) return;  // its holder is still there
    ::ioctl(keeper_, TIOCNXCL);
    ::flock(keeper_, LOCK_UN);
}

int PtyRadio::run(const volatile sig_atomic_t* stop, const sigset_t* wait_mask) {
    while (!*stop) {
        const int64_t now = now_ns();
        if (!settings_announced()) refresh_settings();
        bool taking = true;
        if (delayed()) {
            read_into_adapter(now);
            feed_line_from_adapter(now);
        } else {
            taking = take_input(now);
        }
        line_.advance(now, [this](const RxChar& c, int64_t t) { adapter_.wire_delivered(c, t); });
        hand_over(now);
        // The answer starts a turnaround after the request's end: a later pass.
        if (save_after_echo_) {
            save_after_echo_ = false;
            save_memory_once();
        }
        trace_new_events();
        // A burst of writes that no request follows (the utility stopped
        // half-way) is written once the line has been quiet for a while.
        if (memory_dirty_ && now - last_write_ns_ >= MEMORY_SAVE_IDLE_NS) save_memory_once();

        // Wait for the next thing on the line or in the adapter, for a status
        // at any time, and for the utility's next character only once the
        // transmitter (or the adapter, when there is one) can take it.
        int64_t next =
            std::min({line_.next_event_ns(), adapter_.next_handover_ns(), adapter_ready_ns()});
        if (!taking) next = std::min(next, transmitter_ready_ns());
        if (memory_dirty_ && !save_failed_)
            next = std::min(next, last_write_ns_ + MEMORY_SAVE_IDLE_NS);
        timespec timeout{};
        timespec* wait = nullptr;
        if (next != NEVER_NS) {
            const int64_t left = std::max<int64_t>(0, next - now_ns());
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
            wait = &timeout;
        }
        // A character held for the transmitter is the last thing read: a
        // status behind it is read once it has gone out, and until then is
        // not waited for (it would end every wait at once).
        short master_events = has_held_ ? 0 : static_cast<short>(POLLPRI | (taking ? POLLIN : 0));
        if (delayed())
            master_events = static_cast<short>(POLLPRI | (adapter_has_room() ? POLLIN : 0));
        pollfd p[2] = {{master_, master_events, 0}, {closes_, POLLIN, 0}};
        const int r = ::ppoll(p, closes_ >= 0 ? 2 : 1, wait, wait_mask);
        if (r < 0 && errno != EINTR) return errno;
        if (r > 0 && (p[0].revents & (POLLERR | POLLNVAL | POLLHUP))) return EIO;
        if (r > 0 && (p[0].revents & POLLIN)) readable_ = true;
        // A status is read as soon as it is seen.
        if (r > 0 && (p[0].revents & POLLPRI)) read_master();
        if (r > 0 && (p[1].revents & POLLIN)) peer_closed();
    }
    save_failed_ = false;
    save_memory();
    return 0;
}

}  // namespace hx
