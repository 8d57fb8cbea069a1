#include "platform/win32/console.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/console_keys.h"
#include "platform/console_look.h"
#include "platform/tty.h"
#include "platform/win32/console_ending.h"

namespace hx {

static_assert(CONSOLE_UNDERSCORE == COMMON_LVB_UNDERSCORE);
static_assert(CONSOLE_BACKGROUND_INTENSITY == BACKGROUND_INTENSITY);
static_assert(CONSOLE_SHIFT == SHIFT_PRESSED && CONSOLE_LEFT_CTRL == LEFT_CTRL_PRESSED &&
              CONSOLE_RIGHT_CTRL == RIGHT_CTRL_PRESSED && CONSOLE_LEFT_ALT == LEFT_ALT_PRESSED &&
              CONSOLE_RIGHT_ALT == RIGHT_ALT_PRESSED);

namespace {

constexpr SHORT PAGE_COLS = VideoPage::COLS;
constexpr SHORT PAGE_ROWS = VideoPage::ROWS;

// Input modes the page cannot have: the console would edit lines, echo, turn
// Ctrl-C into a break event, or send mouse and terminal sequences instead of
// key records. Quick-edit and the rest stay as the user has them.
constexpr DWORD COOKED_INPUT = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                               ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

// What the console had before the screen took it, for every way out.
// Program-wide because the ways out reach nothing else: the console control
// handler's thread, the crash filter and the end of the program give it back.
struct Taken {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE shown = INVALID_HANDLE_VALUE;  // the screen buffer it showed
    HANDLE page = INVALID_HANDLE_VALUE;   // the page's own buffer
    DWORD input_mode = 0;
    volatile LONG held = 0;
    bool ways_out_installed = false;  // once for the run
};
Taken taken;

HANDLE standard(DWORD which) {
    return GetStdHandle(which);
}

// Both standard handles are the console's: with either redirected there is
// no screen to draw on or no keys to read.
bool console_present(CONSOLE_SCREEN_BUFFER_INFO& info) {
    DWORD mode = 0;
    return GetConsoleMode(standard(STD_INPUT_HANDLE), &mode) &&
           GetConsoleScreenBufferInfo(standard(STD_OUTPUT_HANDLE), &info);
}

LONG WINAPI give_back_on_crash(EXCEPTION_POINTERS*) {
    console_give_back();
    return EXCEPTION_CONTINUE_SEARCH;
}

void ways_out_install() {
    if (taken.ways_out_installed) return;
    taken.ways_out_installed = true;
    std::atexit(console_give_back);
    SetUnhandledExceptionFilter(give_back_on_crash);
}

// The buffer made exactly 80x25 with its window over all of it: the window
// first shrunk to fit the new size, then the size, then the window grown.
// Where the window cannot grow so far (the width check has refused such a
// console already) the console shows the page with scroll bars.
void buffer_size_page(HANDLE buffer) {
    const SMALL_RECT page{0, 0, PAGE_COLS - 1, PAGE_ROWS - 1};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(buffer, &info)) {
        SMALL_RECT smaller = info.srWindow;
        smaller.Right = std::min<SHORT>(smaller.Right, smaller.Left + PAGE_COLS - 1);
        smaller.Bottom = std::min<SHORT>(smaller.Bottom, smaller.Top + PAGE_ROWS - 1);
        SetConsoleWindowInfo(buffer, TRUE, &smaller);
    }
    SetConsoleScreenBufferSize(buffer, COORD{PAGE_COLS, PAGE_ROWS});
    SetConsoleWindowInfo(buffer, TRUE, &page);
}

}  // namespace

std::string console_unusable_reason() {
    return {};
}

// The page's cursor is shown first: a console that draws in a terminal (Wine's)
// keeps the terminal's cursor as the page left it.
void console_give_back() {
    if (InterlockedExchange(&taken.held, 0) == 0) return;
    CONSOLE_CURSOR_INFO shown{25, TRUE};
    SetConsoleCursorInfo(taken.page, &shown);
    SetConsoleActiveScreenBuffer(taken.shown);
    SetConsoleMode(taken.input, taken.input_mode);
}

// ---------------------------------------------------------------------------

ConsoleVideo::ConsoleVideo() = default;

ConsoleVideo::~ConsoleVideo() {
    stop();
}

// A window smaller than the page can still be made larger, up to what the
// screen and the font allow.
int ConsoleVideo::columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_present(info)) return 0;
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const COORD largest = GetLargestConsoleWindowSize(standard(STD_OUTPUT_HANDLE));
    cols = std::max<int>(cols, largest.X);
    rows = std::max<int>(rows, largest.Y);
    if (cols < COLS) return cols;
    return rows >= ROWS ? COLS : 0;
}

void ConsoleVideo::bell() {
    if (!active_) return;
    DWORD written = 0;
    WriteConsoleW(page_buffer_, L"\a", 1, &written, nullptr);
}

void ConsoleVideo::start() {
    if (active_ || taken.held != 0) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_present(info)) return;
    HANDLE input = standard(STD_INPUT_HANDLE);
    DWORD input_mode = 0;
    GetConsoleMode(input, &input_mode);

    HANDLE buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) return;
    // No wrap at the last column and no scrolling when the last cell is
    // written; the bell is still sounded rather than drawn.
    SetConsoleMode(buffer, ENABLE_PROCESSED_OUTPUT);
    buffer_size_page(buffer);

    taken.input = input;
    taken.shown = standard(STD_OUTPUT_HANDLE);
    taken.input_mode = input_mode;
    taken.page = buffer;
    ways_out_install();
    if (!SetConsoleActiveScreenBuffer(buffer)) {
        CloseHandle(buffer);
        return;
    }
    InterlockedExchange(&taken.held, 1);
    console_give_back_install(console_give_back);
    tty_take(0);
    SetConsoleMode(input, input_mode & ~COOKED_INPUT);

    page_buffer_ = buffer;
    active_ = true;
    shown_known_ = false;
    cursor_known_ = false;
}

// The page as the program left it is drawn once more (blank, as the screen's
// shutdown leaves it) before the console goes back to what it showed.
void ConsoleVideo::stop() {
    if (!active_) return;
    present();
    active_ = false;
    console_give_back();
    tty_release();
    CloseHandle(page_buffer_);
    page_buffer_ = nullptr;
}

void ConsoleVideo::present() {
    if (!active_) return;
    draw_changed();
    cursor_place();
}

// The band of rows from the first to the last that changed, in one write.
void ConsoleVideo::draw_changed() {
    int first = 0, last = ROWS - 1;
    if (shown_known_) {
        while (first < ROWS && shown_[first] == cells_[first]) ++first;
        if (first == ROWS) return;
        while (last > first && shown_[last] == cells_[last]) --last;
    }
    std::array<CHAR_INFO, ROWS * COLS> out{};
    const int rows = last - first + 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < COLS; ++c) {
            const Cell& cell = cells_[first + r][c];
            CHAR_INFO& info = out[r * COLS + c];
            info.Char.UnicodeChar = static_cast<WCHAR>(console_char(cell.ch));
            info.Attributes = console_attribute(cell.attr);
        }
    }
    SMALL_RECT region{0, static_cast<SHORT>(first), PAGE_COLS - 1, static_cast<SHORT>(last)};
    if (!WriteConsoleOutputW(page_buffer_, out.data(), COORD{PAGE_COLS, static_cast<SHORT>(rows)},
                             COORD{0, 0}, &region)) {
        shown_known_ = false;
        return;
    }
    for (int r = first; r <= last; ++r) shown_[r] = cells_[r];
    shown_known_ = true;
}

void ConsoleVideo::cursor_place() {
    int row = 0, col = 0;
    get_cursor(row, col);
    const bool on_page = row >= 0 && row < ROWS && col >= 0 && col < COLS;
    const bool visible = on_page && cursor_visible();
    uint8_t start = 0, end = 0;
    get_cursor_type(start, end);
    const int size = console_cursor_size(start, end);
    if (!cursor_known_ || visible != cursor_shown_visible_ || size != cursor_shown_size_) {
        CONSOLE_CURSOR_INFO cursor{static_cast<DWORD>(size), visible ? TRUE : FALSE};
        SetConsoleCursorInfo(page_buffer_, &cursor);
        cursor_shown_visible_ = visible;
        cursor_shown_size_ = size;
    }
    if (visible && (!cursor_known_ || row != cursor_shown_row_ || col != cursor_shown_col_)) {
        SetConsoleCursorPosition(page_buffer_,
                                 COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
        cursor_shown_row_ = row;
        cursor_shown_col_ = col;
    }
    cursor_known_ = true;
}

// ---------------------------------------------------------------------------

ConsoleKeyboard::ConsoleKeyboard(ConsoleVideo*) : input_(standard(STD_INPUT_HANDLE)) {}

int ConsoleKeyboard::get() {
    read_waiting();
    while (bytes_.empty()) {
        // A console that is gone leaves nothing to wait for: the run ends
        // as when the window is closed.
        if (WaitForSingleObject(input_, INFINITE) != WAIT_OBJECT_0) tty_hang_up();
        read_waiting();
    }
    const uint8_t byte = bytes_.front();
    bytes_.pop_front();
    return byte;
}

int ConsoleKeyboard::poll(uint8_t& ch) {
    read_waiting();
    if (bytes_.empty()) return 0;
    ch = bytes_.front();
    bytes_.pop_front();
    return 1;
}

void ConsoleKeyboard::discard_waiting() {
    FlushConsoleInputBuffer(input_);
    bytes_.clear();
}

bool ConsoleKeyboard::waiting() {
    read_waiting();
    return !bytes_.empty();
}

void ConsoleKeyboard::read_waiting() {
    DWORD count = 0;
    while (GetNumberOfConsoleInputEvents(input_, &count) && count > 0) {
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(input_, records, std::min<DWORD>(count, 64), &got) || got == 0)
            return;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;  // focus, menu, mouse, size
            const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
            ConsoleKey key;
            key.down = record.bKeyDown != FALSE;
            key.repeat = record.wRepeatCount;
            key.virtual_key = record.wVirtualKeyCode;
            key.ch = static_cast<char16_t>(record.uChar.UnicodeChar);
            key.modifiers = record.dwControlKeyState;
            for (char byte : console_key_bytes(key)) bytes_.push_back(static_cast<uint8_t>(byte));
        }
    }
}

}  // namespace hx
