// The simulated bus of the tests: a serial device and a clock in virtual
// time. Time moves only when the PC side waits (read_char advances to the next
// arrival or to its deadline, sleep_until jumps), so every transfer is exact
// and instant to run. Behind it sits the line of bus_line.h with either the
// emulated radio attached or a scripted far end that the test drives itself,
// and between the PC and the line, when asked for, a USB serial adapter's
// delay (adapter_delay.h).
// Install it with platform_set_clock(&bus) and hand it to a bus session as its device.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_device.h"
#include "radio/adapter_delay.h"
#include "radio/bus_line.h"
#include "radio/bus_peer.h"

namespace hx {

// A far end that sends what the test tells it to and keeps what it receives.
class ScriptedPeer : public BusPeer {
  public:
    LineSettings line;                 // its rate and format (1200 7E1)
    EchoFault echo = EchoFault::NONE;  // what becomes of every PC echo
    std::vector<RxChar> received;      // what its receiver took, in order
    // Called for every received character, after it was stored; may send().
    std::function<void(ScriptedPeer&, const RxChar&, int64_t t_ns)> on_receive;

    // Queue characters to send back to back, the first not before t.
    void send(std::initializer_list<uint8_t> chars, int64_t not_before_ns = 0);
    void send(const std::vector<uint8_t>& chars, int64_t not_before_ns = 0);
    void send_char(uint8_t ch, int64_t not_before_ns = 0, bool bad_parity = false);

    long baud_at(int64_t) const override { return line.baud; }
    LineSettings line_format() const override { return line; }
    EchoFault pc_char_starting(uint8_t, int64_t) override { return echo; }
    void receive(const RxChar& c, int64_t t_ns) override;
    int64_t next_send_ns() const override;
    PeerChar take_send(int64_t t_ns) override;

  private:
    struct Pending {
        PeerChar c;
        int64_t not_before_ns;
    };
    std::deque<Pending> pending_;
    int64_t tx_free_ns_ = 0;
};

class SimBus : public Clock, public SerialDevice {
  public:
    SimBus();

    // The far end: the emulated radio (or any peer); nullptr puts back the
    // scripted one. The peer must outlive its attachment.
    void attach(BusPeer* peer);
    ScriptedPeer& scripted() { return scripted_; }

    // Plays a USB serial adapter of this latency (0, the default: none).
    // What the PC writes goes on the line that much later; what the line
    // delivers is read only once the burst it belongs to has been handed on,
    // a latency after the burst's first character. Set it before or between
    // transfers; what is inside the adapter keeps its times.
    void set_adapter_latency_us(int64_t us);

    // Clock
    int64_t now_us() override { return now_ns_ / 1000; }
    void sleep_until_us(int64_t deadline_us) override;
    int64_t now_ns() const { return now_ns_; }

    // SerialDevice
    int open(const std::string& path, const LineSettings& line) override;
    void close() override;
    bool is_open() const override { return open_; }
    bool write_char(uint8_t ch) override;
    bool read_char(RxChar& out, int64_t deadline_us) override;
    // Time runs on to the next arrival on the line or of a key, whichever
    // comes first.
    bool read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys,
                          bool& key_waiting) override;
    void discard_input() override;

    // For tests.
    void set_open_error(int errno_value) { open_error_ = errno_value; }  // 0: opens succeed
    int open_count() const { return open_count_; }
    const std::string& opened_path() const { return path_; }
    const LineSettings& line() const { return line_.pc_line(); }
    const std::vector<WireEvent>& log() const { return line_.log(); }
    void clear_log() { line_.clear_log(); }
    // Every character handed on to the PC and not taken yet.
    size_t pending_input() const { return input_.size(); }
    // Characters inside the adapter: written and not on the line yet, or
    // received and not handed on yet.
    size_t adapter_to_wire() const { return adapter_.to_wire(); }
    size_t adapter_to_pc() const { return adapter_.to_pc(); }

  private:
    void run_until(int64_t t_ns);
    bool read_until(RxChar& out, int64_t deadline_us, Keyboard* keys, bool& key_waiting);

    ScriptedPeer scripted_;
    BusLine line_;
    AdapterDelay adapter_;
    int64_t now_ns_ = 0;
    bool open_ = false;
    int open_error_ = 0;
    int open_count_ = 0;
    std::string path_;
    std::deque<RxChar> input_;  // the port's receive buffer, past the adapter
};

// Kept small like a UART driver's buffer; what overflows is lost.
constexpr size_t SIM_INPUT_LIMIT = 4096;

}  // namespace hx
