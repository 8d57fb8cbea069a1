/*
 * Two independent queues, one for each direction, share the latency. Both stay in time order, so
 * looking at the front is enough: the caller asks for the next time, then takes what is ready by
 * then.
 */
#include "radio/adapter_delay.h"

#include <algorithm>

namespace hx {

void AdapterDelay::set_latency_ns(int64_t ns) {
    latency_ns_ = std::clamp<int64_t>(ns, 0, ADAPTER_MAX_LATENCY_NS);
}

void AdapterDelay::pc_wrote(uint8_t ch, int64_t t_ns) {
    // Order is kept even when the latency was shortened in between.
    int64_t due = t_ns + latency_ns_;
    // A character written at 0 with latency 16 is due at 16; one written at 5 after a change to 1
    // would be due at 6 and is raised to 16.
    if (!to_wire_.empty()) due = std::max(due, to_wire_.back().due_ns);
    to_wire_.push_back({ch, due});
}

int64_t AdapterDelay::next_due_ns() const {
    return to_wire_.empty() ? NEVER_NS : to_wire_.front().due_ns;
}

bool AdapterDelay::take_due(int64_t t_ns, uint8_t& ch) {
    if (to_wire_.empty() || to_wire_.front().due_ns > t_ns) return false;
    ch = to_wire_.front().ch;
    to_wire_.pop_front();
    return true;
}

void AdapterDelay::wire_delivered(const RxChar& c, int64_t t_ns) {
    // With latency 16, characters at 0 and 16 share the burst handed over at 16; one at 17 opens a
    // burst for 33.
    if (bursts_.empty() || t_ns > bursts_.back().handover_ns) {
        bursts_.push_back({{}, t_ns + latency_ns_});
    }
    bursts_.back().chars.push_back(c);
}

int64_t AdapterDelay::next_handover_ns() const {
    return bursts_.empty() ? NEVER_NS : bursts_.front().handover_ns;
}

bool AdapterDelay::take_burst(int64_t t_ns, std::vector<RxChar>& out) {
    if (bursts_.empty() || bursts_.front().handover_ns > t_ns) return false;
    out = std::move(bursts_.front().chars);
    bursts_.pop_front();
    return true;
}

size_t AdapterDelay::to_pc() const {
    size_t n = 0;
    for (const Burst& b : bursts_) n += b.chars.size();
    return n;
}

void AdapterDelay::clear() {
    to_wire_.clear();
    bursts_.clear();
}

}  // namespace hx
