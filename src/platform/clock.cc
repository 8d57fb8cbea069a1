#include "platform/clock.h"

namespace hx {

namespace {

// The platform's injection point: the host's clock unless a test installs
// its own (the host's clock itself is in posix/ or win32/).
MonotonicClock host_clock;
Clock* installed_clock = nullptr;

}  // namespace

Clock& platform_clock() {
    return installed_clock ? *installed_clock : host_clock;
}

void platform_set_clock(Clock* clock) {
    installed_clock = clock;
}

}  // namespace hx
