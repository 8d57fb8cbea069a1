// How the console screen (console_video) gives the console back on every way
// out: its restore is installed here and run by tty_give_back, from the
// console control handler too. It must only make system calls.
#pragma once

namespace hx {

// nullptr: nothing to give back.
void console_give_back_install(void (*give_back)());

}  // namespace hx
