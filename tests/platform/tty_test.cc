/*
 * Checks how the program inspects, takes and gives back its terminal, above all when a signal or
 * an exit ends it. Most tests pass a body to run_in_pty(), which runs it in a forked child on a
 * new pseudo-terminal and returns the wait status, the output and the final terminal modes.
 * Handlers, environment changes and deaths by signal thus stay in the child, and the parent judges
 * only what is left behind. The resize test runs in the test process itself and therefore has to
 * undo its own handler and state.
 */
#include "platform/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/terminal.h"

namespace hx {
namespace {

// Turns attributes off, shows the cursor and leaves the alternate screen. Tests compare the bytes
// exactly, so a change in the order of these sequences fails them.
constexpr char RESET[] = "\033[0m\033[?25h\033[?1049l";

// status is the raw value from waitpid() and has to be decoded with the W macros: an exit with 98
// is stored as 98 * 256 = 25088.
struct ChildRun {
    int status = 0;
    std::string output;
    struct termios modes_after {};
};

// Runs `body` in a child whose controlling terminal, standard input and
// standard output are a new pseudo-terminal of the given size; the child
// ends with what body returns. Collects what it wrote and the terminal's
// modes once it has ended.
ChildRun run_in_pty(int rows, int cols, const std::function<int()>& body) {
    ChildRun run;
    int master = -1, slave = -1;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        // ADD_FAILURE marks the test as failed but does not leave the function, hence the return
        // of an empty run.
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // A zero core limit keeps the crashes that tests provoke on purpose from leaving core
        // files.
        struct rlimit no_core {};
        setrlimit(RLIMIT_CORE, &no_core);
        // Only a session leader without a controlling terminal can acquire one, so setsid() has to
        // come before TIOCSCTTY. Standard error is not redirected, which keeps diagnostics out of
        // the collected output.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(master);
        close(slave);
        // _exit() skips the exit handlers and stdio buffers inherited from the test process. A
        // body that wants exit handlers to run has to call std::exit() itself.
        _exit(body());
    }
    // The parent's copy of the slave must go before the loop below: while it stayed open, read()
    // would block for ever instead of failing once the child has ended.
    close(slave);
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child's side is closed
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    // The wait comes after the output is drained, since a child that filled the terminal's buffer
    // would block in write() and never end.
    waitpid(pid, &run.status, 0);
    // Asked through the master, Linux reports the modes of the slave's side, so they can still be
    // read after the child has gone.
    tcgetattr(master, &run.modes_after);
    close(master);
    return run;
}

// The modes curses would set: no echo, no line editing.
void make_raw() {
    struct termios modes {};
    tcgetattr(STDIN_FILENO, &modes);
    cfmakeraw(&modes);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// ISIG counts too, because cfmakeraw() clears it along with ECHO and ICANON; a partial restore is
// not enough.
bool cooked(const struct termios& modes) {
    return (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON) && (modes.c_lflag & ISIG);
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test comes first because the unsigned subtraction below would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TtyScreenColumns, EightyOnlyForAtLeastEightyByTwentyFive) {
    struct Case {
        int rows, cols, answer;
    };
    // With 25 rows or more the answer is the width capped at 80, so 132 gives 80 and 79 gives 79.
    // With fewer rows it is 0 however wide the window, as 10 by 100 shows. All answers fit in the
    // 8 bits of an exit status.
    const Case cases[] = {{25, 80, 80},  {50, 132, 80}, {25, 79, 79}, {24, 80, 0},
                          {60, 200, 80}, {25, 40, 40},  {10, 100, 0}};
    for (const Case& c : cases) {
        ChildRun run = run_in_pty(c.rows, c.cols, [] { return tty_screen_columns(); });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), c.answer) << c.rows << "x" << c.cols;
        EXPECT_EQ(run.output, "") << "the check draws nothing";
    }
}

// Forks by itself because run_in_pty() would supply the very terminal that has to be absent.
TEST(TtyScreenColumns, NoTerminalIsNoWidth) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal any more
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        int rows = 0, cols = 0;
        _exit(tty_screen_columns() == 0 && !tty_size(rows, cols) && !tty_present() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TtyPresent, NeedsTerminalsAndAKnownTerminalType) {
    struct Case {
        const char* term;
        bool present;
    };
    // A null term means TERM is unset, which is a different case from an empty value.
    const Case cases[] = {{"xterm", true},
                          {"vt100", true},
                          {"", false},
                          {nullptr, false},
                          {"no-such-terminal", false},
                          {"dumb", false}};
    for (const Case& c : cases) {
        ChildRun run = run_in_pty(25, 80, [&] {
            if (c.term)
                setenv("TERM", c.term, 1);
            else
                unsetenv("TERM");
            return tty_present() ? 1 : 0;
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), c.present ? 1 : 0) << (c.term ? c.term : "(unset)");
        EXPECT_EQ(run.output, "");
    }
}

// The screen's width check also fails where curses could not show the page,
// however large the terminal's window is.
TEST(TerminalColumns, NoScreenOnATerminalCursesCannotDrive) {
    struct Case {
        const char* term;
        int answer;
    };
    const Case cases[] = {{"xterm", 80}, {"no-such-terminal", 0}, {nullptr, 0}, {"dumb", 0}};
    for (const Case& c : cases) {
        ChildRun run = run_in_pty(25, 80, [&] {
            if (c.term)
                setenv("TERM", c.term, 1);
            else
                unsetenv("TERM");
            // columns() is called on a freshly constructed object, with no other call made on it
            // before.
            TerminalVideo video;
            return video.columns();
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), c.answer) << (c.term ? c.term : "(unset)");
        EXPECT_EQ(run.output, "") << "the check draws nothing";
    }
}

TEST(TtyExitHandlers, SignalsGiveTheTerminalBackAndEndAsTheSignalWould) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP}) {
        ChildRun run = run_in_pty(25, 80, [sig] {
            // 99 and 98 are exit codes of the test's own: handlers not installed, and signal
            // survived. Either one fails the WIFSIGNALED check, and the printed status tells them
            // apart.
            if (!tty_exit_handlers_install()) return 99;
            // The terminal is taken while still in its cooked modes, and make_raw() then changes
            // them. Finding cooked modes at the end therefore proves a restore.
            tty_take(STDIN_FILENO);
            make_raw();
            ssize_t ignored = write(STDOUT_FILENO, "page", 4);
            (void)ignored;
            raise(sig);
            return 98;
        });
        ASSERT_TRUE(WIFSIGNALED(run.status)) << strsignal(sig) << " status " << run.status;
        // The child has to die of the signal itself, so that its parent sees the true cause; an
        // exit with a code such as 128 + sig would not pass.
        EXPECT_EQ(WTERMSIG(run.status), sig);
        EXPECT_TRUE(ends_with(run.output, RESET)) << strsignal(sig) << ": " << run.output;
        EXPECT_TRUE(cooked(run.modes_after)) << strsignal(sig);
    }
}

// Leaves a visible mark in the output, so its place relative to RESET can be checked. It uses
// plain write(), which is allowed inside a signal handler.
void port_give_back_marked() {
    ssize_t ignored = write(STDOUT_FILENO, "[port]", 6);
    (void)ignored;
}

TEST(TtyExitHandlers, EndingSignalsGiveThePortBackAndWaitForAHold) {
    // Under a hold, the first signal lets the child go on to write " held-on", and dropping the
    // hold then ends it. A second signal does not wait: the child dies of SIGHUP, the later one,
    // and " held-on" is never written.
    const struct {
        const char* name;
        bool held;
        std::vector<int> signals;
        int ends_as;
        std::string before_reset;  // what the child wrote before the terminal was given back
    } cases[] = {
        {"no hold", false, {SIGHUP}, SIGHUP, "page[port]"},
        {"held: kept until the hold is dropped", true, {SIGTERM}, SIGTERM,
         "page held-on[port]"},
        {"held: a second signal ends at once", true, {SIGTERM, SIGHUP}, SIGHUP, "page[port]"},
    };
    for (const auto& c : cases) {
        ChildRun run = run_in_pty(25, 80, [&c] {
            if (!tty_exit_handlers_install()) return 99;
            tty_port_give_back_install(port_give_back_marked);
            tty_take(STDIN_FILENO);
            make_raw();
            ssize_t ignored = write(STDOUT_FILENO, "page", 4);
            if (c.held) tty_ending_hold(true);
            for (int sig : c.signals) raise(sig);
            ignored = write(STDOUT_FILENO, " held-on", 8);
            tty_ending_hold(false);
            (void)ignored;
            return 98;
        });
        ASSERT_TRUE(WIFSIGNALED(run.status)) << c.name << ": status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), c.ends_as) << c.name;
        // An exact comparison: the port is given back once, before the terminal, and nothing
        // follows the reset.
        EXPECT_EQ(run.output, c.before_reset + RESET) << c.name;
        EXPECT_TRUE(cooked(run.modes_after)) << c.name;
    }
}

TEST(TtyExitHandlers, RealCrashGivesTheTerminalBack) {
    ChildRun run = run_in_pty(25, 80, [] {
        tty_exit_handlers_install();
        tty_take(STDIN_FILENO);
        make_raw();
        // Not a null pointer, which the sanitizers would catch before the fault.
        volatile uintptr_t address = 8;
        // The volatile qualifiers keep the compiler from dropping the read or reasoning about the
        // address, so the fault really happens at run time.
        volatile int* nowhere = reinterpret_cast<volatile int*>(address);
        return *nowhere;
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    EXPECT_TRUE(ends_with(run.output, RESET));
    EXPECT_TRUE(cooked(run.modes_after));
}

TEST(TtyExitHandlers, NormalExitWhileTakenGivesBackOnce) {
    ChildRun run = run_in_pty(25, 80, [] {
        tty_exit_handlers_install();
        tty_take(STDIN_FILENO);
        make_raw();
        // Runs the registered exit handlers, which a plain return would bypass by way of _exit().
        std::exit(0);
        return 1;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // Equality rather than ends_with(), so a second reset sequence would fail here.
    EXPECT_EQ(run.output, RESET);
    EXPECT_TRUE(cooked(run.modes_after));
}

TEST(TtyExitHandlers, TerminalNotTakenIsLeftAlone) {
    // Unattended programming never takes the screen: a signal or the end
    // writes nothing to its output.
    ChildRun ended = run_in_pty(25, 80, [] {
        tty_exit_handlers_install();
        raise(SIGTERM);
        return 1;
    });
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGTERM);
    EXPECT_EQ(ended.output, "");

    ChildRun released = run_in_pty(25, 80, [] {
        tty_exit_handlers_install();
        tty_take(STDIN_FILENO);
        tty_release();
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(released.status));
    EXPECT_EQ(released.output, "");
}

TEST(TtyBreakTrap, CtrlCAndQuitAreIgnored) {
    ChildRun run = run_in_pty(25, 80, [] {
        if (!tty_break_trap_install()) return 1;
        raise(SIGINT);
        raise(SIGQUIT);
        // Reached only if both raises returned; by default either signal would have killed the
        // child.
        return 7;
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 7);
}

TEST(TtyResizeWatch, SignalWakesThePipeAndIsTakenOnce) {
    // Starts from known state, since this test shares its process with the others.
    tty_reset();
    ASSERT_TRUE(tty_resize_watch_install());
    ASSERT_GE(tty_resize_fd(), 0);
    EXPECT_FALSE(tty_resize_take());
    raise(SIGWINCH);
    struct pollfd wake = {tty_resize_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 1000), 1);
    EXPECT_TRUE(tty_resize_take());
    EXPECT_FALSE(tty_resize_take());
    // Taking the resize must also empty the pipe, or a poll loop would keep waking for a change
    // already handled.
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "the pipe is drained";
    // With the default action back first, a late SIGWINCH is ignored instead of reaching the
    // handler during the reset.
    signal(SIGWINCH, SIG_DFL);
    tty_reset();
}

}  // namespace
}  // namespace hx
