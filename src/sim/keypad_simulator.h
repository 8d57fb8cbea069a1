// The keypad simulator: the radio's keypad from the PC keyboard. It sends the
// start byte, then takes keys until F10, Esc or a return to the main menu
// from help; it reads nothing from the bus.
#pragma once

#include "link/bus_message.h"
#include "sim/sim_keys.h"

namespace hx {

void keypad_simulator(BusSession& session, SimSettings& sim, BusMessage& bus);

}  // namespace hx
