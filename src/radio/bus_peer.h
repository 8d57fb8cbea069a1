// What sits at the far end of the PC's serial line: the emulated radio, or a
// test that scripts the far end by hand. The line (bus_line.h) asks the peer
// for its rate and for the characters it sends, and hands it every character
// its receiver took off the wire. A peer never reads a clock: every call
// carries the time it happens at, in nanoseconds.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/serial_device.h"

namespace hx {

constexpr int64_t NEVER_NS = std::numeric_limits<int64_t>::max();

// One character the peer puts on the wire.
struct PeerChar {
    uint8_t ch = 0;
    bool bad_parity = false;  // sent with its parity bit inverted
};

// What the peer does to the PC's own echo while the PC sends a character.
enum class EchoFault : uint8_t {
    NONE,      // the PC hears its character come back
    SUPPRESS,  // the echo path is broken: the PC hears nothing of it
    NOISE,     // the peer drives the line at the same time: the PC hears garbage
};

class BusPeer {
  public:
    virtual ~BusPeer() = default;
    // The peer's bit rate at time t (it may change after a rate command).
    virtual long baud_at(int64_t t_ns) const = 0;
    // The line format of the peer's transmitter and receiver (rate aside).
    virtual LineSettings line_format() const { return LineSettings{}; }
    // The PC starts sending ch at t: decides what becomes of its echo.
    virtual EchoFault pc_char_starting(uint8_t ch, int64_t t_ns) {
        (void)ch;
        (void)t_ns;
        return EchoFault::NONE;
    }
    // The peer's receiver completed a character at t.
    virtual void receive(const RxChar& c, int64_t t_ns) = 0;
    // When the peer's next character may start; NEVER_NS when it has none. Never
    // earlier than the latest time the peer has been told about.
    virtual int64_t next_send_ns() const = 0;
    // The line starts the peer's next character at t (t >= next_send_ns()).
    virtual PeerChar take_send(int64_t t_ns) = 0;
};

// Nanoseconds of one character of `frame_bits` bits at `baud`.
constexpr int64_t char_time_ns(long baud, int frame_bits = 10) {
    return baud > 0 ? frame_bits * 1'000'000'000LL / baud : 0;
}

}  // namespace hx
