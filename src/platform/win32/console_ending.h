// How the console screen (console_video) gives the console back on every way
// out: its restore is installed here and run by tty_give_back, from the
// console control handler too. It must only make system calls.
#pragma once

namespace hx {

// nullptr: nothing to give back.
void console_give_back_install(void (*give_back)());

// The console control handler's work for one event: true when it is dealt
// with (Ctrl-C and Ctrl-Break under the break trap; a close, log-off or
// shut-down, which end the program as SIGTERM does on Linux), false to leave
// it to the system.
bool console_event(unsigned long event);

// How the program ends after an ending event: ExitProcess(status) unless a
// test installs its own, which returns (tty_reset keeps it: install nullptr).
void console_end_install(void (*end)(unsigned status));

}  // namespace hx
