// A waitable timer that holds sub-millisecond waits: the high-resolution kind
// where the system has it, else an ordinary one with the system's timer
// period set to 1 ms for the program's run. The clock's sleeps and the serial
// port's waits both wait on one, never on the default 15.6 ms tick alone.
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

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace hx
