// The program's own state, every layer's, back as at start-up: the one reset
// every test fixture starts and ends with. What a fixture installs itself
// (video, keyboard, clock, serial device) it takes away itself, after this.
#pragma once

namespace hx {

// Takes the trace's signal reach away, then puts back the serial layer, the
// DOS error state and the screen toolkit (its help hook too). The settings
// and the help viewer are each test's own.
void program_state_reset();

}  // namespace hx
