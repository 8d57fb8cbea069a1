// A small program on the terminal backend for the pseudo-terminal check: it
// draws a box, a coloured cell and a pound sign, then shows the DOS codes of
// the keys it reads on row 10. Keys: q ends normally, c crashes, h hides the
// cursor, b rings the bell, x leaves without stopping the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"

using namespace hx;

namespace {

void text(VideoPage& page, int row, int col, const std::string& s, uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        page.set_cursor(row, col + static_cast<int>(i));
        page.write_cells(1, Cell{attr, static_cast<uint8_t>(s[i])});
    }
}

}  // namespace

int main() {
    if (!tty_present()) {
        std::fputs("no terminal\n", stdout);
        return 2;
    }
    if (!tty_break_trap_install() || !tty_exit_handlers_install()) return 3;
    if (tty_screen_columns() != 80) {
        std::fputs("too small\n", stdout);
        return 4;
    }
    TerminalVideo video;
    TerminalKeyboard keyboard(&video);
    video.start();
    if (!video.active()) return 5;

    text(video, 0, 0, "\xC9" + std::string(20, '\xCD') + "\xBB", 0x07);
    text(video, 1, 0, "\xBA terminal demo      \xBA", 0x07);
    text(video, 2, 0, "\xC8" + std::string(20, '\xCD') + "\xBC", 0x07);
    text(video, 3, 2, "X", 0x1E);
    text(video, 3, 4, "\x9C", 0x70);
    text(video, 3, 6, "B", 0x0B);
    text(video, 24, 79, "Z", 0x07);
    text(video, 9, 0, video.monochrome() ? "MONO" : "COLOUR", 0x07);
    video.set_cursor_type(6, 7);

    std::string keys = "KEYS:";
    for (;;) {
        text(video, 10, 0, keys, 0x07);
        video.set_cursor(5, 10);
        video.present();
        int code = keyboard.get();
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02X", code);
        keys += hex;
        if (keys.size() > 78) keys = "KEYS:";
        if (code == 'q') break;
        if (code == 'c') {
            // Not a null pointer, which the sanitizers would catch before the fault.
            volatile uintptr_t address = 8;
            volatile int* nowhere = reinterpret_cast<volatile int*>(address);
            *nowhere = 1;
        }
        if (code == 'x') std::exit(0);
        if (code == 'h') video.set_cursor_type(0x20, 7);
        if (code == 'b') video.bell();
    }
    video.stop();
    std::fputs("demo ended\n", stdout);
    return 0;
}
