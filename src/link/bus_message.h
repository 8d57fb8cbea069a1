// The message buffer the bus screens share: every message the keypad and
// front cover simulators, the bus monitor and the bus editor send or receive
// goes through one BusMessage, which the program owns and hands to them.
#pragma once

#include <cstdint>
#include <cstring>

#include "link/stx.h"

namespace hx {

struct BusMessage {
    uint8_t bus_message[STX_MAX_SEND] = {};
    uint16_t bus_message_length = 0;

    void reset() {
        std::memset(bus_message, 0, sizeof bus_message);
        bus_message_length = 0;
    }
};

}  // namespace hx
