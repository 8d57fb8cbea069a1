#include "radio/bus_line.h"

#include <algorithm>

namespace hx {

namespace {

constexpr int64_t NS_PER_S = 1'000'000'000;

// Start of bit time k of a frame begun at start (no drift over the frame).
int64_t bit_start(int64_t start_ns, long baud, int k) {
    return start_ns + k * NS_PER_S / baud;
}

// Middle of bit time k, where a UART samples it.
int64_t bit_middle(int64_t edge_ns, long baud, int k) {
    return edge_ns + (2 * k + 1) * NS_PER_S / (2 * baud);
}

int even_parity_bit(unsigned data, int data_bits) {
    int ones = 0;
    for (int i = 0; i < data_bits; ++i) ones += (data >> i) & 1;
    return ones & 1;
}

int clamp_data_bits(int bits) {
    return std::clamp(bits, 5, 8);
}

}  // namespace

int frame_bits(const LineSettings& line) {
    return 1 + clamp_data_bits(line.data_bits) + (line.parity != 0 ? 1 : 0) +
           (line.stop_bits == 2 ? 2 : 1);
}

BusLine::BusLine(BusPeer* peer) : peer_(peer) {}

void BusLine::set_peer(BusPeer* peer) {
    peer_ = peer;
}

void BusLine::set_pc_line(const LineSettings& line, bool listening) {
    pc_line_ = line;
    pc_listening_ = listening;
}

void BusLine::transmit(uint8_t ch, bool bad_parity, const LineSettings& format, long baud,
                       int64_t start_ns, bool from_pc, bool heard_by_pc) {
    const int data_bits = clamp_data_bits(format.data_bits);
    const unsigned data = ch & ((1u << data_bits) - 1);
    uint16_t frame = 0;  // bit 0, the start bit, is low
    int pos = 1;
    frame |= static_cast<uint16_t>(data << pos);
    pos += data_bits;
    if (format.parity != 0) {
        int p = even_parity_bit(data, data_bits);
        if (format.parity == 1) p ^= 1;  // odd parity
        if (bad_parity) p ^= 1;
        frame |= static_cast<uint16_t>(p << pos);
        ++pos;
    }
    const int stops = format.stop_bits == 2 ? 2 : 1;
    for (int i = 0; i < stops; ++i) frame |= static_cast<uint16_t>(1u << pos++);

    Transmission tx{
        start_ns, baud, pos, frame, from_pc, heard_by_pc, bit_start(start_ns, baud, pos)};
    wire_.push_back(tx);
    log_.push_back({start_ns, tx.end_ns, from_pc ? WireDir::PC_SENT : WireDir::PEER_SENT,
                    static_cast<uint8_t>(data), static_cast<uint8_t>(bad_parity ? RX_PARITY : 0),
                    baud});
}

int64_t BusLine::pc_send(uint8_t ch, int64_t now_ns) {
    const long baud = pc_line_.baud;
    if (baud <= 0) return now_ns;  // a hung-up line carries nothing
    clock_ns_ = std::max(clock_ns_, now_ns);
    const int64_t start = std::max(clock_ns_, pc_tx_free_ns_);
    const EchoFault fault = peer_ ? peer_->pc_char_starting(ch, start) : EchoFault::NONE;
    transmit(ch, false, pc_line_, baud, start, true, fault != EchoFault::SUPPRESS);
    pc_tx_free_ns_ = wire_.back().end_ns;
    if (fault == EchoFault::NOISE) {
        // The peer drives noise over the character at the PC's own rate, so
        // that every bit of it is disturbed.
        transmit(0x00, false, pc_line_, baud, start, false, true);
    }
    return pc_tx_free_ns_;
}

int BusLine::level(Ear ear, int64_t t_ns) const {
    for (const Transmission& tx : wire_) {
        if (t_ns < tx.start_ns || t_ns >= tx.end_ns) continue;
        if (ear == Ear::PC && tx.from_pc && !tx.heard_by_pc) continue;
        int k = static_cast<int>((t_ns - tx.start_ns) * tx.baud / NS_PER_S);
        while (k + 1 < tx.bits && bit_start(tx.start_ns, tx.baud, k + 1) <= t_ns) ++k;
        while (k > 0 && bit_start(tx.start_ns, tx.baud, k) > t_ns) --k;
        if (((tx.frame >> k) & 1) == 0) return 0;
    }
    return 1;
}

long BusLine::rate_of(Ear ear, int64_t t_ns) const {
    if (ear == Ear::PC) return pc_line_.baud;
    return peer_ ? peer_->baud_at(t_ns) : 0;
}

LineSettings BusLine::format_of(Ear ear) const {
    if (ear == Ear::PC) return pc_line_;
    return peer_ ? peer_->line_format() : LineSettings{};
}

// The first instant at or after from where the level this ear hears falls.
bool BusLine::falling_edge(Ear ear, int64_t from_ns, int64_t& edge_ns) const {
    const Receiver& rx = ears_[ear == Ear::PC ? 0 : 1];
    if (rx.resync_low && from_ns == rx.hunt_ns && level(ear, from_ns) == 0) {
        edge_ns = from_ns;
        return true;
    }
    int64_t best = NEVER_NS;
    for (const Transmission& tx : wire_) {
        if (tx.end_ns <= from_ns) continue;
        if (ear == Ear::PC && tx.from_pc && !tx.heard_by_pc) continue;
        for (int k = 0; k < tx.bits; ++k) {
            const int64_t b = bit_start(tx.start_ns, tx.baud, k);
            if (b < from_ns || b >= best) continue;
            if (level(ear, b) == 0 && level(ear, b - 1) != 0) best = b;
        }
    }
    if (best == NEVER_NS) return false;
    edge_ns = best;
    return true;
}

bool BusLine::next_frame(Ear ear, Frame& out) const {
    if (ear == Ear::PEER && !peer_) return false;
    const LineSettings format = format_of(ear);
    const int data_bits = clamp_data_bits(format.data_bits);
    const int bits = frame_bits(format);
    int64_t from = ears_[ear == Ear::PC ? 0 : 1].hunt_ns;
    int64_t edge;
    while (falling_edge(ear, from, edge)) {
        from = edge + 1;
        const long rate = rate_of(ear, edge);
        if (rate <= 0) return false;
        if (level(ear, bit_middle(edge, rate, 0)) != 0) continue;  // a glitch, not a start bit
        unsigned data = 0;
        int pos = 1;
        for (int i = 0; i < data_bits; ++i, ++pos) {
            data |= static_cast<unsigned>(level(ear, bit_middle(edge, rate, pos))) << i;
        }
        uint8_t errors = 0;
        if (format.parity != 0) {
            int p = even_parity_bit(data, data_bits);
            if (format.parity == 1) p ^= 1;
            if (level(ear, bit_middle(edge, rate, pos)) != p) errors |= RX_PARITY;
            ++pos;
        }
        if (level(ear, bit_middle(edge, rate, pos)) != 1) errors |= RX_FRAMING;
        out = {edge, bit_start(edge, rate, bits), static_cast<uint8_t>(data), errors, rate};
        return true;
    }
    return false;
}

// A receiver looks for the next start bit from the middle of the stop bit on.
void BusLine::frame_taken(Ear ear, const Frame& f) {
    const int bits = frame_bits(format_of(ear));
    Receiver& rx = ears_[ear == Ear::PC ? 0 : 1];
    rx.hunt_ns = bit_middle(f.edge_ns, f.baud, bits - 1);
    rx.resync_low = (f.errors & RX_FRAMING) != 0;
}

// Edges whose start bit turned out to be a glitch are settled once the time of
// their sample has passed; the receiver need not look at them again.
void BusLine::skip_glitches(Ear ear, int64_t t_ns) {
    Receiver& rx = ears_[ear == Ear::PC ? 0 : 1];
    int64_t edge;
    while (falling_edge(ear, rx.hunt_ns, edge)) {
        const long rate = rate_of(ear, edge);
        if (rate <= 0) {
            rx.hunt_ns = std::max(rx.hunt_ns, t_ns);  // a hung-up receiver hears nothing
            rx.resync_low = false;
            return;
        }
        const int64_t sample = bit_middle(edge, rate, 0);
        if (sample >= t_ns || level(ear, sample) == 0) return;
        rx.hunt_ns = edge + 1;
        rx.resync_low = false;
    }
}

bool BusLine::overlaps_peer_transmission(int64_t from_ns, int64_t to_ns) const {
    for (const Transmission& tx : wire_) {
        if (!tx.from_pc && tx.start_ns < to_ns && from_ns < tx.end_ns) return true;
    }
    return false;
}

int64_t BusLine::next_event_ns() const {
    int64_t next = peer_ ? peer_->next_send_ns() : NEVER_NS;
    if (next != NEVER_NS) next = std::max(next, clock_ns_);
    Frame f;
    if (next_frame(Ear::PEER, f)) next = std::min(next, f.done_ns);
    if (next_frame(Ear::PC, f)) next = std::min(next, f.done_ns);
    return next;
}

void BusLine::advance(int64_t t_ns, const std::function<void(const RxChar&, int64_t)>& to_pc) {
    for (;;) {
        // At equal times the peer hears first and sends next, so that the PC,
        // which is given control at that time, finds the peer up to date.
        Frame peer_frame{}, pc_frame{};
        const bool peer_has = next_frame(Ear::PEER, peer_frame);
        const bool pc_has = next_frame(Ear::PC, pc_frame);
        int64_t send_at = peer_ ? peer_->next_send_ns() : NEVER_NS;
        if (send_at != NEVER_NS) send_at = std::max(send_at, clock_ns_);
        const int64_t peer_at = peer_has ? peer_frame.done_ns : NEVER_NS;
        const int64_t pc_at = pc_has ? pc_frame.done_ns : NEVER_NS;
        const int64_t first = std::min({peer_at, send_at, pc_at});
        if (first == NEVER_NS || first > t_ns) break;
        clock_ns_ = std::max(clock_ns_, first);

        if (peer_at == first) {
            frame_taken(Ear::PEER, peer_frame);
            // The peer's receiver is blanked while it transmits itself.
            if (!overlaps_peer_transmission(peer_frame.edge_ns, peer_frame.done_ns)) {
                log_.push_back({peer_frame.edge_ns, peer_frame.done_ns, WireDir::PEER_RECEIVED,
                                peer_frame.ch, peer_frame.errors, peer_frame.baud});
                peer_->receive(RxChar{peer_frame.ch, peer_frame.errors}, peer_frame.done_ns);
            }
        } else if (send_at == first) {
            const PeerChar c = peer_->take_send(send_at);
            const long baud = peer_->baud_at(send_at);
            if (baud > 0) {  // a peer without a rate sends nothing
                transmit(c.ch, c.bad_parity, peer_->line_format(), baud, send_at, false, true);
            }
        } else {
            frame_taken(Ear::PC, pc_frame);
            if (pc_listening_) {
                log_.push_back({pc_frame.edge_ns, pc_frame.done_ns, WireDir::PC_RECEIVED,
                                pc_frame.ch, pc_frame.errors, pc_frame.baud});
                if (to_pc) to_pc(RxChar{pc_frame.ch, pc_frame.errors}, pc_frame.done_ns);
            }
        }
        prune();
    }
    clock_ns_ = std::max(clock_ns_, t_ns);
    skip_glitches(Ear::PC, t_ns);
    if (peer_) skip_glitches(Ear::PEER, t_ns);
    prune();
}

// Frames that end before both receivers' hunting points can no longer matter.
void BusLine::prune() {
    const int64_t oldest = peer_ ? std::min(ears_[0].hunt_ns, ears_[1].hunt_ns) : ears_[0].hunt_ns;
    std::erase_if(wire_, [oldest](const Transmission& tx) { return tx.end_ns <= oldest; });
}

}  // namespace hx
