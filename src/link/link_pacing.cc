#include "link/link_pacing.h"

#include <algorithm>

namespace hx {

namespace {

// The least margin over a delay that was measured: a device that delays at
// all also varies (a USB frame, the kernel's worker that carries the data).
constexpr int64_t MARGIN_MIN_US = 2000;
// An echo's crossings of the device: the PC's character out, its echo back.
constexpr int ECHO_CROSSINGS = 2;

}  // namespace

int link_send_window(int64_t delay_us, int64_t char_us) {
    if (char_us <= 0) return SEND_AHEAD_LEARNT_MIN;
    const int64_t round_trip = (std::max<int64_t>(delay_us, 0) + char_us - 1) / char_us;
    return static_cast<int>(std::clamp<int64_t>(SEND_AHEAD_LEARNT_MIN + round_trip,
                                                SEND_AHEAD_LEARNT_MIN, SEND_AHEAD_MAX));
}

int64_t link_learnt_allowance_us(int64_t delay_us) {
    // A device that adds no measurable delay (a UART on the main board) is
    // held to the bus's own limits alone.
    if (delay_us <= 0) return 0;
    return delay_us + std::max(MARGIN_MIN_US, delay_us / 2);
}

int64_t link_adapter_allowance_us(const PacingSettings& wanted, const PacingLearnt& learnt) {
    if (wanted.adapter_latency_ms >= 0) return int64_t{wanted.adapter_latency_ms} * 1000;
    return link_learnt_allowance_us(learnt.delay_us);
}

int64_t link_echo_allowance_us(const PacingSettings& wanted, const PacingLearnt& learnt) {
    if (wanted.adapter_latency_ms >= 0) {
        return ECHO_CROSSINGS * int64_t{wanted.adapter_latency_ms} * 1000;
    }
    return link_learnt_allowance_us(learnt.delay_us);
}

EchoPace link_echo_pace(const PacingSettings& wanted, const PacingLearnt& learnt, int64_t char_us) {
    EchoPace pace;
    pace.allowance_us = link_echo_allowance_us(wanted, learnt);
    // A pinned allowance is the whole allowance: no ceiling for the first echo.
    pace.first_unlearnt = wanted.adapter_latency_ms < 0 && !learnt.echo_seen;
    if (pace.first_unlearnt) {
        pace.ahead = 1;
    } else if (wanted.send_ahead > 0) {
        pace.ahead = std::min(wanted.send_ahead, SEND_AHEAD_MAX);
    } else {
        const int64_t delay = wanted.adapter_latency_ms >= 0 ? pace.allowance_us : learnt.delay_us;
        pace.ahead = link_send_window(delay, char_us);
    }
    return pace;
}

void link_echo_seen(const PacingSettings& wanted, PacingLearnt& learnt, int64_t delay_us) {
    learnt.echo_seen = true;
    learnt.silent = false;
    if (wanted.adapter_latency_ms >= 0 || delay_us > LEARNT_DELAY_MAX_US) return;
    learnt.delay_us = std::max(learnt.delay_us, delay_us);
}

}  // namespace hx
