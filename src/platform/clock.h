// The monotonic clock every wait of the program is measured on. Waits are
// deadlines: the program sleeps until the clock reaches them, never spins.
// Tests install a simulated clock whose time moves only when the program
// waits.
#pragma once

#include <cstdint>

namespace hx {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since an arbitrary start, never going back.
    virtual int64_t now_us() = 0;
    // Sleep until now_us() >= deadline_us (returns at once when it already is).
    virtual void sleep_until_us(int64_t deadline_us) = 0;
};

// The real monotonic clock of the host.
class MonotonicClock : public Clock {
public:
    int64_t now_us() override;
    void sleep_until_us(int64_t deadline_us) override;
};

Clock& platform_clock();
void platform_set_clock(Clock* clock);  // nullptr: the host's monotonic clock

}  // namespace hx
