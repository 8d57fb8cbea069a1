// What the terminal shows, and the fewest bytes that bring it to the video
// page. The painter keeps its own picture of the terminal (every cell's glyph
// and look, the pen, the cursor) and writes with the terminal's own terminfo
// strings: only the cells that look different, one scroll of a band of rows
// when the page's rows moved, colour codes only where the colour changes, the
// pen kept from one paint to the next. A blank cell is drawn in the colours in
// force when it would look the same (same background, no underline, blink or
// inverse), except under the cursor. Curses only sets the terminal up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/posix/terminal_look.h"
#include "platform/video_page.h"

namespace hx {

// The terminal's capabilities as its terminfo entry gives them (padding
// removed); an empty string is a capability the terminal lacks.
struct TerminalStrings {
    std::string cup, hpa, vpa, cuf, cub, cud, cuu, cuf1, cub1, cud1, cuu1, cr;
    std::string csr, ind, ri, il, dl, il1, dl1;
    std::string clear, sgr0, bold, blink, rev, smul, smacs, rmacs, acsc, smam, rmam;
    std::string setaf, setab, setf, setb;
    std::string civis, cnorm, cvvis, bel;
    bool bce = false;   // erasing fills with the background in force
    bool msgr = false;  // the cursor may move with attributes on
    bool am = false;    // writing the last column wraps
    bool xenl = false;  // ... only at the next character
};

// The strings of the terminal curses has set up (the current terminfo entry).
TerminalStrings terminal_strings_load();

enum class CursorShape { hidden, normal, tall };

class TerminalPainter {
  public:
    using Page = std::array<std::array<Cell, VideoPage::COLS>, VideoPage::ROWS>;

    // A new terminal of rows x cols (at least the page) written on `fd`;
    // `colours` and `can_blink` as terminal_look() takes them. The glyphs are
    // chosen for the locale in force. Nothing is assumed of what it shows.
    void start(const TerminalStrings& strings, int fd, int colours, bool can_blink);
    // The terminal changed size or shows something else: the next paint
    // clears it and draws the page whole.
    void forget(int rows, int cols);

    // Bring the terminal to `page`, the cursor to (row, col) in `shape`
    // (hidden when off the page), and write it out.
    void paint(const Page& page, CursorShape shape, int row, int col);
    // The notice that stands where the page cannot: centred on a blank screen.
    void notice(const char* text);
    void bell();
    // Normal attributes and a visible cursor, for handing the terminal back.
    void give_back();

    // Bytes written so far (for measurements).
    long bytes_written() const { return written_; }

  private:
    struct Shown {
        TerminalLook look;
        uint8_t ch = ' ';
        bool known = false;
    };
    struct Pen {
        TerminalLook look;
        bool attrs_known = false;
        bool colours_known = false;
        int acs = -1;  // the alternate character set: 0 off, 1 on, -1 unknown
    };
    struct Glyph {
        std::string bytes;
        bool acs = false;
    };
    struct Scroll {
        int gain = 0, top = 0, bottom = 0, lines = 0;  // lines > 0 up, < 0 down
    };

    void glyphs_choose();
    void clear_whole();
    bool looks_same(const Shown& shown, int row, int col) const;
    bool fits_pen(int row, int col) const;
    int row_cost(int want_row, int shown_row, int limit) const;
    int blank_cost(int want_row) const;
    Scroll scroll_find() const;
    void scroll_emit(const Scroll& scroll);
    void draw_row(int row);
    void draw_cell(int row, int col);
    void move_to(int row, int col);
    std::string motion(int row, int col) const;
    void pen_set(const TerminalLook& look);
    void pen_normal();
    void acs_set(bool on);
    std::string colour(bool foreground, int number) const;
    void cursor_place(CursorShape shape, int row, int col);
    void flush();

    TerminalStrings caps_;
    int fd_ = 1;
    int colours_ = 0;
    bool can_blink_ = true;
    int rows_ = VideoPage::ROWS, cols_ = VideoPage::COLS;
    bool whole_ = true;  // the next paint clears and draws everything
    std::array<Glyph, 256> glyphs_;
    TerminalLook blank_look_;  // attribute 0x07, the page's blank
    std::array<std::array<TerminalLook, VideoPage::COLS>, VideoPage::ROWS> want_{};
    const Page* page_ = nullptr;
    int cursor_cell_row_ = -1, cursor_cell_col_ = -1;  // the visible cursor's cell
    std::array<std::array<Shown, VideoPage::COLS>, VideoPage::ROWS> shown_{};
    Pen pen_;
    bool cursor_known_ = false;
    int cursor_row_ = 0, cursor_col_ = 0;
    CursorShape shape_shown_ = CursorShape::normal;
    bool shape_known_ = false;
    std::string out_;
    long written_ = 0;
};

}  // namespace hx
