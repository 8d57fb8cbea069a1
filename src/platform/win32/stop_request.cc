// The stop request on Windows: the console's control events in place of the
// signals. Ctrl-C and Ctrl-Break are noted as SIGINT; closing the console,
// logging off and shutting down as SIGTERM while the run only waits, and
// otherwise left to the program's own ending handler (installed before, so
// called after this one). A close is only noted: Windows ends the process
// once the handler returns, so the handler waits a while for the run to end
// on its own, its summary written.
#include "platform/stop_request.h"

#include <windows.h>

#include <csignal>

namespace hx {

namespace {

// How long a close, log-off or shut-down noted while waiting gives the run
// to end by itself, within the time Windows waits for a handler.
constexpr DWORD CLOSE_WAIT_MS = 4000;

// The production line's one program-wide state, because a console control
// handler can reach nothing else: the event noted (as its signal), whether
// the handler is in place, and whether it takes the ending events too.
struct StopWatchState {
    volatile LONG noted = 0;
    bool watching = false;
    volatile LONG terminate_noted = 0;
};
StopWatchState stop_state;

void note(int sig) {
    InterlockedCompareExchange(&stop_state.noted, sig, 0);
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        note(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (stop_state.terminate_noted == 0) return FALSE;
        note(SIGTERM);
        Sleep(CLOSE_WAIT_MS);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void stop_request_watch(bool terminate_too) {
    InterlockedExchange(&stop_state.terminate_noted, terminate_too ? 1 : 0);
    if (!stop_state.watching) {
        stop_state.watching = SetConsoleCtrlHandler(on_console_event, TRUE) != FALSE;
    }
}

void stop_request_end() {
    if (!stop_state.watching) return;
    SetConsoleCtrlHandler(on_console_event, FALSE);
    stop_state.watching = false;
    InterlockedExchange(&stop_state.terminate_noted, 0);
}

int stop_requested() {
    return static_cast<int>(stop_state.noted);
}

void stop_request_reset() {
    InterlockedExchange(&stop_state.noted, 0);
}

}  // namespace hx
