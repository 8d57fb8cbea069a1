// The console as the start-up and the ways out need it, on Windows. The break
// trap: Ctrl-C and Ctrl-Break are ignored for the whole run (the console
// screen reads Ctrl-C as a key). The ending: closing the console window,
// logging off and shutting down (SetConsoleCtrlHandler) end a run as SIGTERM
// does on Linux: the hook and the run's report, the port and the console
// given back, then the program ends with the status SIGTERM gives (143). The
// handler runs in a thread of its own: while the ending is held it waits for
// the hold to drop (Windows allows about five seconds after a close).
#include "platform/tty.h"

#include <windows.h>

#include <csignal>

#include "platform/win32/console_ending.h"

namespace hx {

namespace {

// The process's one console and what the console control handler must reach
// of it. Program-wide because the handler runs in a thread of its own that
// the system starts, and can reach nothing else: there is one console and one
// handler per process. Everything the handler reads is volatile; the two
// flags both threads may claim (ending_kept, ending_started) are claimed with
// InterlockedExchange.
struct TtyState {
    volatile LONG taken = 0;
    volatile LONG break_trap = 0;

    // The ending's hold, and an ending event kept meanwhile.
    volatile LONG ending_held = 0;
    volatile LONG ending_kept = 0;
    // The ending runs once: started by the first thread to come, done once
    // the program has been ended (only a test's program_end returns).
    volatile LONG ending_started = 0;
    volatile LONG ending_done = 0;

    void (*volatile port_give_back)() = nullptr;
    void (*volatile ending_hook)() = nullptr;
    void (*volatile console_give_back)() = nullptr;
    void (*volatile program_end)(unsigned status) = nullptr;  // nullptr: ExitProcess

    bool handler_installed = false;  // the main thread's alone
};
constinit TtyState tty;

constexpr int ENDING_SIGNAL = SIGTERM;
constexpr UINT ENDED_BY_SIGNAL_STATUS = 128 + SIGTERM;
// How long a held ending waits for the hold to drop: within the time Windows
// gives a program after its console is closed.
constexpr DWORD HOLD_WAIT_MS = 4500;

bool console_size(HANDLE h, int& rows, int& cols) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return false;
    cols = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return cols > 0 && rows > 0;
}

void end_program(UINT status) {
    if (void (*end)(unsigned) = tty.program_end) {
        end(status);
        return;
    }
    ExitProcess(status);
}

// The hook, the run's report, the port and the console back, then the end.
// Once only: the handler's thread and the main thread (dropping a hold) may
// both come here; the second waits for the first to have ended the program.
void end_as_ending() {
    if (InterlockedExchange(&tty.ending_started, 1) != 0) {
        while (!tty.ending_done) Sleep(1);
        return;
    }
    if (void (*hook)() = tty.ending_hook) hook();
    if (void (*report)(const void*, int) = tty_ending_report.report) {
        tty_ending_report.report = nullptr;
        report(tty_ending_report.run, ENDING_SIGNAL);
    }
    if (void (*give_back)() = tty.port_give_back) {
        tty.port_give_back = nullptr;
        give_back();
    }
    tty_give_back();
    end_program(ENDED_BY_SIGNAL_STATUS);
    tty.ending_done = 1;
}

BOOL WINAPI on_console_event(DWORD event) { return console_event(event) ? TRUE : FALSE; }

void handler_install() {
    if (!tty.handler_installed) {
        tty.handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != FALSE;
    }
}

}  // namespace

bool console_event(unsigned long event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return tty.break_trap != 0;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (InterlockedExchange(&tty.ending_kept, 1) != 0) {
            tty_give_back();  // a second ending while one is kept: at once
            end_program(ENDED_BY_SIGNAL_STATUS);
            return true;
        }
        // Held: the main thread ends the program as it drops the hold, unless
        // that takes longer than Windows waits.
        for (DWORD waited = 0; tty.ending_held && waited < HOLD_WAIT_MS; waited += 10) Sleep(10);
        end_as_ending();
        return true;
    default:
        return false;
    }
}

void console_end_install(void (*end)(unsigned status)) { tty.program_end = end; }

void console_give_back_install(void (*give_back)()) { tty.console_give_back = give_back; }

void tty_ending_hook_install(void (*hook)()) { tty.ending_hook = hook; }

bool tty_present() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool tty_size(int& rows, int& cols) {
    if (console_size(GetStdHandle(STD_OUTPUT_HANDLE), rows, cols)) return true;
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    const bool known = console_size(out, rows, cols);
    CloseHandle(out);
    return known;
}

int tty_screen_columns() {
    int rows = 0, cols = 0;
    if (!tty_size(rows, cols)) return 0;
    if (cols >= 80 && rows >= 25) return 80;
    return cols < 80 ? cols : 0;
}

bool tty_break_trap_install() {
    tty.break_trap = 1;
    handler_install();
    return true;
}

bool tty_exit_handlers_install() {
    handler_install();
    return true;
}

void tty_port_give_back_install(void (*give_back)()) { tty.port_give_back = give_back; }

void tty_ending_hold(bool held) {
    tty.ending_held = held ? 1 : 0;
    if (!held && tty.ending_kept) end_as_ending();
}

void tty_take(int fd) {
    (void)fd;
    tty.taken = 1;
}

void tty_release() { tty.taken = 0; }

bool tty_taken() { return tty.taken != 0; }

void tty_give_back() {
    if (!tty.taken) return;
    tty.taken = 0;
    if (void (*give_back)() = tty.console_give_back) give_back();
}

void tty_hang_up() {
    if (void (*give_back)() = tty.port_give_back) {
        tty.port_give_back = nullptr;
        give_back();
    }
    tty_give_back();
    ExitProcess(ENDED_BY_SIGNAL_STATUS);
}

// The console tells of size changes as input events, which the console
// keyboard sees itself: no watch of its own here.
bool tty_resize_watch_install() { return true; }
int tty_resize_fd() { return -1; }
bool tty_resize_take() { return false; }

// The installed program end and console give-back stay, as does the handler.
void tty_reset() {
    tty.taken = 0;
    tty.break_trap = 0;
    tty.ending_started = 0;
    tty.ending_done = 0;
    tty.ending_held = 0;
    tty.ending_kept = 0;
    tty.port_give_back = nullptr;
    tty.ending_hook = nullptr;
    tty_ending_report.report = nullptr;
    tty_ending_report.run = nullptr;
}

}  // namespace hx
