/*
 * Keeps everything still to be received in one map ordered by arrival time. Writing a character
 * files its echo there, a responder or a test adds more, and reading takes the earliest entry that
 * is due by the deadline and moves the clock up to it. The clock never runs backwards, and a write
 * itself leaves it where it is.
 */
#include "scripted_bus.h"

#include <algorithm>

namespace hx::test {

ScriptedBus::ScriptedBus() {
    platform_set_clock(this);
}

ScriptedBus::~ScriptedBus() {
    platform_set_clock(nullptr);
}

void ScriptedBus::sleep_until_us(int64_t deadline_us) {
    latest_wait_us = std::max(latest_wait_us, deadline_us);
    now_ = std::max(now_, deadline_us);
}

int ScriptedBus::open(const std::string& path, const LineSettings& settings) {
    opens.push_back({path, settings});
    if (open_error != 0) return open_error;
    if (refuse) {
        if (const int error = refuse(path)) return error;
    }
    line = settings;
    open_ = true;
    tx_free_ = 0;
    return 0;
}

void ScriptedBus::close() {
    open_ = false;
    ++closes;
}

int64_t ScriptedBus::char_us() const {
    const int bits = 1 + line.data_bits + (line.parity ? 1 : 0) + line.stop_bits;
    // Rounds up, so a character never takes less than its true time: 10 bits at 1200 baud give
    // 8334 us.
    return (bits * 1'000'000 + line.baud - 1) / line.baud;
}

bool ScriptedBus::write_char(uint8_t ch) {
    written.push_back({now_, ch});
    // A character written while another is on the wire goes out behind it.
    const int64_t start = std::max(now_, tx_free_);
    tx_free_ = start + char_us();
    if (echo) {
        const auto mask = static_cast<uint8_t>((1u << line.data_bits) - 1);
        const RxChar back = garble ? garble(ch) : RxChar{static_cast<uint8_t>(ch & mask), 0};
        arrive(tx_free_ + echo_extra_us, back.ch, back.errors);
    }
    // Runs after tx_free_ is moved and the echo filed, so a responder can count from this
    // character's end.
    if (on_write) on_write(ch);
    return true;
}

bool ScriptedBus::read_char(RxChar& out, int64_t deadline_us) {
    latest_wait_us = std::max(latest_wait_us, deadline_us);
    const auto first = arrivals_.begin();
    // A character already due is handed over even when the deadline has passed.
    if (first == arrivals_.end() || first->first > std::max(deadline_us, now_)) {
        now_ = std::max(now_, deadline_us);
        return false;
    }
    now_ = std::max(now_, first->first);
    out = first->second;
    arrivals_.erase(first);
    return true;
}

void ScriptedBus::discard_input() {
    ++discards;
    // Arrivals at exactly now_ go too; later ones stay scheduled.
    arrivals_.erase(arrivals_.begin(), arrivals_.upper_bound(now_));
}

void ScriptedBus::arrive(int64_t at_us, uint8_t ch, uint8_t errors) {
    arrivals_.emplace(at_us, RxChar{ch, errors});
}

int64_t ScriptedBus::arrive_all(int64_t at_us, const std::vector<uint8_t>& chars) {
    int64_t t = at_us;
    for (uint8_t ch : chars) {
        t += char_us();
        arrive(t, ch);
    }
    return t;
}

std::vector<uint8_t> ScriptedBus::written_chars() const {
    std::vector<uint8_t> chars;
    for (const Written& w : written) chars.push_back(w.ch);
    return chars;
}

}  // namespace hx::test
