#include "platform/posix/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/posix/terminal_probe.h"

namespace hx {

namespace {

constexpr const char* TOO_SMALL_NOTICE = "Terminal too small: 80x25 needed";

// The one curses screen. Program-wide because curses keeps one terminal per
// process: only one TerminalVideo may hold it, whichever object asks.
SCREEN* curses_screen = nullptr;

// Terminals of today speak UTF-8; a C or POSIX locale usually only means that
// nobody set one, so the glyphs go out as UTF-8 then. A locale that names
// another character set is kept, and what it cannot show falls back.
void choose_locale() {
    std::setlocale(LC_CTYPE, "");
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    bool unset = name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
    if (unset && std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Cursor shapes of four scan lines or more are shown as the terminal's tall cursor.
bool tall_cursor(uint8_t start, uint8_t end) {
    return (end & 0x1F) - (start & 0x1F) >= 3;
}

}  // namespace

TerminalVideo::TerminalVideo() = default;

TerminalVideo::~TerminalVideo() {
    stop();
}

// A terminal that curses cannot drive (no terminal on standard input and
// output, an unknown or unset TERM) has no text screen at all: the
// interactive program would wait for keys on a screen nobody sees.
int TerminalVideo::columns() const {
    if (!active_ && !tty_present()) return 0;
    return tty_screen_columns();
}

bool TerminalVideo::monochrome() const {
    if (active_) return colours_ == 0;
    if (probed_colours_ < 0) probed_colours_ = terminal_probe().colours;
    return probed_colours_ < 8;
}

void TerminalVideo::bell() {
    if (active_) painter_.bell();
}

void TerminalVideo::start() {
    if (active_ || curses_screen != nullptr) return;
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    saved_locale_ = locale ? locale : "C";
    choose_locale();

    // Our SIGWINCH handler goes in first, so curses leaves window changes to us.
    tty_resize_watch_install();
    tty_take(STDIN_FILENO);
    curses_screen = newterm(nullptr, stdout, stdin);
    if (curses_screen == nullptr) {
        tty_release();
        std::setlocale(LC_CTYPE, saved_locale_.c_str());
        return;
    }
    set_term(curses_screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // the key decoder reads the terminal's own sequences

    colours_ = 0;
    if (has_colors() && start_color() == OK && COLORS >= 8) colours_ = COLORS >= 16 ? 16 : 8;
    can_blink_ = (termattrs() & A_BLINK) != 0;
    // Curses' one refresh puts out what the set-up left in its buffer; from
    // here on the painter alone writes to the terminal.
    refresh();
    painter_.start(terminal_strings_load(), STDOUT_FILENO, colours_, can_blink_);

    active_ = true;
    too_small_ = false;
    rows_ = cols_ = 0;
    tty_resize_take();
    measure();
}

void TerminalVideo::stop() {
    if (!active_) return;
    active_ = false;
    painter_.give_back();
    curs_set(1);
    endwin();
    delscreen(curses_screen);
    curses_screen = nullptr;
    tty_release();
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
}

void TerminalVideo::present() {
    if (!active_) return;
    if (tty_resize_take()) measure();
    render();
}

void TerminalVideo::handle_resize() {
    if (!active_) return;
    measure();
    render();
}

// Take the terminal's size; any change of size or of the too-small state
// repaints the whole terminal, since the terminal has rearranged what it shows.
void TerminalVideo::measure() {
    int rows = 0, cols = 0;
    if (!tty_size(rows, cols)) return;
    if (rows != rows_ || cols != cols_) {
        resizeterm(rows, cols);
        rows_ = rows;
        cols_ = cols;
        painter_.forget(rows, cols);
    }
    too_small_ = rows < ROWS || cols < COLS;
}

void TerminalVideo::render() {
    if (too_small_) {
        painter_.notice(TOO_SMALL_NOTICE);
        return;
    }
    int row = 0, col = 0;
    get_cursor(row, col);
    painter_.paint(cells_, cursor_shape(), row, col);
}

CursorShape TerminalVideo::cursor_shape() const {
    if (!cursor_visible()) return CursorShape::hidden;
    uint8_t start = 0, end = 0;
    get_cursor_type(start, end);
    return tall_cursor(start, end) ? CursorShape::tall : CursorShape::normal;
}

// ---------------------------------------------------------------------------

TerminalKeyboard::TerminalKeyboard(TerminalVideo* video, int fd, int escape_delay_ms)
    : video_(video), fd_(fd), escape_delay_ms_(escape_delay_ms) {}

int TerminalKeyboard::get() {
    while (!decoder_.has_output()) wait_input(decoder_.pending() ? escape_delay_ms_ : -1);
    return decoder_.take();
}

// Keys typed while the page cannot be seen answered questions nobody could
// read: they are dropped whole, never acted on.
void TerminalKeyboard::drop_unseen_keys() {
    if (video_ != nullptr && video_->page_hidden()) decoder_.reset();
}

int TerminalKeyboard::poll(uint8_t& ch) {
    if (!decoder_.has_output()) wait_input(0);
    // A sequence has begun: its remaining bytes are on their way.
    if (!decoder_.has_output() && decoder_.pending()) wait_input(escape_delay_ms_);
    if (!decoder_.has_output()) return 0;
    ch = decoder_.take();
    return 1;
}

void TerminalKeyboard::discard_waiting() {
    struct pollfd fd = {fd_, POLLIN, 0};
    uint8_t bytes[256];
    while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
        // The end of input is left for the next wait to see.
        if (read(fd_, bytes, sizeof bytes) <= 0) break;
    }
    decoder_.reset();
}

bool TerminalKeyboard::waiting() {
    if (!decoder_.has_output() && !decoder_.pending()) wait_input(0);
    return decoder_.has_output() || decoder_.pending();
}

void TerminalKeyboard::wait_input(int timeout_ms) {
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {tty_resize_fd(), POLLIN, 0}};
    nfds_t count = (video_ != nullptr && fds[1].fd >= 0) ? 2 : 1;
    int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0) return;  // interrupted by a signal: the caller waits again
    if (count == 2 && (fds[1].revents & POLLIN) && tty_resize_take()) video_->handle_resize();
    drop_unseen_keys();
    if (ready == 0) {
        if (timeout_ms > 0 && decoder_.pending()) decoder_.expire();
        return;
    }
    if (fds[0].revents & POLLIN) {
        uint8_t bytes[256];
        ssize_t got = read(fd_, bytes, sizeof bytes);
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i) decoder_.feed(bytes[i]);
            drop_unseen_keys();
            return;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        tty_hang_up();  // end of input or a read error: the terminal is gone
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) tty_hang_up();
}

}  // namespace hx
