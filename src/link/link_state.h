// What the link keeps between transfers: the timing unit, the reply start
// character, the port it runs on (with how its characters are paced), an
// optional progress report and who is told when the bus leaves its normal
// rate. The port
// belongs to the configuration step above this layer, which installs where
// the rate codes live and how to reopen the port. link_state_reset() puts it
// all back as at start (for tests).
#pragma once

#include <cstdint>

#include "link/link_pacing.h"
#include "link/link_status.h"
#include "link/radio_commands.h"
#include "platform/keyboard.h"

namespace hx {

constexpr int64_t LINK_UNIT_US = 499;  // the unit every limit of the link counts in

struct LinkPort {
    int16_t* current_rate = nullptr;       // the rate code the port is open at
    const int16_t* normal_rate = nullptr;  // the rate of normal bus traffic
    LinkStatus (*reopen)() = nullptr;      // reopen at *current_rate: 0 or PORT_OPEN_FAILED
    // How characters are paced (read at every transfer): characters that may
    // wait for their echo at once, 0 to learn it; the adapter's delay in ms,
    // negative to learn it. nullptr: learnt.
    const int16_t* send_ahead = nullptr;
    const int16_t* adapter_latency_ms = nullptr;
};

// nullptr: none (rate code 2, and a reopen that fails).
void link_port_install(const LinkPort* port);
const LinkPort& link_port();
// What the installed port's settings ask of the pacing.
PacingSettings link_pacing_settings();

// Told true as the rate switch takes the bus away from its normal rate and
// false once the bus is back there (or the port is lost), so that the program
// can keep its ending signals off meanwhile. nullptr: nobody is told.
using RateAwayWatch = void (*)(bool away);
void link_rate_watch_install(RateAwayWatch watch);
RateAwayWatch link_rate_watch();

int64_t link_unit_us();
uint8_t link_reply_som();
TransferProgress link_progress();

// The keyboard a receive's wait for the start of a message also watches: a
// key waiting there ends that wait as "nothing arrived", so a screen that
// alternates receives and key polls answers a key at once. nullptr: none.
void link_key_wake_install(Keyboard* keys);
Keyboard* link_key_wake();

void link_state_reset();

}  // namespace hx
