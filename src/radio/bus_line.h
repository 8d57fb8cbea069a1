// The shared serial line between the PC and its peer, simulated bit by bit:
// every character is a frame of start, data, parity and stop bits at its
// sender's rate, the line level is the AND of everything driven on it (an idle
// line is high), and each end's UART samples the line at its own rate. So the
// PC hears its own characters back (the echo), ends at different rates see
// garbage and framing errors, and two ends sending at once corrupt each other.
// The line only keeps time that its caller gives it; it never sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/serial_device.h"
#include "radio/bus_peer.h"

namespace hx {

enum class WireDir : uint8_t {
    PC_SENT,        // a character the PC put on the wire
    PEER_SENT,      // one the peer put on the wire
    PC_RECEIVED,    // one the PC's receiver took (the echo included)
    PEER_RECEIVED,  // one the peer's receiver took
};

struct WireEvent {
    int64_t start_ns = 0;  // start bit (for a received one: the edge it synchronised on)
    int64_t end_ns = 0;    // end of the frame
    WireDir dir = WireDir::PC_SENT;
    uint8_t ch = 0;
    uint8_t errors =
        0;  // RX_* bits of a received character; RX_PARITY on a sent one with a bad parity bit
    long baud = 0;
};

// Frame bits of a character in the line format: start, data, parity, stop.
int frame_bits(const LineSettings& line);

class BusLine {
  public:
    explicit BusLine(BusPeer* peer);
    void set_peer(BusPeer* peer);

    // The PC's line settings and whether its port is open (a closed port hears
    // nothing). Characters already on the wire keep the rate they were sent at.
    void set_pc_line(const LineSettings& line, bool listening);
    const LineSettings& pc_line() const { return pc_line_; }

    // The PC starts sending ch at now, or after its previous character when
    // that is still on the wire. Returns the time the character ends.
    int64_t pc_send(uint8_t ch, int64_t now_ns);
    int64_t pc_tx_free_ns() const { return pc_tx_free_ns_; }

    // The time of the next thing that happens on the line (a character
    // completing at either receiver, the peer starting one); NEVER_NS if none.
    int64_t next_event_ns() const;
    // Runs everything up to t in order; each character the PC's receiver takes
    // goes to to_pc with the time it completed.
    void advance(int64_t t_ns, const std::function<void(const RxChar&, int64_t)>& to_pc);

    const std::vector<WireEvent>& log() const { return log_; }
    void clear_log() { log_.clear(); }

  private:
    struct Transmission {
        int64_t start_ns;
        long baud;
        int bits;
        uint16_t frame;  // bit i is the level of bit time i (start bit first)
        bool from_pc;
        bool heard_by_pc;  // false when the echo path is broken
        int64_t end_ns;
    };
    struct Frame {
        int64_t edge_ns;
        int64_t done_ns;
        uint8_t ch;
        uint8_t errors;
        long baud;
    };
    enum class Ear : uint8_t { PC, PEER };

    void transmit(uint8_t ch, bool bad_parity, const LineSettings& format, long baud,
                  int64_t start_ns, bool from_pc, bool heard_by_pc);
    int level(Ear ear, int64_t t_ns) const;
    struct Receiver {
        int64_t hunt_ns = 0;      // where it looks for the next start bit
        bool resync_low = false;  // after a framing error a low line there is a start bit
    };

    long rate_of(Ear ear, int64_t t_ns) const;
    LineSettings format_of(Ear ear) const;
    bool falling_edge(Ear ear, int64_t from_ns, int64_t& edge_ns) const;
    bool next_frame(Ear ear, Frame& out) const;
    void frame_taken(Ear ear, const Frame& f);
    void skip_glitches(Ear ear, int64_t t_ns);
    bool overlaps_peer_transmission(int64_t from_ns, int64_t to_ns) const;
    void prune();

    BusPeer* peer_;
    LineSettings pc_line_;
    bool pc_listening_ = false;
    int64_t pc_tx_free_ns_ = 0;
    int64_t clock_ns_ = 0;  // the latest time the line has been run to: nothing starts before it
    Receiver ears_[2];      // the PC's and the peer's
    std::deque<Transmission> wire_;
    std::vector<WireEvent> log_;
};

}  // namespace hx
