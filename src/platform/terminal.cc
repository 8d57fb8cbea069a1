#include "platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/terminal_look.h"
#include "platform/terminal_probe.h"

namespace hx {

namespace {

constexpr const char* TOO_SMALL_NOTICE = "Terminal too small: 80x25 needed";

// The one curses screen; only one TerminalVideo can hold the terminal.
SCREEN* curses_screen = nullptr;

// Line-drawing characters for a locale that cannot show the glyphs: the
// terminal's own line set (double lines drawn single), by its VT100 letters.
struct LineChar {
    uint8_t cp437;
    char acs;
};
// clang-format off
constexpr LineChar LINE_CHARS[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
    {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xC0, 'm'}, {0xC8, 'm'},
    {0xD3, 'm'}, {0xD4, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBD, 'j'}, {0xBE, 'j'}, {0xC3, 't'},
    {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'},
    {0xD0, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xB0, 'h'}, {0xB1, 'a'},
    {0xB2, 'a'}, {0xDB, '0'}, {0xFE, '~'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'},
    {0xE3, '{'}, {0x9C, '}'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','}, {0x04, '`'},
};
// clang-format on

chtype fallback_char(uint8_t ch) {
    for (const LineChar& line : LINE_CHARS)
        if (line.cp437 == ch) return NCURSES_ACS(line.acs);
    if (ch >= 0x20 && ch < 0x7F) return ch;
    return ch == 0x00 || ch == 0xFF ? ' ' : '?';
}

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

bool locale_can_show(char32_t cp) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state) != static_cast<std::size_t>(-1);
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
    if (active_) beep();
}

void TerminalVideo::start() {
    if (active_ || curses_screen != nullptr) return;
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    saved_locale_ = locale ? locale : "C";
    choose_locale();
    for (int ch = 0; ch < 256; ++ch) glyph_shown_[ch] = locale_can_show(cp437_to_unicode(ch));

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
    pairs_.fill(0);
    next_pair_ = 1;
    can_blink_ = (termattrs() & A_BLINK) != 0;

    active_ = true;
    too_small_ = false;
    full_redraw_ = true;  // a new screen shows nothing of an earlier run
    rows_ = cols_ = 0;
    tty_resize_take();
    measure();
}

void TerminalVideo::stop() {
    if (!active_) return;
    active_ = false;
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
        full_redraw_ = true;
        clearok(curscr, TRUE);
    }
    too_small_ = rows < ROWS || cols < COLS;
}

void TerminalVideo::render() {
    if (too_small_) {
        draw_notice();
        return;
    }
    draw_changes();
    place_cursor();
    refresh();
}

void TerminalVideo::draw_notice() {
    erase();
    attrset(A_NORMAL);
    int length = static_cast<int>(std::strlen(TOO_SMALL_NOTICE));
    int col = cols_ > length ? (cols_ - length) / 2 : 0;
    mvaddnstr(rows_ / 2, col, TOO_SMALL_NOTICE, cols_ - col);
    curs_set(0);
    refresh();
    full_redraw_ = true;  // the page goes back up whole once there is room
}

void TerminalVideo::draw_changes() {
    if (full_redraw_) erase();
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col) {
            const Cell& cell = cells_[row][col];
            if (!full_redraw_ && cell == shown_[row][col]) continue;
            draw_cell(row, col, cell);
            shown_[row][col] = cell;
        }
    full_redraw_ = false;
}

void TerminalVideo::draw_cell(int row, int col, Cell cell) {
    TerminalLook look = terminal_look(cell.attr, colours_, can_blink_);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    if (look.underline) attrs |= A_UNDERLINE;
    short pair = look.fg >= 0 ? pair_for(look.fg, look.bg) : 0;

    // The *chnstr calls write without moving the cursor, so the bottom-right
    // cell is written like any other.
    if (glyph_shown_[cell.ch]) {
        wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
        cchar_t wide;
        setcchar(&wide, text, attrs, pair, nullptr);
        mvadd_wchnstr(row, col, &wide, 1);
    } else {
        chtype narrow = fallback_char(cell.ch) | attrs | COLOR_PAIR(pair);
        mvaddchnstr(row, col, &narrow, 1);
    }
}

void TerminalVideo::place_cursor() {
    int row = 0, col = 0;
    get_cursor(row, col);
    uint8_t start = 0, end = 0;
    get_cursor_type(start, end);
    bool on_page = row >= 0 && row < ROWS && col >= 0 && col < COLS;
    if (!cursor_visible() || !on_page) {
        curs_set(0);
        return;
    }
    curs_set(tall_cursor(start, end) ? 2 : 1);
    move(row, col);
}

// Colour pairs are made as the page first uses them; when the terminal has
// no pair left the cell keeps the terminal's default colours.
short TerminalVideo::pair_for(int fg, int bg) {
    short& pair = pairs_[fg * 8 + bg];
    if (pair == 0 && next_pair_ < COLOR_PAIRS && init_pair(next_pair_, fg, bg) == OK)
        pair = next_pair_++;
    return pair;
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
