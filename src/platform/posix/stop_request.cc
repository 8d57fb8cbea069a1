#include "platform/stop_request.h"

#include <csignal>

namespace hx {

namespace {

// The production line's one program-wide state, because a signal's handler
// can reach nothing else: the flag the handler sets (reset by
// stop_request_reset), and the handlers there were before, to give back.
struct StopWatchState {
    volatile std::sig_atomic_t noted = 0;
    bool watching = false;
    bool terminate_noted = false;
    struct sigaction interrupt_before {};
    struct sigaction terminate_before {};
};
StopWatchState stop_state;

void on_stop_signal(int sig) {
    if (stop_state.noted == 0) stop_state.noted = sig;
}

struct sigaction noting() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    // Reads and writes under way go on; the run looks at the flag itself.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return action;
}

// Both signals held while their handlers change.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t both{};
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        sigprocmask(SIG_BLOCK, &both, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

}  // namespace

void stop_request_watch(bool terminate_too) {
    SignalsHeld held;
    const struct sigaction action = noting();
    if (!stop_state.watching) {
        sigaction(SIGINT, &action, &stop_state.interrupt_before);
        sigaction(SIGTERM, nullptr, &stop_state.terminate_before);
        stop_state.watching = true;
    }
    if (terminate_too && !stop_state.terminate_noted) {
        sigaction(SIGTERM, &action, nullptr);
    } else if (!terminate_too && stop_state.terminate_noted) {
        sigaction(SIGTERM, &stop_state.terminate_before, nullptr);
    }
    stop_state.terminate_noted = terminate_too;
}

void stop_request_end() {
    if (!stop_state.watching) return;
    SignalsHeld held;
    sigaction(SIGINT, &stop_state.interrupt_before, nullptr);
    sigaction(SIGTERM, &stop_state.terminate_before, nullptr);
    stop_state.watching = false;
    stop_state.terminate_noted = false;
}

int stop_requested() {
    return stop_state.noted;
}

void stop_request_reset() {
    stop_state.noted = 0;
}

}  // namespace hx
