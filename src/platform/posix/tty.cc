#include "platform/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/posix/terminal_probe.h"

namespace hx {

namespace {

// Written with write() on every way out, so it is fixed in advance: normal
// attributes, cursor shown, main screen back. Terminals that have no
// alternate screen ignore the last part.
constexpr char RESET_STRING[] = "\033[0m\033[?25h\033[?1049l";

// The process's one controlling terminal and what the signal handlers must
// reach of it. Program-wide because a signal handler has no other way to what
// it works on: there is one terminal and one set of handlers per process.
struct TtyState {
    // Set only while no handler can be reading them (taken is raised after
    // the modes are stored and dropped before they change).
    volatile sig_atomic_t taken = 0;
    int taken_fd = -1;
    struct termios saved_modes {};

    // The ending signals' hold and the signal kept meanwhile (0: none).
    volatile sig_atomic_t ending_held = 0;
    volatile sig_atomic_t ending_kept = 0;
    void (*port_give_back)() = nullptr;
    void (*volatile ending_hook)() = nullptr;

    volatile sig_atomic_t resize_pending = 0;
    int resize_pipe[2] = {-1, -1};

    bool at_exit_registered = false;
    // Room for the crash handlers when the crash is a stack overflow, made
    // once and kept for the whole run.
    char* alternate_stack = nullptr;
};
constinit TtyState tty;

constexpr std::size_t ALTERNATE_STACK_SIZE = 64 * 1024;
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool size_of(int fd, int& rows, int& cols) {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

// The crash handlers run with their own disposition already reset to the
// default (SA_RESETHAND); the raised signal is delivered, with its default
// action and its conventional exit status, as soon as the handler returns.
void on_crash_signal(int sig) {
    int saved_errno = errno;
    tty_give_back();
    raise(sig);
    errno = saved_errno;
}

// Port and terminal back, then the signal's own end. Async-signal-safe.
[[noreturn]] void end_as(int sig) {
    if (void (*hook)() = tty.ending_hook) hook();
    if (void (*report)(const void*, int) = tty_ending_report.report) {
        tty_ending_report.report = nullptr;
        report(tty_ending_report.run, sig);
    }
    if (void (*give_back)() = tty.port_give_back) {
        tty.port_give_back = nullptr;
        give_back();
    }
    tty_give_back();
    signal(sig, SIG_DFL);
    raise(sig);
    // Inside a handler the signal is blocked until it returns: let it through.
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig);  // only when the signal is ignored or blocked elsewhere
}

void on_ending_signal(int sig) {
    if (tty.ending_held && tty.ending_kept == 0) {
        tty.ending_kept = sig;
        return;
    }
    end_as(sig);
}

void on_resize(int) {
    int saved_errno = errno;
    tty.resize_pending = 1;
    if (tty.resize_pipe[1] >= 0) {
        char wake = 1;
        ssize_t ignored = write(tty.resize_pipe[1], &wake, 1);  // a full pipe is awake anyway
        (void)ignored;
    }
    errno = saved_errno;
}

void at_normal_exit() {
    tty_give_back();
}

bool install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    // One ending signal's handler is never cut short by the other's.
    for (int ending : ENDING_SIGNALS) sigaddset(&action.sa_mask, ending);
    return sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

void tty_ending_hook_install(void (*hook)()) { tty.ending_hook = hook; }

bool tty_present() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    TerminalCaps caps = terminal_probe();
    return caps.known && caps.cursor_addressing;
}

bool tty_size(int& rows, int& cols) {
    if (size_of(STDOUT_FILENO, rows, cols) || size_of(STDIN_FILENO, rows, cols)) return true;
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool known = size_of(fd, rows, cols);
    close(fd);
    return known;
}

int tty_screen_columns() {
    int rows = 0, cols = 0;
    if (!tty_size(rows, cols)) return 0;
    if (cols < 80) return cols;
    return rows >= 25 ? 80 : 0;
}

bool tty_break_trap_install() {
    return install(SIGINT, SIG_IGN, 0) && install(SIGQUIT, SIG_IGN, 0);
}

bool tty_exit_handlers_install() {
    if (!tty.at_exit_registered) {
        if (std::atexit(at_normal_exit) != 0) return false;
        tty.at_exit_registered = true;
    }
    if (tty.alternate_stack == nullptr)
        tty.alternate_stack = static_cast<char*>(std::malloc(ALTERNATE_STACK_SIZE));
    stack_t stack{};
    stack.ss_sp = tty.alternate_stack;
    stack.ss_size = ALTERNATE_STACK_SIZE;
    bool ok = tty.alternate_stack != nullptr && sigaltstack(&stack, nullptr) == 0;
    // The ending handlers stay in place: a kept signal may be followed by a
    // second one, which must still give everything back.
    for (int sig : ENDING_SIGNALS) ok = install(sig, on_ending_signal, SA_RESTART) && ok;
    for (int sig : CRASH_SIGNALS)
        ok = install(sig, on_crash_signal, SA_RESETHAND | SA_ONSTACK) && ok;
    return ok;
}

void tty_port_give_back_install(void (*give_back)()) {
    tty.port_give_back = give_back;
}

void tty_ending_hold(bool held) {
    if (held) {
        tty.ending_held = 1;
        return;
    }
    tty.ending_held = 0;
    if (const int kept = tty.ending_kept) end_as(kept);
}

void tty_take(int fd) {
    tty.taken = 0;
    if (tcgetattr(fd, &tty.saved_modes) != 0) return;
    tty.taken_fd = fd;
    tty.taken = 1;
}

void tty_release() {
    tty.taken = 0;
}

bool tty_taken() {
    return tty.taken != 0;
}

void tty_give_back() {
    if (!tty.taken) return;
    tty.taken = 0;
    tcsetattr(tty.taken_fd, TCSANOW, &tty.saved_modes);
    ssize_t ignored = write(STDOUT_FILENO, RESET_STRING, sizeof RESET_STRING - 1);
    (void)ignored;
}

void tty_hang_up() {
    end_as(SIGHUP);
}

bool tty_resize_watch_install() {
    if (tty.resize_pipe[0] < 0 && pipe2(tty.resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        tty.resize_pipe[0] = tty.resize_pipe[1] = -1;
        return false;
    }
    // SA_RESTART keeps reads and writes elsewhere going; poll() still wakes.
    return install(SIGWINCH, on_resize, SA_RESTART);
}

int tty_resize_fd() {
    return tty.resize_pipe[0];
}

bool tty_resize_take() {
    if (tty.resize_pipe[0] >= 0) {
        char drain[64];
        while (read(tty.resize_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (!tty.resize_pending) return false;
    tty.resize_pending = 0;
    return true;
}

void tty_reset() {
    tty.ending_held = 0;
    tty.ending_kept = 0;
    tty.port_give_back = nullptr;
    tty.ending_hook = nullptr;
    tty_ending_report_install(nullptr, nullptr);
    tty.taken = 0;
    tty.taken_fd = -1;
    tty_resize_take();
    tty.resize_pending = 0;
}

}  // namespace hx
