// The USB serial adapter between the PC and the wire, as most radio shops
// reach the radio: what the PC writes reaches the wire's transmitter a fixed
// latency later, in order; what the PC's receiver takes off the wire is
// gathered into bursts, each handed to the PC whole one latency after its
// first character completed (the adapter's latency timer). A latency of 0
// passes everything on at once. Times are given by the caller, in
// nanoseconds: it never reads a clock and never sleeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/serial_device.h"
#include "radio/bus_peer.h"

namespace hx {

// Longer latencies are taken as this one: no adapter holds data for seconds,
// and it keeps every time sum far from overflowing.
constexpr int64_t ADAPTER_MAX_LATENCY_NS = 10'000'000'000;

class AdapterDelay {
  public:
    // A negative latency is taken as 0. A new latency applies to what enters
    // the adapter from then on; what is inside keeps its times.
    void set_latency_ns(int64_t ns);
    int64_t latency_ns() const { return latency_ns_; }

    // PC to wire: a character the PC wrote at t becomes available to the
    // wire's transmitter at t + latency.
    void pc_wrote(uint8_t ch, int64_t t_ns);
    // When the oldest character written becomes available; NEVER_NS when none.
    int64_t next_due_ns() const;
    // Takes the oldest character written if it is available at t.
    bool take_due(int64_t t_ns, uint8_t& ch);
    size_t to_wire() const { return to_wire_.size(); }

    // Wire to PC: a character that completed at the PC's receiver at t. Calls
    // come in time order. It joins the open burst when it completed no later
    // than that burst's handover, else it opens the next one.
    void wire_delivered(const RxChar& c, int64_t t_ns);
    // When the oldest burst is handed to the PC; NEVER_NS when none is open.
    int64_t next_handover_ns() const;
    // Takes the oldest burst, whole, if it is handed over at or before t; every
    // character completed by t is to have been given first.
    bool take_burst(int64_t t_ns, std::vector<RxChar>& out);
    size_t to_pc() const;

    // Drops what is inside, both ways (the PC's port was closed).
    void clear();

  private:
    struct Written {
        uint8_t ch;
        int64_t due_ns;
    };
    struct Burst {
        std::vector<RxChar> chars;
        int64_t handover_ns;
    };

    int64_t latency_ns_ = 0;
    std::deque<Written> to_wire_;
    std::deque<Burst> bursts_;
};

}  // namespace hx
