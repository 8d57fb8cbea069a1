// The serial device on a POSIX termios port: raw, the character format as
// given, parity and framing errors marked per character, exclusive (a second
// program gets EBUSY), DTR and RTS on while open, low latency where the driver
// has it (a USB adapter's latency timer at 1 ms where this user may set it),
// the port's own settings put back on close. It never sends anything
// of its own accord and never spins: waits sleep in poll() until the deadline.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/serial_device.h"
#include "platform/posix/usb_latency.h"

namespace hx {

// One character taken from the byte stream of a port read with INPCK and
// PARMRK: 0xFF 0xFF is a received 0xFF, 0xFF 0x00 c a character c with a
// parity or framing error (0xFF 0x00 0x00 a break). Returns the number of
// bytes used, or 0 when `data` ends inside a mark and more bytes are needed.
std::size_t parmrk_decode(const uint8_t* data, std::size_t size, RxChar& out);

// The port's settings `base` made raw with the line's format and speed:
// parity errors checked and marked in the byte stream (INPCK, PARMRK, no
// IGNPAR), a break marked rather than turned into a signal, no software or
// hardware flow control, modem control lines not watched (CLOCAL).
termios serial_raw_termios(termios base, const LineSettings& line, speed_t speed);

// Whether settings read back from a port hold what was asked for, the
// character size and parity aside (a pty keeps neither). The C library checks
// those two after setting them and, on a pty, reports EINVAL when nothing
// else changed: settings the port already holds, such as those left behind
// by a program killed before its close, come back as a failure although the
// port is set exactly as wanted.
bool serial_settings_hold(const termios& got, const termios& wanted);

class PosixSerial : public SerialDevice {
  public:
    // `roots`: where the adapter's latency timer is looked for.
    explicit PosixSerial(UsbLatencyRoots roots = {}) : roots_(std::move(roots)) {}
    ~PosixSerial() override;
    PosixSerial(const PosixSerial&) = delete;
    PosixSerial& operator=(const PosixSerial&) = delete;

    int open(const std::string& path, const LineSettings& line) override;
    void close() override;
    bool is_open() const override { return fd_ >= 0; }
    bool write_char(uint8_t ch) override;
    bool read_char(RxChar& out, int64_t deadline_us) override;
    // Sleeps in ppoll() on the port and the keyboard's descriptor together.
    bool read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                          bool& key_waiting) override;
    void discard_input() override;
    // A hang-up or an error on the descriptor.
    bool line_lost() override;

  private:
    // Read what the kernel holds, waiting until the deadline for the first
    // byte; false when nothing came. With `keys`, false with *key_waiting
    // set as soon as a key waits there.
    bool fill(int64_t deadline_us, Keyboard* keys = nullptr, bool* key_waiting = nullptr);
    bool take_buffered(RxChar& out);
    bool modem_lines(bool on);
    void low_latency_on();
    void latency_timer_on(const std::string& path);
    void latency_timer_back();
    // Parity or framing for a marked character.
    uint8_t mark_kind(const RxChar& marked);

    int fd_ = -1;
    uint8_t char_mask_ = 0x7F;
    termios saved_{};
    bool low_latency_set_ = false;
    int saved_serial_flags_ = 0;
    UsbLatencyRoots roots_;
    std::string timer_path_;  // the latency timer set at open, empty when none was
    int saved_timer_ms_ = -1;
    int frame_seen_ = 0;  // the driver's error counters at the last look
    int parity_seen_ = 0;
    uint8_t buffer_[512] = {};
    std::size_t head_ = 0;  // next unread byte of buffer_
    std::size_t tail_ = 0;  // end of the bytes read into buffer_
};

}  // namespace hx
