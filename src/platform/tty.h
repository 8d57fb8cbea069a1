// The controlling terminal as the start-up and the ways out of the program
// need it: whether there is one, its size, the signal traps, and giving the
// terminal back on every way out (normal end, SIGTERM, SIGHUP, a crash).
// Nothing here draws on the screen or initialises curses.
#pragma once

namespace hx {

// Standard input and output are terminals and TERM names a terminal type.
bool tty_present();

// Rows and columns of the controlling terminal, measured with TIOCGWINSZ on
// standard output, standard input or /dev/tty; false when there is none.
bool tty_size(int& rows, int& cols);

// The start-up's width check: 80 when the terminal has at least 80 columns and
// 25 rows; otherwise its columns when it is narrower, 0 when it is wide enough
// but too short or when there is no terminal.
int tty_screen_columns();

// The break trap: SIGINT and SIGQUIT ignored for the whole run (in raw mode
// Ctrl-C is a key anyway). False when the trap could not be installed.
bool tty_break_trap_install();

// SIGTERM and SIGHUP give the serial port and the terminal back and end the
// program as the signal would (unless held off, below); SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT restore the terminal's modes, reset it (main
// screen, cursor shown, normal attributes) and re-raise; a normal exit while
// the screen is still taken gives it back too. The handlers only touch the
// terminal while the screen has it. False when they could not be installed.
bool tty_exit_handlers_install();

// How SIGTERM, SIGHUP and a hang-up give the serial port back (its settings
// restored, closed) before the terminal; nullptr: nothing. It runs in a signal
// handler, so it must keep to system calls.
void tty_port_give_back_install(void (*give_back)());

// While held, SIGTERM and SIGHUP are kept rather than acted on: the program
// finishes what must not be cut short (a bus away from its normal rate) and
// ends as the kept signal would as soon as the hold is dropped. A second
// signal while one is kept ends the program at once.
void tty_ending_hold(bool held);

// Called when SIGTERM or SIGHUP ends the program, before the port and the
// terminal are given back, such
// as to write out a buffered trace; it must be async-signal-safe. nullptr:
// none.
void tty_ending_hook_install(void (*hook)());

// The report of a run that must say how it ended, and the run's own object:
// when SIGTERM or SIGHUP ends the program, report(run, signal) is called once, after
// the hook above; it must be async-signal-safe. Kept here with its installer
// (inline), so that a run installs its report without needing the rest of
// the terminal's services; tty_reset() clears it.
struct TtyEndingReport {
    void (*volatile report)(const void* run, int signal) = nullptr;
    const void* volatile run = nullptr;
};
// Program-wide because the ending signals' handler has no other way to it.
inline TtyEndingReport tty_ending_report;

// nullptr: none; a run removes its report before it ends. The report goes
// before the object changes, so that a signal never finds one run's report
// with another run's object.
inline void tty_ending_report_install(void (*report)(const void* run, int signal),
                                      const void* run) {
    tty_ending_report.report = nullptr;
    tty_ending_report.run = run;
    tty_ending_report.report = report;
}

// The screen takes the terminal on `fd` over: its modes are saved for the
// ways out. tty_release() after the screen gave it back in order.
void tty_take(int fd);
void tty_release();
bool tty_taken();
// Give the terminal back at once: restore the saved modes and write the reset
// string. Async-signal-safe; does nothing when the terminal is not taken.
void tty_give_back();
// The terminal is gone (end of input, hang-up): give the port and the
// terminal back and end the program as SIGHUP would.
[[noreturn]] void tty_hang_up();

// Window-size changes: SIGWINCH only sets a flag and wakes a pipe whose read
// end a key wait can poll. tty_resize_take() answers true once per change.
bool tty_resize_watch_install();
int tty_resize_fd();
bool tty_resize_take();

// Back to the state at program start (for tests): nothing taken, no change
// pending, no hold, no signal kept, no port to give back, no run's report.
void tty_reset();

}  // namespace hx
