// A small program on the terminal backend for the pseudo-terminal check: it
// draws a box, a coloured cell and a pound sign, then shows the DOS codes of
// the keys it reads on row 10. Keys: q ends normally, c crashes, h hides the
// cursor, b rings the bell, x leaves without stopping the screen. Below,
// rows 12-23 are a band of numbered lines: u scrolls it up one line and
// numbers the new bottom line, d scrolls it down the same way, o changes the
// one cell at row 3, column 40; these three keys are not shown on row 10.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/terminal.h"

using namespace hx;

namespace {

void text(VideoPage& page, int row, int col, const std::string& s, uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        page.set_cursor(row, col + static_cast<int>(i));
        page.write_cells(1, Cell{attr, static_cast<uint8_t>(s[i])});
    }
}

// A line of the band: its number and eight words of five letters, each cell
// different from the cell above and below in letter and colour, so that
// drawing the line again would send every word whole.
std::string band_word(int number, int word) {
    std::string letters;
    for (int k = 0; k < 5; ++k)
        letters.push_back(static_cast<char>('a' + ((number * 5 + word * 3 + k) % 26 + 26) % 26));
    return letters;
}

void band_line(VideoPage& page, int row, int number) {
    char label[16];
    std::snprintf(label, sizeof label, "LINE %02d", number);
    text(page, row, 0, label, 0x07);
    for (int word = 0; word < 8; ++word)
        text(page, row, 10 + word * 8, band_word(number, word), (number + word) & 1 ? 0x02 : 0x1E);
}

constexpr int BAND_TOP = 12, BAND_BOTTOM = 23;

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
    int first_line = 1;
    for (int row = BAND_TOP; row <= BAND_BOTTOM; ++row) band_line(video, row, row - BAND_TOP + 1);
    char changed = 'A';

    std::string keys = "KEYS:";
    for (;;) {
        text(video, 10, 0, keys, 0x07);
        video.set_cursor(5, 10);
        video.present();
        int code = keyboard.get();
        if (code == 'u' || code == 'd') {
            const int last_line = first_line + BAND_BOTTOM - BAND_TOP;
            if (code == 'u') {
                video.scroll_up(BAND_TOP, 0, BAND_BOTTOM, 79, 1, 0x07);
                band_line(video, BAND_BOTTOM, last_line + 1);
                ++first_line;
            } else {
                video.scroll_down(BAND_TOP, 0, BAND_BOTTOM, 79, 1, 0x07);
                band_line(video, BAND_TOP, --first_line);
            }
            continue;
        }
        if (code == 'o') {
            changed = changed == 'Z' ? 'A' : static_cast<char>(changed + 1);
            text(video, 3, 40, std::string(1, changed), 0x4E);
            continue;
        }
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
