#include "platform/win32/wait_timer.h"

#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace hx {

namespace {

// timeBeginPeriod(1) once for the run, where an ordinary timer must do.
void fine_period() {
    static const bool set = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)set;
}

}  // namespace

WaitTimer::WaitTimer() {
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
    if (handle_ == nullptr) {
        fine_period();
        handle_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }
}

WaitTimer::~WaitTimer() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool WaitTimer::arm(int64_t us) {
    if (handle_ == nullptr) return false;
    LARGE_INTEGER due;
    due.QuadPart = -(us > 0 ? us : 1) * 10;  // relative, in 100 ns
    return SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

}  // namespace hx
