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

using DelayExecution = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);

// Wine's NtDelayExecution; nullptr on Windows itself, where the timer is the
// finer wait. Wine's ntdll alone exports wine_get_version. Looked up once, a
// constant after.
DelayExecution wine_delay() {
    static const DelayExecution delay = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
            return DelayExecution(nullptr);
        }
        return reinterpret_cast<DelayExecution>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
    }();
    return delay;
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

void WaitTimer::sleep(int64_t us) {
    if (us <= 0) return;
    if (const DelayExecution delay = wine_delay()) {
        LARGE_INTEGER interval;
        interval.QuadPart = -us * 10;  // relative, in 100 ns
        delay(FALSE, &interval);
    } else if (arm(us)) {
        WaitForSingleObject(handle_, INFINITE);
    } else {
        Sleep(static_cast<DWORD>((us + 999) / 1000));
    }
}

}  // namespace hx
