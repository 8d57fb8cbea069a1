// How the link paces its characters through the serial device: how many may
// be on their way while they wait for their echo, and how much delay the
// device adds to every wait that counts from the PC's own characters. A USB
// serial adapter hands received characters on in bursts, milliseconds late,
// and a serial server on the network a hundred milliseconds late; the link
// learns that delay from the echoes it sees (the first echo on a line that
// taught nothing yet may take up to a generous ceiling, and a late echo
// still teaches) unless the settings pin it, and the bus's own limits stay
// the floor of every wait. Nothing here touches the device; the transfers
// report what they saw and ask what to allow.
#pragma once

#include <cstdint>

#include "config/settings.h"  // SEND_AHEAD_MAX, ADAPTER_LATENCY_MAX_MS

namespace hx {

constexpr int SEND_AHEAD_LEARNT_MIN = 2;  // the next one queued behind the one on the wire
// The slowest device the link works through with nothing set: 100 ms each
// way (a serial server on the network). Its echo comes back twice that after
// its character; the first echo on a line that taught nothing yet is awaited
// that long and a margin for the device's jitter.
constexpr int64_t UNSET_DELAY_MAX_US = 100'000;
constexpr int64_t FIRST_ECHO_CEILING_US = 2 * UNSET_DELAY_MAX_US + 50'000;
// How long past its allowed time a missed echo is still listened for, so that
// a late one is told from none and teaches its delay.
constexpr int64_t LATE_ECHO_WATCH_US = 150'000;
// The most a late echo teaches: the slowest device a line may turn out to be
// behind. Beyond it an echo is reported late but teaches nothing.
constexpr int64_t LEARNT_DELAY_MAX_US = 500'000;

// What the settings ask: send_ahead 0 and adapter_latency_ms below 0 are
// "learn it". A pinned adapter_latency_ms is the adapter's delay one way, as
// its latency timer is set: what the radio sends reaches the PC up to that
// late, and an adapter may hold what the PC sends as long again.
struct PacingSettings {
    int send_ahead = 0;
    int adapter_latency_ms = -1;
};

// How the next characters of a send are paced.
struct EchoPace {
    int ahead = 1;                  // characters that may wait for their echo at once
    int64_t allowance_us = 0;       // the echo's round trip through the device, on top of its units
    bool first_unlearnt = false;    // no echo has taught anything yet: alone, the ceiling applies
};

// What the echoes of one line have taught, kept by the line's bus session
// over all its opens (the rate switches reopen the same device).
struct PacingLearnt {
    bool echo_seen = false;     // an echo has come back on the line at all
    int64_t delay_us = 0;       // the largest delay seen
    int64_t late_echo_us = -1;  // the latest failed echo's lateness; -1: it never came
    bool silent = false;        // the latest attempt heard nothing back, after echoes had come
};

// The pace for characters of char_us each: while no echo has taught
// anything (and nothing is pinned) the first is awaited alone, up to the
// ceiling; after that every character, the first after a reopen too, is sent
// ahead as the delay allows.
EchoPace link_echo_pace(const PacingSettings& wanted, const PacingLearnt& learnt, int64_t char_us);
// An echo came back delay_us after it could have (its character's end on the
// wire); learnt when no allowance is pinned and within LEARNT_DELAY_MAX_US.
// An echo that came late teaches the same: the next attempt allows for it.
void link_echo_seen(const PacingSettings& wanted, PacingLearnt& learnt, int64_t delay_us);
// The allowance every wait for what the radio sends gets when it counts from
// the PC's own characters: the pinned delay one way, or the learnt one (an
// echo's round trip, which holds the way back).
int64_t link_adapter_allowance_us(const PacingSettings& wanted, const PacingLearnt& learnt);
// The allowance of an echo: its character crosses the device twice, out to
// the wire and back, so a pinned delay counts for both ways; a learnt one was
// measured on echoes.
int64_t link_echo_allowance_us(const PacingSettings& wanted, const PacingLearnt& learnt);

// The window a learnt delay gives: as many characters as fill the round
// trip, and one queued behind the one on the wire, within SEND_AHEAD_MAX.
int link_send_window(int64_t delay_us, int64_t char_us);
// The allowance a learnt delay gives: the delay and a margin for its jitter.
int64_t link_learnt_allowance_us(int64_t delay_us);


}  // namespace hx
