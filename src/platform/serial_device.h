// A serial line as the bus link needs it: opened at a bit rate and character
// format, characters written one at a time, received characters taken one at
// a time with their line errors and a deadline on the platform clock. The real
// device is a termios port; tests hand the bus session a simulated bus in
// virtual time.
// A device never sends anything of its own accord (no XON/XOFF, no modem
// strings).
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"

namespace hx {

// Line errors of a received character, as the UART's line status bits.
constexpr uint8_t RX_OVERRUN = 0x02;
constexpr uint8_t RX_PARITY = 0x04;
constexpr uint8_t RX_FRAMING = 0x08;

struct LineSettings {
    long baud = 1200;
    int data_bits = 7;  // 5 to 8
    int parity = 2;     // 0 none, 1 odd, 2 even
    int stop_bits = 1;  // 1 or 2
};

struct RxChar {
    uint8_t ch = 0;
    uint8_t errors = 0;  // RX_* bits
};

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Open `path` with the line settings, for this program alone, DTR and RTS
    // on. 0 on success, otherwise an errno value (EBUSY when another program
    // has the device).
    virtual int open(const std::string& path, const LineSettings& line) = 0;
    // Drop DTR and RTS, put the device's settings back and close it.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // Start sending one character; false when the device refuses it.
    virtual bool write_char(uint8_t ch) = 0;
    // Take the next received character, waiting until the platform clock
    // reaches deadline_us at most; false when none arrived by then.
    virtual bool read_char(RxChar& out, int64_t deadline_us) = 0;
    // As read_char, but the wait also ends early, false with key_waiting set,
    // as soon as `keys` has a key waiting. A character already received is
    // taken first. A device that cannot watch the keyboard looks only before
    // it waits.
    virtual bool read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                                  bool& key_waiting) {
        key_waiting = keys.waiting();
        return !key_waiting && read_char(out, deadline_us);
    }
    // Drop every character received and not yet taken.
    virtual void discard_input() = 0;
    // The line is gone while open: the device was unplugged, or the far end
    // of a pseudo-terminal closed. Nothing will come on it again until it is
    // opened anew. A device that cannot tell answers false.
    virtual bool line_lost() { return false; }
    // The character taken last was the echo of one sent, and it came back
    // late_us after its time had run out (for a trace; nothing else changes).
    virtual void note_late_echo(uint8_t ch, int64_t late_us) {
        (void)ch;
        (void)late_us;
    }
};

}  // namespace hx
