#include "platform/clock.h"

namespace hx {

namespace {

// The clock in use: the host's monotonic one (posix/ or win32/), or the one
// a test or the simulated bus installed. Program-wide because it is the
// platform's injection point: the link's waits and the screens' timers reach
// it without being handed it.
struct ClockChoice {
    MonotonicClock host;
    Clock* installed = nullptr;
};
ClockChoice clock_choice;

}  // namespace

Clock& platform_clock() {
    return clock_choice.installed ? *clock_choice.installed : clock_choice.host;
}

void platform_set_clock(Clock* clock) {
    clock_choice.installed = clock;
}

}  // namespace hx
