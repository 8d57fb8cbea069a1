// The host's own screen, keyboard and serial port, as the program's entry
// point makes them: HostVideo (a VideoPage), HostKeyboard (a Keyboard, made
// with the HostVideo whose size changes it reports) and HostSerial (a
// SerialDevice). The terminal and the termios port on POSIX, the console and
// the COM port on Windows. The one header above the platform folders that
// chooses by the target.
#pragma once

#if defined(_WIN32)
#include "platform/win32/console.h"
#include "platform/win32/serial_win32.h"
namespace hx {
using HostVideo = ConsoleVideo;
using HostKeyboard = ConsoleKeyboard;
using HostSerial = Win32Serial;
}  // namespace hx
#else
#include "platform/posix/serial_posix.h"
#include "platform/posix/terminal.h"
namespace hx {
using HostVideo = TerminalVideo;
using HostKeyboard = TerminalKeyboard;
using HostSerial = PosixSerial;
}  // namespace hx
#endif
