// The host's monotonic clock on Windows: QueryPerformanceCounter, and sleeps
// on a waitable timer that holds sub-millisecond waits (wait_timer.h).
#include <windows.h>

#include "platform/clock.h"
#include "platform/win32/wait_timer.h"

namespace hx {

namespace {

int64_t counter_frequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

}  // namespace

int64_t MonotonicClock::now_us() {
    // Fixed when the system starts: asked once, a constant after.
    static const int64_t frequency = counter_frequency();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const int64_t whole = c.QuadPart / frequency;
    const int64_t part = c.QuadPart % frequency;
    return whole * 1000000 + part * 1000000 / frequency;
}

void MonotonicClock::sleep_until_us(int64_t deadline_us) {
    // One timer for each thread that sleeps, made at its first sleep.
    thread_local WaitTimer timer;
    for (;;) {
        const int64_t left_us = deadline_us - now_us();
        if (left_us <= 0) return;
        timer.sleep(left_us);
    }
}

}  // namespace hx
