/*
 * Drives a serial line, an adapter delay and a far end from one virtual clock, now_ns_, which
 * moves only inside run_until. Writes enter the adapter and go on the line when due; arrivals pass
 * from the line through the adapter into input_, where reads take them. A blocking read repeatedly
 * finds the earliest coming event, runs time to it and looks at input_ again. Opening and closing
 * both empty input_ and the adapter, so nothing carries over between sessions.
 */
#include "radio/sim_bus.h"

#include <algorithm>

namespace hx {

void ScriptedPeer::send(std::initializer_list<uint8_t> chars, int64_t not_before_ns) {
    send(std::vector<uint8_t>(chars), not_before_ns);
}

void ScriptedPeer::send(const std::vector<uint8_t>& chars, int64_t not_before_ns) {
    for (uint8_t ch : chars) send_char(ch, not_before_ns);
}

void ScriptedPeer::send_char(uint8_t ch, int64_t not_before_ns, bool bad_parity) {
    pending_.push_back({{ch, bad_parity}, not_before_ns});
}

void ScriptedPeer::receive(const RxChar& c, int64_t t_ns) {
    received.push_back(c);
    if (on_receive) on_receive(*this, c, t_ns);
}

// The later of the character's own earliest time and the end of the previous one. At 1200 7E1 a
// frame is 10 bits, so a character taken at 0 holds the next back until about 8.33 ms.
int64_t ScriptedPeer::next_send_ns() const {
    if (pending_.empty()) return NEVER_NS;
    return std::max(pending_.front().not_before_ns, tx_free_ns_);
}

// Needs a queued character: call it only when next_send_ns() is not NEVER_NS.
PeerChar ScriptedPeer::take_send(int64_t t_ns) {
    const PeerChar c = pending_.front().c;
    pending_.pop_front();
    tx_free_ns_ = t_ns + char_time_ns(line.baud, frame_bits(line));
    return c;
}

SimBus::SimBus() : line_(&scripted_) {}

void SimBus::attach(BusPeer* peer) {
    line_.set_peer(peer ? peer : &scripted_);
}

void SimBus::set_adapter_latency_us(int64_t us) {
    // Clamped while still in microseconds, so a huge argument cannot overflow the multiplication.
    adapter_.set_latency_ns(std::clamp<int64_t>(us, 0, ADAPTER_MAX_LATENCY_NS / 1000) * 1000);
}

// The characters the adapter lets through go on the line at their time, as a
// write at that time would; what the PC's receiver takes waits in the adapter
// for its burst's handover.
void SimBus::run_until(int64_t t_ns) {
    const auto into_adapter = [this](const RxChar& c, int64_t at_ns) {
        adapter_.wire_delivered(c, at_ns);
    };
    for (int64_t due = adapter_.next_due_ns(); due <= t_ns; due = adapter_.next_due_ns()) {
        // The line catches up to `due` first, so that earlier events on it precede this character.
        line_.advance(due, into_adapter);
        uint8_t ch;
        while (adapter_.take_due(due, ch)) line_.pc_send(ch, due);
    }
    line_.advance(t_ns, into_adapter);
    std::vector<RxChar> burst;
    while (adapter_.take_burst(t_ns, burst)) {
        for (const RxChar& c : burst) {
            if (input_.size() >= SIM_INPUT_LIMIT) {
                // The newest character is dropped and the last one kept carries the mark: with
                // 4096 waiting, the 4097th is lost and the 4096th shows the overrun.
                input_.back().errors |= RX_OVERRUN;
                continue;
            }
            input_.push_back(c);
        }
    }
    now_ns_ = std::max(now_ns_, t_ns);
}

void SimBus::sleep_until_us(int64_t deadline_us) {
    if (deadline_us * 1000 > now_ns_) run_until(deadline_us * 1000);
}

int SimBus::open(const std::string& path, const LineSettings& line) {
    // A refused open leaves the state, the path and the count untouched.
    if (open_error_ != 0) return open_error_;
    path_ = path;
    ++open_count_;
    open_ = true;
    input_.clear();
    adapter_.clear();
    line_.set_pc_line(line, true);
    return 0;
}

void SimBus::close() {
    open_ = false;
    input_.clear();
    adapter_.clear();
    // The settings are kept, so line() still reports them after closing.
    line_.set_pc_line(line_.pc_line(), false);
}

bool SimBus::write_char(uint8_t ch) {
    if (!open_) return false;
    adapter_.pc_wrote(ch, now_ns_);
    while (adapter_.take_due(now_ns_, ch)) line_.pc_send(ch, now_ns_);
    return true;
}

bool SimBus::read_char(RxChar& out, int64_t deadline_us) {
    bool key_waiting = false;
    return read_until(out, deadline_us, nullptr, key_waiting);
}

bool SimBus::read_char_or_key(RxChar& out, int64_t deadline_us, Keyboard& keys, bool& key_waiting) {
    return read_until(out, deadline_us, &keys, key_waiting);
}

bool SimBus::read_until(RxChar& out, int64_t deadline_us, Keyboard* keys, bool& key_waiting) {
    const int64_t deadline_ns = deadline_us * 1000;
    key_waiting = false;
    for (;;) {
        // Input is looked at before the keyboard, so a received character wins over a waiting key.
        if (!input_.empty()) {
            out = input_.front();
            input_.pop_front();
            return true;
        }
        if (keys && keys->waiting()) {
            key_waiting = true;
            return false;
        }
        int64_t next =
            std::min({line_.next_event_ns(), adapter_.next_due_ns(), adapter_.next_handover_ns()});
        if (keys) {
            const int64_t key_us = keys->due_us();
            if (key_us != Keyboard::KEY_NEVER_US && key_us * 1000 < next) next = key_us * 1000;
        }
        // An event exactly at the deadline still counts; one a nanosecond later times out, with
        // the clock left at the deadline.
        if (next == NEVER_NS || next > deadline_ns) {
            if (deadline_ns > now_ns_) run_until(deadline_ns);
            return false;
        }
        // An event already overdue is run at the present time, never in the past.
        run_until(std::max(next, now_ns_));
    }
}

// What is still inside the adapter has not reached the PC: it stays.
void SimBus::discard_input() {
    input_.clear();
}

}  // namespace hx
