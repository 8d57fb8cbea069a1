#include "platform/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/terminal_probe.h"

namespace hx {

namespace {

// Written with write() on every way out, so it is fixed in advance: normal
// attributes, cursor shown, main screen back. Terminals that have no
// alternate screen ignore the last part.
constexpr char RESET_STRING[] = "\033[0m\033[?25h\033[?1049l";

// Read by the signal handlers: set only while no handler can be reading them
// (taken is raised after the modes are stored and dropped before they change).
volatile sig_atomic_t taken = 0;
int taken_fd = -1;
struct termios saved_modes;

volatile sig_atomic_t resize_pending = 0;
int resize_pipe[2] = {-1, -1};

// Room for the crash handlers when the crash is a stack overflow.
alignas(16) char alternate_stack[64 * 1024];

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool size_of(int fd, int& rows, int& cols) {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

// The handlers run with their own disposition already reset to the default
// (SA_RESETHAND); the raised signal is delivered, with its default action and
// its conventional exit status, as soon as the handler returns.
void on_ending_signal(int sig) {
    int saved_errno = errno;
    tty_give_back();
    raise(sig);
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    resize_pending = 1;
    if (resize_pipe[1] >= 0) {
        char wake = 1;
        ssize_t ignored = write(resize_pipe[1], &wake, 1);  // a full pipe is awake anyway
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
    return sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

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
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        if (std::atexit(at_normal_exit) != 0) return false;
        at_exit_registered = true;
    }
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    bool ok = sigaltstack(&stack, nullptr) == 0;
    for (int sig : ENDING_SIGNALS) ok = install(sig, on_ending_signal, SA_RESETHAND) && ok;
    for (int sig : CRASH_SIGNALS)
        ok = install(sig, on_ending_signal, SA_RESETHAND | SA_ONSTACK) && ok;
    return ok;
}

void tty_take(int fd) {
    taken = 0;
    if (tcgetattr(fd, &saved_modes) != 0) return;
    taken_fd = fd;
    taken = 1;
}

void tty_release() {
    taken = 0;
}

bool tty_taken() {
    return taken != 0;
}

void tty_give_back() {
    if (!taken) return;
    taken = 0;
    tcsetattr(taken_fd, TCSANOW, &saved_modes);
    ssize_t ignored = write(STDOUT_FILENO, RESET_STRING, sizeof RESET_STRING - 1);
    (void)ignored;
}

void tty_hang_up() {
    tty_give_back();
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    _exit(128 + SIGHUP);  // only when SIGHUP is blocked
}

bool tty_resize_watch_install() {
    if (resize_pipe[0] < 0 && pipe2(resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        resize_pipe[0] = resize_pipe[1] = -1;
        return false;
    }
    // SA_RESTART keeps reads and writes elsewhere going; poll() still wakes.
    return install(SIGWINCH, on_resize, SA_RESTART);
}

int tty_resize_fd() {
    return resize_pipe[0];
}

bool tty_resize_take() {
    if (resize_pipe[0] >= 0) {
        char drain[64];
        while (read(resize_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (!resize_pending) return false;
    resize_pending = 0;
    return true;
}

void tty_reset() {
    taken = 0;
    taken_fd = -1;
    tty_resize_take();
    resize_pending = 0;
}

}  // namespace hx
