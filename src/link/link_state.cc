/*
 * Holds the link's settings in one module-wide state that installers write and the transfers read
 * through getters. A fallback port stands in for whatever is not installed, so the rate pointers
 * and the reopen function are never null and callers use them unchecked.
 */
#include "link/link_state.h"

#include "link/stx.h"

namespace hx {

namespace {

int16_t fallback_rate = 2;  // 1200 bit/s
LinkStatus no_reopen() {
    return PORT_OPEN_FAILED;
}
const LinkPort FALLBACK_PORT{&fallback_rate, &fallback_rate, no_reopen};

struct LinkState {
    int64_t unit_us = LINK_UNIT_US;
    uint8_t reply_som = STX_REPLY_SOM;
    LinkPort port = FALLBACK_PORT;
    TransferProgress progress = nullptr;
    RateAwayWatch rate_watch = nullptr;
    Keyboard* key_wake = nullptr;
};

LinkState state;

}  // namespace

// The unit is a fixed 0.499 ms on the monotonic clock; there is nothing to
// measure, but a port open still starts from a known unit.
void link_calibrate() {
    state.unit_us = LINK_UNIT_US;
}

void link_reply_som_set(uint8_t som) {
    state.reply_som = som;
}

void link_port_install(const LinkPort* port) {
    // Starting from the fallback drops every member of the previous port. The struct is copied but
    // its pointers are not followed, so the variables behind them must outlive the installation.
    state.port = FALLBACK_PORT;
    if (port == nullptr) return;
    if (port->current_rate) state.port.current_rate = port->current_rate;
    // Without a normal rate of its own the port compares its current rate with itself, so it never
    // counts as away.
    state.port.normal_rate = port->normal_rate ? port->normal_rate : state.port.current_rate;
    if (port->reopen) state.port.reopen = port->reopen;
    state.port.send_ahead = port->send_ahead;
    state.port.adapter_latency_ms = port->adapter_latency_ms;
}

PacingSettings link_pacing_settings() {
    PacingSettings pacing;
    // A null pointer leaves the default, 0 or -1, which means learn it.
    if (state.port.send_ahead) pacing.send_ahead = *state.port.send_ahead;
    if (state.port.adapter_latency_ms) pacing.adapter_latency_ms = *state.port.adapter_latency_ms;
    return pacing;
}

const LinkPort& link_port() {
    return state.port;
}

void link_rate_watch_install(RateAwayWatch watch) {
    state.rate_watch = watch;
}

RateAwayWatch link_rate_watch() {
    return state.rate_watch;
}

void radio_progress_install(TransferProgress progress) {
    state.progress = progress;
}

int64_t link_unit_us() {
    return state.unit_us;
}
uint8_t link_reply_som() {
    return state.reply_som;
}
TransferProgress link_progress() {
    return state.progress;
}

void link_key_wake_install(Keyboard* keys) {
    state.key_wake = keys;
}
Keyboard* link_key_wake() {
    return state.key_wake;
}

void link_state_reset() {
    // This variable lies outside LinkState, and a rate switch on the fallback port writes to it.
    fallback_rate = 2;
    state = LinkState{};
    link_pacing_reset();
}

}  // namespace hx
