#include "platform/stop_request.h"

#include <csignal>

namespace hx {

namespace {

// A signal's handler can reach nothing but a flag of this kind: the one
// program-wide value of the production line, reset by stop_request_reset.
volatile std::sig_atomic_t noted = 0;

bool watching = false;
bool terminate_noted = false;
struct sigaction interrupt_before {};
struct sigaction terminate_before {};

void on_stop_signal(int sig) {
    if (noted == 0) noted = sig;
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
    if (!watching) {
        sigaction(SIGINT, &action, &interrupt_before);
        sigaction(SIGTERM, nullptr, &terminate_before);
        watching = true;
    }
    if (terminate_too && !terminate_noted) {
        sigaction(SIGTERM, &action, nullptr);
    } else if (!terminate_too && terminate_noted) {
        sigaction(SIGTERM, &terminate_before, nullptr);
    }
    terminate_noted = terminate_too;
}

void stop_request_end() {
    if (!watching) return;
    SignalsHeld held;
    sigaction(SIGINT, &interrupt_before, nullptr);
    sigaction(SIGTERM, &terminate_before, nullptr);
    watching = false;
    terminate_noted = false;
}

int stop_requested() {
    return noted;
}

void stop_request_reset() {
    noted = 0;
}

}  // namespace hx
