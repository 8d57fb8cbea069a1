// The program's own state, every layer's, back as at start-up: the one reset
// every test fixture starts and ends with. What a fixture installs itself
// (video, keyboard, clock, serial device) it takes away itself, after this.
#pragma once

namespace hx {

// Closes the port and the trace, then puts back the configuration and its
// hooks, the settings, the link, the serial layer, the DOS error state, the
// screen toolkit (its help hook too) and the help viewer.
void program_state_reset();

}  // namespace hx
