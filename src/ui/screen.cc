#include "ui/screen.h"

#include <array>

#include "platform/platform.h"
#include "ui/ui_state.h"

namespace hx {

// The numbered areas. The right half starts its text one column clear of the
// divider at column 40; the error lines are inverse, and only the two that
// report an error ring the bell.
const ScreenArea SCREEN_AREAS[AREA_COUNT] = {
    // number               top left bottom right  style          bell   text_col
    {AREA_HEAD1,          {0, 0, 0, 39},    STYLE_NORMAL,  false, 0},
    {AREA_HEAD2,          {1, 0, 1, 39},    STYLE_NORMAL,  false, 0},
    {AREA_HEAD_LOW,       {2, 0, 3, 39},    STYLE_NORMAL,  false, 0},
    {AREA_HEAD3,          {2, 0, 2, 39},    STYLE_NORMAL,  false, 0},
    {AREA_SCREEN_TITLE,   {3, 0, 3, 39},    STYLE_NORMAL,  false, 0},
    {AREA_RIGHT,          {0, 41, 3, 79},   STYLE_NORMAL,  false, 42},
    {AREA_PROMPT,         {0, 41, 1, 79},   STYLE_NORMAL,  false, 42},
    {AREA_PROMPT1,        {0, 41, 0, 79},   STYLE_NORMAL,  false, 42},
    {AREA_PROMPT2,        {1, 41, 1, 79},   STYLE_NORMAL,  false, 42},
    {AREA_MESSAGES,       {2, 41, 3, 79},   STYLE_INVERSE, true,  42},
    {AREA_ERROR,          {2, 41, 2, 79},   STYLE_INVERSE, true,  42},
    {AREA_ERROR2,         {3, 41, 3, 79},   STYLE_INVERSE, false, 42},
    {AREA_STATUS,         {2, 41, 2, 79},   STYLE_NORMAL,  false, 42},
    {AREA_STATUS2,        {3, 41, 3, 79},   STYLE_NORMAL,  false, 42},
    {AREA_WORK,           {5, 0, 20, 79},   STYLE_NORMAL,  false, 0},
    {AREA_FKEYS,          {23, 0, 24, 74},  STYLE_NORMAL,  false, 0},
    {AREA_WORK_MID,       {8, 0, 19, 79},   STYLE_NORMAL,  false, 0},
    {AREA_WORK_LOW,       {6, 0, 19, 79},   STYLE_NORMAL,  false, 0},
    {AREA_MESSAGES_PLAIN, {2, 41, 3, 79},   STYLE_NORMAL,  false, 42},
};

namespace {

// Attributes of STYLE_NORMAL and STYLE_INVERSE by colour scheme on a colour
// display; a monochrome display always gets the white pair.
struct StylePair {
    uint8_t normal, inverse;
};
constexpr StylePair MONO_STYLES = {0x07, 0x70};
constexpr StylePair SCHEME_STYLES[] = {
    {0x02, 0x20},  // 0: green, also for any unknown scheme number
    {0x03, 0x30},  // 1: "LBLUE"
    {0x07, 0x70},  // 2: "WHITE"
};

constexpr uint8_t HIDE_START_I = 0x20;  // bit 5: cursor off
constexpr uint8_t HIDE_START_A = 0x1F;  // start below any end line
// Sent with either hide value: 0 lies above every start line, so the cursor
// stays off even on adapters that ignore bit 5.
constexpr uint8_t HIDE_END = 0x00;

struct CursorShape {
    uint8_t start, end;
};
constexpr CursorShape ON_SHAPE_COLOUR = {5, 7};
constexpr CursorShape ON_SHAPE_MONO = {10, 12};

// The areas screen_save takes, in buffer order.
constexpr int16_t SAVED_AREAS[] = {AREA_HEAD_LOW, AREA_PROMPT, AREA_MESSAGES, AREA_WORK,
                                   AREA_FKEYS};

constexpr uint8_t HLINE = 0xC4;
constexpr uint8_t VLINE = 0xB3;
constexpr uint8_t HLINE_BRANCH_UP = 0xC1;
constexpr const char* KEY_NUMBER_LINE =
    "   F1      F2      F3      F4      F5      F6      F7      F8      F9      F10";

constexpr int PROMPT_CELLS = 78;

// Everything the toolkit keeps between calls, in one place: the look and the
// cursor of the one video page the platform gives. Program-wide because every
// screen draws through the toolkit without being handed it, as it draws on
// the one page.
struct ScreenState {
    int16_t colour_scheme = 0;
    uint8_t hide_start = HIDE_START_I;
    CursorShape saved_shape = {6, 7};
    CursorShape on_shape = ON_SHAPE_COLOUR;
    // Until screen_init chooses them the styles write the plain white pair,
    // so anything drawn too early is still readable.
    StylePair styles = MONO_STYLES;
    struct {
        bool used = false;
        int16_t row = 0, col = 0;
        std::array<Cell, PROMPT_CELLS> cells{};
    } prompt_slot;
};

ScreenState state;

VideoPage& video() { return platform_video(); }

StylePair styles_for(bool mono, int16_t scheme) {
    if (mono) return MONO_STYLES;
    if (scheme == 1 || scheme == 2) return SCHEME_STYLES[scheme];
    return SCHEME_STYLES[0];
}

void cursor_after_output() {
    if (cursor_wanted && !help_active) cursor_show();
}

void blank_rect(const Rect& r) { video().scroll_up(r.top, r.left, r.bottom, r.right, 0, ATTR_BLANK); }

}  // namespace

const ScreenArea* screen_area(int16_t area) {
    if (area < 1 || area > AREA_COUNT) return nullptr;
    return &SCREEN_AREAS[area - 1];
}

// ---- set-up ----

void screen_init() {
    uint8_t start = 0, end = 0;
    video().get_cursor_type(start, end);
    state.saved_shape = {start, end};
    bool mono = video().monochrome();
    state.styles = styles_for(mono, state.colour_scheme);
    state.on_shape = mono ? ON_SHAPE_MONO : ON_SHAPE_COLOUR;
    cursor_wanted = false;
    cursor_hide();
}

void screen_shutdown() {
    state.on_shape = state.saved_shape;
    cursor_show();
    screen_clear();
}

void screen_clear() {
    blank_rect(Rect{0, 0, VideoPage::ROWS - 1, VideoPage::COLS - 1});
    cursor_move(0, 0);
}

int16_t screen_columns() { return static_cast<int16_t>(video().columns()); }

void colour_scheme_set(int16_t scheme) { state.colour_scheme = scheme; }

void cursor_hide_mode_set(bool alternate) {
    state.hide_start = alternate ? HIDE_START_A : HIDE_START_I;
}

void screen_state_reset() { state = ScreenState{}; }

uint8_t style_attr(int16_t style) {
    switch (style) {
        case STYLE_INVERSE: return state.styles.inverse;
        case STYLE_BRIGHT: return ATTR_BRIGHT;
        default: return state.styles.normal;  // STYLE_NORMAL, and a style that does not exist
    }
}

// ---- cursor ----

void cursor_move(int16_t row, int16_t col) { video().set_cursor(row, col); }

void cursor_where(int16_t& row, int16_t& col) {
    int r = 0, c = 0;
    video().get_cursor(r, c);
    row = static_cast<int16_t>(r);
    col = static_cast<int16_t>(c);
}

void cursor_show() { video().set_cursor_type(state.on_shape.start, state.on_shape.end); }

void cursor_hide() { video().set_cursor_type(state.hide_start, HIDE_END); }

// ---- cells and texts ----

void cell_write(int16_t count, Cell cell) { video().write_cells(count, cell); }

void cell_read(Cell& cell) { cell = video().read_cell(); }

void char_write(uint8_t ch, int16_t style) { cell_write(1, Cell{style_attr(style), ch}); }

void text_write(int16_t row, int16_t col, const char* text, int16_t style) {
    if (text != nullptr) {
        for (int i = 0; text[i] != '\0'; ++i) {
            int c = col + i;
            if (c >= VideoPage::COLS) break;  // nothing of the text is visible past the row
            cursor_move(row, static_cast<int16_t>(c));
            char_write(static_cast<uint8_t>(text[i]), style);
        }
    }
    cursor_move(row, col);
}

void text_show(int16_t row, int16_t col, const char* text, int16_t style) {
    cursor_hide();
    text_write(row, col, text, style);
    cursor_after_output();
}

void text_show_normal(int16_t row, int16_t col, const char* text) {
    text_show(row, col, text, STYLE_NORMAL);
}

namespace {
void span_restyle(int16_t row, int16_t first_col, int16_t last_col, int16_t style) {
    uint8_t attr = style_attr(style);
    for (int c = first_col; c <= last_col; ++c) {
        cursor_move(row, static_cast<int16_t>(c));
        Cell cell;
        cell_read(cell);
        cell.attr = attr;
        cell_write(1, cell);
    }
}
}  // namespace

void span_inverse(int16_t row, int16_t first_col, int16_t last_col) {
    span_restyle(row, first_col, last_col, STYLE_INVERSE);
}

void span_normal(int16_t row, int16_t first_col, int16_t last_col) {
    span_restyle(row, first_col, last_col, STYLE_NORMAL);
}

// ---- rectangles and areas ----

void rect_clear(const Rect& rect) { blank_rect(rect); }

// A negative count is no scroll at all (the page would take it as "blank the
// whole rectangle").
void rect_scroll_up(const Rect& rect, int16_t lines) {
    if (lines < 0) return;
    video().scroll_up(rect.top, rect.left, rect.bottom, rect.right, lines, ATTR_BLANK);
}

void rect_scroll_down(const Rect& rect, int16_t lines) {
    if (lines < 0) return;
    video().scroll_down(rect.top, rect.left, rect.bottom, rect.right, lines, ATTR_BLANK);
}

void area_clear(int16_t area) {
    const ScreenArea* a = screen_area(area);
    if (a == nullptr) return;
    int16_t row = 0, col = 0;
    cursor_where(row, col);
    rect_clear(a->rect);
    cursor_move(row, col);
}

void area_show(const char* text, int16_t area) {
    const ScreenArea* a = screen_area(area);
    if (a == nullptr) return;
    cursor_hide();
    int16_t row = 0, col = 0;
    cursor_where(row, col);
    area_clear(area);
    text_write(a->rect.top, a->text_col, text, a->style);
    if (a->bell) video().bell();
    cursor_move(row, col);
    cursor_after_output();
}

void area_scroll_up(int16_t area, int16_t lines) {
    if (const ScreenArea* a = screen_area(area)) rect_scroll_up(a->rect, lines);
}

void area_scroll_down(int16_t area, int16_t lines) {
    if (const ScreenArea* a = screen_area(area)) rect_scroll_down(a->rect, lines);
}

// ---- saves ----

namespace {
// Visit every cell of the given areas in buffer order: each area row by row,
// left to right.
template <typename Visit>
void for_each_cell(const int16_t* areas, int count, Visit visit) {
    for (int i = 0; i < count; ++i) {
        const Rect& r = SCREEN_AREAS[areas[i] - 1].rect;
        for (int16_t row = r.top; row <= r.bottom; ++row)
            for (int16_t col = r.left; col <= r.right; ++col) visit(row, col);
    }
}

constexpr int16_t PROMPT_AREA_ONLY[] = {AREA_PROMPT};
}  // namespace

void prompt_area_save() {
    auto& slot = state.prompt_slot;
    int16_t row = 0, col = 0;
    cursor_where(row, col);
    int i = 0;
    for_each_cell(PROMPT_AREA_ONLY, 1, [&](int16_t r, int16_t c) {
        cursor_move(r, c);
        cell_read(slot.cells[i++]);
    });
    slot.row = row;
    slot.col = col;
    slot.used = true;
    cursor_move(row, col);
}

void prompt_area_restore() {
    const auto& slot = state.prompt_slot;
    if (!slot.used) return;  // nothing was saved: leave the prompt lines alone
    int i = 0;
    for_each_cell(PROMPT_AREA_ONLY, 1, [&](int16_t r, int16_t c) {
        cursor_move(r, c);
        cell_write(1, slot.cells[i++]);
    });
    cursor_move(slot.row, slot.col);
}

void screen_save(ScreenSaveBuffer& buffer) {
    cursor_where(buffer.cursor_row, buffer.cursor_col);
    cursor_move(0, 0);
    Cell corner;
    cell_read(corner);
    const Cell blank{corner.attr, ' '};
    buffer.cells.clear();
    buffer.cells.reserve(SCREEN_SAVE_CELLS);
    for_each_cell(SAVED_AREAS, 5, [&](int16_t r, int16_t c) {
        cursor_move(r, c);
        Cell cell;
        cell_read(cell);
        buffer.cells.push_back(cell);
        cell_write(1, blank);
    });
    cursor_move(buffer.cursor_row, buffer.cursor_col);
}

void screen_restore(const ScreenSaveBuffer& buffer) {
    std::size_t i = 0;
    for_each_cell(SAVED_AREAS, 5, [&](int16_t r, int16_t c) {
        if (i >= buffer.cells.size()) return;  // a short buffer gives back what it holds
        cursor_move(r, c);
        cell_write(1, buffer.cells[i++]);
    });
    cursor_move(buffer.cursor_row, buffer.cursor_col);
}

// ---- frame ----

void hline_draw(int16_t row) {
    for (int16_t c = 0; c < VideoPage::COLS; ++c) {
        cursor_move(row, c);
        char_write(HLINE, STYLE_NORMAL);
    }
}

void vline_draw(int16_t top, int16_t bottom, int16_t col) {
    for (int r = top; r <= bottom; ++r) {
        cursor_move(static_cast<int16_t>(r), col);
        char_write(VLINE, STYLE_NORMAL);
    }
}

void frame_draw() {
    hline_draw(4);
    hline_draw(21);
    vline_draw(0, 3, 40);
    cursor_move(4, 40);
    char_write(HLINE_BRANCH_UP, STYLE_NORMAL);
    text_write(22, 0, KEY_NUMBER_LINE, STYLE_NORMAL);
    text_write(23, 75, "EXIT", STYLE_NORMAL);
}

}  // namespace hx
