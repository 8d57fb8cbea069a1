#include "platform/posix/terminal_painter.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <optional>

#include "platform/cp437.h"

namespace hx {

namespace {

constexpr int ROWS = VideoPage::ROWS;
constexpr int COLS = VideoPage::COLS;

// What a scroll costs over drawing the rows, in cells: setting the band,
// placing the cursor, the scroll itself and setting the band back.
constexpr int SCROLL_COST = 24;
// Backspaces are used for moving left at most this far.
constexpr int BACKSPACES_MAX = 4;

// Line-drawing characters for a locale that cannot show the glyphs: the
// terminal's own line set (double lines drawn single) by its VT100 letters,
// and plain characters where the terminal has no line set.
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
struct PlainChar {
    char acs;
    char plain;
};
constexpr PlainChar PLAIN_CHARS[] = {
    {'x', '|'}, {'q', '-'}, {'l', '+'}, {'k', '+'}, {'m', '+'}, {'j', '+'}, {'t', '+'},
    {'u', '+'}, {'w', '+'}, {'v', '+'}, {'n', '+'}, {'h', '#'}, {'a', ':'}, {'0', '#'},
    {'~', 'o'}, {'f', '\''}, {'g', '#'}, {'y', '<'}, {'z', '>'}, {'{', '*'}, {'}', 'f'},
    {'-', '^'}, {'.', 'v'}, {'+', '>'}, {',', '<'}, {'`', '+'},
};
// clang-format on

std::string without_padding(const char* text) {
    std::string kept;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        kept.push_back(*p);
    }
    return kept;
}

std::string cap(const char* name) {
    const char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(text);
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

std::optional<std::string> with(const std::string& capability, int a) {
    if (capability.empty()) return std::nullopt;
    const char* text = tiparm(capability.c_str(), a);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> with(const std::string& capability, int a, int b) {
    if (capability.empty()) return std::nullopt;
    const char* text = tiparm(capability.c_str(), a, b);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> repeated(const std::string& one, int times) {
    if (one.empty()) return std::nullopt;
    std::string all;
    for (int i = 0; i < times; ++i) all += one;
    return all;
}

void keep_shorter(std::optional<std::string>& best, const std::optional<std::string>& other) {
    if (other && (!best || other->size() < best->size())) best = other;
}

std::optional<std::string> joined(const std::optional<std::string>& a,
                                  const std::optional<std::string>& b) {
    if (!a || !b) return std::nullopt;
    return *a + *b;
}

bool is_blank(uint8_t ch) {
    return cp437_to_unicode(ch) == U' ';
}

bool plain(const TerminalLook& look) {
    return !look.underline && !look.blink && !look.reverse;
}

// Two blanks look alike when only their foreground (or boldness) differs.
bool blanks_alike(const TerminalLook& a, const TerminalLook& b) {
    return a.bg == b.bg && plain(a) && plain(b);
}

bool locale_can_show(char32_t cp, std::string& bytes) {
    char text[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(text, static_cast<wchar_t>(cp), &state);
    if (length == static_cast<std::size_t>(-1)) return false;
    bytes.assign(text, length);
    return true;
}

}  // namespace

TerminalStrings terminal_strings_load() {
    TerminalStrings s;
    s.cup = cap("cup"), s.hpa = cap("hpa"), s.vpa = cap("vpa");
    s.cuf = cap("cuf"), s.cub = cap("cub"), s.cud = cap("cud"), s.cuu = cap("cuu");
    s.cuf1 = cap("cuf1"), s.cub1 = cap("cub1"), s.cud1 = cap("cud1"), s.cuu1 = cap("cuu1");
    s.cr = cap("cr");
    s.csr = cap("csr"), s.ind = cap("ind"), s.ri = cap("ri");
    s.il = cap("il"), s.dl = cap("dl"), s.il1 = cap("il1"), s.dl1 = cap("dl1");
    s.clear = cap("clear"), s.sgr0 = cap("sgr0"), s.bold = cap("bold"), s.blink = cap("blink");
    s.rev = cap("rev"), s.smul = cap("smul"), s.smacs = cap("smacs"), s.rmacs = cap("rmacs");
    s.acsc = cap("acsc"), s.smam = cap("smam"), s.rmam = cap("rmam");
    s.setaf = cap("setaf"), s.setab = cap("setab"), s.setf = cap("setf"), s.setb = cap("setb");
    s.civis = cap("civis"), s.cnorm = cap("cnorm"), s.cvvis = cap("cvvis"), s.bel = cap("bel");
    s.bce = flag("bce"), s.msgr = flag("msgr"), s.am = flag("am"), s.xenl = flag("xenl");
    return s;
}

void TerminalPainter::start(const TerminalStrings& strings, int fd, int colours, bool can_blink) {
    caps_ = strings;
    // A line feed moves down only while the terminal adds no carriage return.
    if (caps_.cud1 == "\n") caps_.cud1.clear();
    fd_ = fd;
    colours_ = colours;
    can_blink_ = can_blink;
    blank_look_ = terminal_look(0x07, colours_, can_blink_);
    glyphs_choose();
    out_.clear();
    forget(ROWS, COLS);
}

// Each byte's glyph as the locale writes it; what the locale cannot show
// falls back on the terminal's line set or a plain character.
void TerminalPainter::glyphs_choose() {
    std::array<char, 128> line_set{};
    const bool has_line_set = !caps_.smacs.empty() && !caps_.rmacs.empty();
    for (std::size_t i = 0; has_line_set && i + 1 < caps_.acsc.size(); i += 2)
        line_set[caps_.acsc[i] & 0x7F] = caps_.acsc[i + 1];
    for (int ch = 0; ch < 256; ++ch) {
        Glyph& glyph = glyphs_[ch];
        glyph = Glyph{};
        if (locale_can_show(cp437_to_unicode(static_cast<uint8_t>(ch)), glyph.bytes)) continue;
        char fallback = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
        if (ch == 0x00 || ch == 0xFF) fallback = ' ';
        for (const LineChar& line : LINE_CHARS) {
            if (line.cp437 != ch) continue;
            if (line_set[static_cast<uint8_t>(line.acs)] != 0) {
                fallback = line_set[static_cast<uint8_t>(line.acs)];
                glyph.acs = true;
            } else {
                for (const PlainChar& p : PLAIN_CHARS)
                    if (p.acs == line.acs) fallback = p.plain;
            }
        }
        glyph.bytes.assign(1, fallback);
    }
}

void TerminalPainter::forget(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    whole_ = true;
    pen_ = Pen{};
    cursor_known_ = false;
    shape_known_ = false;
}

void TerminalPainter::paint(const Page& page, CursorShape shape, int row, int col) {
    page_ = &page;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            want_[r][c] = terminal_look(page[r][c].attr, colours_, can_blink_);
    const bool on_page = row >= 0 && row < ROWS && col >= 0 && col < COLS;
    if (shape == CursorShape::hidden || !on_page) {
        shape = CursorShape::hidden;
        cursor_cell_row_ = cursor_cell_col_ = -1;
    } else {
        cursor_cell_row_ = row;
        cursor_cell_col_ = col;
    }

    if (whole_) {
        clear_whole();
    } else {
        const Scroll scroll = scroll_find();
        if (scroll.lines != 0) scroll_emit(scroll);
    }
    for (int r = 0; r < ROWS; ++r) draw_row(r);
    cursor_place(shape, row, col);
    page_ = nullptr;
    flush();
}

// Normal attributes in the blank's colours, then the terminal cleared: where
// erasing fills with the colours in force, every cell is a known blank.
void TerminalPainter::clear_whole() {
    pen_normal();
    pen_set(blank_look_);
    const bool known = !caps_.clear.empty() && (caps_.bce || colours_ == 0);
    if (!caps_.clear.empty()) {
        out_ += caps_.clear;
        cursor_known_ = true;
        cursor_row_ = cursor_col_ = 0;
    }
    for (auto& line : shown_) line.fill(Shown{blank_look_, ' ', known});
    whole_ = false;
}

bool TerminalPainter::looks_same(const Shown& shown, int row, int col) const {
    const Cell& cell = (*page_)[row][col];
    const TerminalLook& look = want_[row][col];
    if (!shown.known) return false;
    if (shown.ch == cell.ch && shown.look == look) return true;
    const bool under_cursor = row == cursor_cell_row_ && col == cursor_cell_col_;
    return !under_cursor && is_blank(shown.ch) && is_blank(cell.ch) &&
           blanks_alike(shown.look, look);
}

// The cell can be written without changing the pen.
bool TerminalPainter::fits_pen(int row, int col) const {
    if (!pen_.attrs_known || (colours_ > 0 && !pen_.colours_known)) return false;
    const Glyph& glyph = glyphs_[(*page_)[row][col].ch];
    if (pen_.acs != (glyph.acs ? 1 : 0)) return false;
    return looks_same(Shown{pen_.look, (*page_)[row][col].ch, true}, row, col);
}

// Counting stops once past `limit`.
int TerminalPainter::row_cost(int want_row, int shown_row, int limit) const {
    int cost = 0;
    for (int c = 0; c < COLS && cost <= limit; ++c)
        if (!looks_same(shown_[shown_row][c], want_row, c)) ++cost;
    return cost;
}

// Cells of the row that a freshly opened blank line would still lack.
int TerminalPainter::blank_cost(int want_row) const {
    int cost = 0;
    for (int c = 0; c < COLS; ++c)
        if (!looks_same(Shown{blank_look_, ' ', true}, want_row, c)) ++cost;
    return cost;
}

// The band of rows whose scroll saves the most cells, if one saves anything:
// for each distance, the run of rows that gains most from being moved rather
// than drawn, with the lines the scroll opens counted as blank.
TerminalPainter::Scroll TerminalPainter::scroll_find() const {
    Scroll best;
    const bool can_scroll =
        (!caps_.csr.empty() && !caps_.ind.empty() && !caps_.ri.empty()) ||
        ((!caps_.il.empty() || !caps_.il1.empty()) && (!caps_.dl.empty() || !caps_.dl1.empty()));
    if (!can_scroll) return best;
    std::array<int, ROWS> stay{};
    int changed = 0;
    for (int r = 0; r < ROWS; ++r) {
        stay[r] = row_cost(r, r, COLS);
        if (stay[r] > 0) ++changed;
    }
    if (changed < 2) return best;
    const bool opened_known = caps_.bce || colours_ == 0;

    for (int d = -(ROWS - 1); d < ROWS; ++d) {
        if (d == 0) continue;
        int run = 0, start = 0;
        const int first = std::max(0, -d), last = std::min(ROWS, ROWS - d);
        for (int r = first; r < last; ++r) {
            if (run <= 0) {
                run = 0;
                start = r;
            }
            // A cost beyond what the run has gained ends the run: no need to count further.
            run += stay[r] - row_cost(r, r + d, stay[r] + run);
            if (run <= 0) continue;
            // Destination rows start..r come from start+d..r+d.
            Scroll s;
            s.lines = d;
            s.top = d > 0 ? start : start + d;
            s.bottom = d > 0 ? r + d : r;
            int opened = 0;
            const int open_first = d > 0 ? r + 1 : s.top, open_last = d > 0 ? s.bottom : start - 1;
            for (int o = open_first; o <= open_last; ++o)
                opened += stay[o] - (opened_known ? blank_cost(o) : COLS);
            s.gain = run + opened - SCROLL_COST;
            if (s.gain > best.gain) best = s;
        }
    }
    return best;
}

// One scroll of the band: with a scrolling region where the terminal has
// one, else by deleting and inserting lines. The picture moves with it.
void TerminalPainter::scroll_emit(const Scroll& s) {
    const int n = std::abs(s.lines);
    const bool up = s.lines > 0;
    // Opened lines take the background in force where erasing does so.
    const bool opened_known = caps_.bce || colours_ == 0;
    if (opened_known) {
        const bool pen_plain =
            pen_.attrs_known && (colours_ == 0 || pen_.colours_known) && plain(pen_.look);
        TerminalLook look = pen_plain ? pen_.look : blank_look_;
        look.bg = blank_look_.bg;
        pen_set(look);
    }

    if (!caps_.csr.empty() && !caps_.ind.empty() && !caps_.ri.empty()) {
        out_ += *with(caps_.csr, s.top, s.bottom);
        cursor_known_ = false;
        move_to(up ? s.bottom : s.top, 0);
        // Line by line: the one-step scrolls are the ones every terminal knows
        // (emulators are found that ignore the counted ones).
        out_ += *repeated(up ? caps_.ind : caps_.ri, n);
        out_ += *with(caps_.csr, 0, rows_ - 1);
        cursor_known_ = false;
    } else {
        auto lines = [&](const std::string& many, const std::string& one) {
            std::optional<std::string> text = with(many, n);
            keep_shorter(text, repeated(one, n));
            out_ += *text;
        };
        // Delete at one edge of the band and insert at the other, so that the
        // rows outside it end where they were.
        move_to(up ? s.top : s.bottom - n + 1, 0);
        lines(caps_.dl, caps_.dl1);
        move_to(up ? s.bottom - n + 1 : s.top, 0);
        lines(caps_.il, caps_.il1);
    }

    const Shown opened{pen_.look, ' ', opened_known};
    if (up) {
        for (int r = s.top; r <= s.bottom - n; ++r) shown_[r] = shown_[r + n];
        for (int r = s.bottom - n + 1; r <= s.bottom; ++r) shown_[r].fill(opened);
    } else {
        for (int r = s.bottom; r >= s.top + n; --r) shown_[r] = shown_[r - n];
        for (int r = s.top; r < s.top + n; ++r) shown_[r].fill(opened);
    }
}

// The row's cells that look different, each reached by the cheaper of moving
// the cursor and writing over the cells in between in the pen in force.
void TerminalPainter::draw_row(int row) {
    for (int col = 0; col < COLS; ++col) {
        if (looks_same(shown_[row][col], row, col)) continue;
        if (cursor_known_ && cursor_row_ == row && cursor_col_ < col) {
            std::size_t over = 0;
            bool fits = true;
            for (int c = cursor_col_; c < col && fits; ++c) {
                fits = fits_pen(row, c);
                over += glyphs_[(*page_)[row][c].ch].bytes.size();
            }
            if (fits && over <= motion(row, col).size())
                for (int c = cursor_col_; c < col; ++c) draw_cell(row, c);
        }
        move_to(row, col);
        draw_cell(row, col);
    }
}

void TerminalPainter::draw_cell(int row, int col) {
    const Cell& cell = (*page_)[row][col];
    const Glyph& glyph = glyphs_[cell.ch];
    if (!fits_pen(row, col)) {
        pen_set(want_[row][col]);
        acs_set(glyph.acs);
    }
    // A terminal that scrolls as soon as its bottom-right cell is written
    // gets it with the wrap switched off, or not at all.
    const bool last_cell = row == rows_ - 1 && col == cols_ - 1;
    if (last_cell && caps_.am && !caps_.xenl) {
        if (caps_.rmam.empty() || caps_.smam.empty()) {
            shown_[row][col] = Shown{pen_.look, cell.ch, true};
            return;
        }
        out_ += caps_.rmam + glyph.bytes + caps_.smam;
    } else {
        out_ += glyph.bytes;
    }
    shown_[row][col] = Shown{pen_.look, cell.ch, true};
    ++cursor_col_;
    // At the right margin the cursor waits to wrap: only an absolute move is safe.
    if (cursor_col_ >= cols_) cursor_known_ = false;
}

void TerminalPainter::move_to(int row, int col) {
    if (cursor_known_ && cursor_row_ == row && cursor_col_ == col) return;
    if (!caps_.msgr && !(plain(pen_.look) && !pen_.look.bold)) pen_normal();
    out_ += motion(row, col);
    cursor_known_ = true;
    cursor_row_ = row;
    cursor_col_ = col;
}

// The shortest of the terminal's ways to the cell from where the cursor is.
std::string TerminalPainter::motion(int row, int col) const {
    std::optional<std::string> best = with(caps_.cup, row, col);
    if (!cursor_known_) return best.value_or("");
    std::optional<std::string> vertical;
    if (row == cursor_row_) {
        vertical = "";
    } else {
        const int n = std::abs(row - cursor_row_);
        keep_shorter(vertical, with(caps_.vpa, row));
        keep_shorter(vertical, with(row > cursor_row_ ? caps_.cud : caps_.cuu, n));
        if (n == 1) keep_shorter(vertical, row > cursor_row_ ? caps_.cud1 : caps_.cuu1);
        if (vertical && vertical->empty()) vertical.reset();
    }
    auto horizontal = [&](int from) {
        std::optional<std::string> way;
        if (col == from) return std::optional<std::string>("");
        const int n = std::abs(col - from);
        keep_shorter(way, with(caps_.hpa, col));
        keep_shorter(way, with(col > from ? caps_.cuf : caps_.cub, n));
        if (n == 1 && col > from && !caps_.cuf1.empty()) keep_shorter(way, caps_.cuf1);
        if (col < from && n <= BACKSPACES_MAX) keep_shorter(way, repeated(caps_.cub1, n));
        return way;
    };
    keep_shorter(best, joined(vertical, horizontal(cursor_col_)));
    if (!caps_.cr.empty()) keep_shorter(best, joined(vertical, joined(caps_.cr, horizontal(0))));
    return best.value_or("");
}

void TerminalPainter::pen_normal() {
    out_ += caps_.sgr0;
    pen_.look = TerminalLook{};
    pen_.attrs_known = true;
    pen_.colours_known = false;
    // Most terminals' sgr0 leaves the line set too; trust it only when it says so.
    if (caps_.rmacs.empty())
        pen_.acs = 0;
    else if (caps_.sgr0.find(caps_.rmacs) != std::string::npos)
        pen_.acs = 0;
    else
        pen_.acs = -1;
}

// Attributes are switched on one by one; switching one off takes them all
// off (the terminal has no other way), then the rest back on.
void TerminalPainter::pen_set(const TerminalLook& look) {
    const TerminalLook& now = pen_.look;
    if (!pen_.attrs_known || (now.bold && !look.bold) || (now.blink && !look.blink) ||
        (now.reverse && !look.reverse) || (now.underline && !look.underline))
        pen_normal();
    if (look.bold && !pen_.look.bold) out_ += caps_.bold;
    if (look.blink && !pen_.look.blink) out_ += caps_.blink;
    if (look.reverse && !pen_.look.reverse) out_ += caps_.rev;
    if (look.underline && !pen_.look.underline) out_ += caps_.smul;
    if (colours_ > 0) {
        if (!pen_.colours_known || pen_.look.fg != look.fg) out_ += colour(true, look.fg);
        if (!pen_.colours_known || pen_.look.bg != look.bg) out_ += colour(false, look.bg);
        pen_.colours_known = true;
    }
    pen_.look = look;
}

std::string TerminalPainter::colour(bool foreground, int number) const {
    if (number < 0) return {};
    const std::string& ansi = foreground ? caps_.setaf : caps_.setab;
    if (!ansi.empty()) return with(ansi, number).value_or("");
    // setf and setb take PC colour numbers; the table maps them both ways.
    const int pc = CURSES_COLOUR[number & 7] | (number & 8);
    return with(foreground ? caps_.setf : caps_.setb, pc).value_or("");
}

void TerminalPainter::acs_set(bool on) {
    if (pen_.acs == (on ? 1 : 0)) return;
    if (on)
        out_ += caps_.smacs;
    else
        out_ += caps_.rmacs;
    pen_.acs = on ? 1 : 0;
}

void TerminalPainter::cursor_place(CursorShape shape, int row, int col) {
    if (shape != CursorShape::hidden) move_to(row, col);
    if (shape_known_ && shape == shape_shown_) return;
    if (shape == CursorShape::hidden)
        out_ += caps_.civis;
    else if (shape == CursorShape::tall && !caps_.cvvis.empty())
        out_ += caps_.cvvis;
    else
        out_ += caps_.cnorm;
    shape_shown_ = shape;
    shape_known_ = true;
}

void TerminalPainter::notice(const char* text) {
    pen_normal();
    pen_set(blank_look_);
    out_ += caps_.clear;
    cursor_known_ = false;
    const int length = static_cast<int>(std::strlen(text));
    const int col = cols_ > length ? (cols_ - length) / 2 : 0;
    move_to(rows_ / 2, col);
    out_.append(text, static_cast<std::size_t>(std::min(length, std::max(cols_ - col, 0))));
    cursor_known_ = false;
    cursor_place(CursorShape::hidden, 0, 0);
    flush();
    whole_ = true;  // the page goes back up whole once there is room
}

void TerminalPainter::bell() {
    out_ += caps_.bel;
    flush();
}

void TerminalPainter::give_back() {
    pen_normal();
    out_ += caps_.cnorm;
    shape_known_ = false;
    flush();
}

void TerminalPainter::flush() {
    std::size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, 1000) > 0) continue;
        }
        break;  // the terminal is gone: what it would have shown is lost with it
    }
    written_ += static_cast<long>(done);
    out_.clear();
}

}  // namespace hx
