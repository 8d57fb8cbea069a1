// A waitable timer that holds sub-millisecond waits: the high-resolution kind
// where the system has it, else an ordinary one with the system's timer
// period set to 1 ms for the program's run. The clock's sleeps and the serial
// port's waits both wait on one, never on the default 15.6 ms tick alone.
// Under Wine a waitable timer keeps the Wine server's whole milliseconds
// (a 0.499 ms wait takes 1.2 ms), while NtDelayExecution keeps the host's
// own fine sleeps: sleep() uses that there.
#pragma once

#include <windows.h>

#include <cstdint>

namespace hx {

class WaitTimer {
  public:
    WaitTimer();
    ~WaitTimer();
    WaitTimer(const WaitTimer&) = delete;
    WaitTimer& operator=(const WaitTimer&) = delete;

    // Set to fire `us` microseconds from now; false when it cannot be (the
    // caller then waits in whole milliseconds).
    bool arm(int64_t us);
    HANDLE handle() const { return handle_; }

    // Sleep `us` microseconds (at least).
    void sleep(int64_t us);

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace hx
