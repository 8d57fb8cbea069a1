// TEMPORARY stand-in for the console screen and keyboard (see console.h):
// the interactive program is refused before anything is drawn.
#include "platform/tty.h"
#include "platform/win32/console.h"

namespace hx {

int ConsoleVideo::columns() const { return tty_screen_columns(); }

int ConsoleKeyboard::get() { return 0; }

int ConsoleKeyboard::poll(uint8_t& ch) {
    ch = 0;
    return 0;
}

std::string console_unusable_reason() {
    return "the console screen is not part of this build yet";
}

}  // namespace hx
