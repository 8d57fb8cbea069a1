#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace hx {

namespace {

constexpr int64_t US_PER_S = 1000000;

timespec to_timespec(int64_t us) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(us / US_PER_S);
    ts.tv_nsec = static_cast<long>((us % US_PER_S) * 1000);
    return ts;
}

// The clock in use: the host's monotonic one, or the one a test or the
// simulated bus installed. Program-wide because it is the platform's
// injection point: the link's waits and the screens' timers reach it without
// being handed it.
struct ClockChoice {
    MonotonicClock host;
    Clock* installed = nullptr;
};
ClockChoice clock_choice;

}  // namespace

int64_t MonotonicClock::now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * US_PER_S + ts.tv_nsec / 1000;
}

void MonotonicClock::sleep_until_us(int64_t deadline_us) {
    if (deadline_us <= now_us()) return;
    // An absolute deadline, so a signal that interrupts the sleep does not
    // stretch it.
    const timespec until = to_timespec(deadline_us);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

Clock& platform_clock() {
    return clock_choice.installed ? *clock_choice.installed : clock_choice.host;
}

void platform_set_clock(Clock* clock) {
    clock_choice.installed = clock;
}

}  // namespace hx
