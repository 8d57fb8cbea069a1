// The host's monotonic clock on POSIX: CLOCK_MONOTONIC, and absolute sleeps
// with clock_nanosleep.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace hx {

namespace {

constexpr int64_t US_PER_S = 1000000;

timespec to_timespec(int64_t us) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(us / US_PER_S);
    ts.tv_nsec = static_cast<long>((us % US_PER_S) * 1000);
    return ts;
}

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

}  // namespace hx
