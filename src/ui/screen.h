// The text-screen layer every screen draws with: the fixed layout (header,
// divider, work area, function-key bar), the styles and their attributes, the
// cursor, the numbered screen areas, and the saves used by prompts and the
// help pop-up. Everything goes through the video page one cell at a time;
// nothing here reads keys.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video_page.h"

namespace hx {

constexpr int16_t STYLE_NORMAL = 1;
constexpr int16_t STYLE_INVERSE = 2;
constexpr int16_t STYLE_BRIGHT = 3;

constexpr uint8_t ATTR_BLANK = 0x07;   // clearing and scrolling always fill with it
constexpr uint8_t ATTR_BRIGHT = 0x0B;

struct Rect {
    int16_t top, left, bottom, right;
};

constexpr int16_t AREA_HEAD1 = 1;
constexpr int16_t AREA_HEAD2 = 2;
constexpr int16_t AREA_HEAD_LOW = 3;
constexpr int16_t AREA_HEAD3 = 4;
constexpr int16_t AREA_SCREEN_TITLE = 5;
constexpr int16_t AREA_RIGHT = 6;
constexpr int16_t AREA_PROMPT = 7;
constexpr int16_t AREA_PROMPT1 = 8;
constexpr int16_t AREA_PROMPT2 = 9;
constexpr int16_t AREA_MESSAGES = 10;
constexpr int16_t AREA_ERROR = 11;
constexpr int16_t AREA_ERROR2 = 12;
constexpr int16_t AREA_STATUS = 13;
constexpr int16_t AREA_STATUS2 = 14;
constexpr int16_t AREA_WORK = 15;
constexpr int16_t AREA_FKEYS = 16;
constexpr int16_t AREA_WORK_MID = 17;
constexpr int16_t AREA_WORK_LOW = 18;
constexpr int16_t AREA_MESSAGES_PLAIN = 19;
constexpr int16_t AREA_COUNT = 19;

struct ScreenArea {
    int16_t number;
    Rect rect;
    int16_t style;     // style of area_show
    bool bell;         // area_show rings the bell
    int16_t text_col;  // column where area_show starts the text
};

// Entry i describes area i + 1.
extern const ScreenArea SCREEN_AREAS[AREA_COUNT];
// The area's record, or nullptr for numbers outside 1-19.
const ScreenArea* screen_area(int16_t area);

// Cells saved by screen_save: cursor row, cursor column, then the cells of
// areas 3, 7, 10, 15 and 16.
struct ScreenSaveBuffer {
    int16_t cursor_row = 0;
    int16_t cursor_col = 0;
    std::vector<Cell> cells;  // 1666 cells once saved
};
constexpr int SCREEN_SAVE_CELLS = 1666;

// Display set-up and shutdown of the interactive program (the program itself
// takes over and gives back the terminal: VideoPage::start and stop).
void screen_init();
void screen_shutdown();
void screen_clear();
int16_t screen_columns();
void colour_scheme_set(int16_t scheme);
void cursor_hide_mode_set(bool alternate);
// Back to the state before any configuration: scheme 0, mode "I", no saved
// prompt, and the styles at the plain white pair until screen_init chooses them.
void screen_state_reset();
// The attribute a style writes with (after screen_init).
uint8_t style_attr(int16_t style);

// Cursor.
void cursor_move(int16_t row, int16_t col);
void cursor_where(int16_t& row, int16_t& col);
void cursor_show();
void cursor_hide();

// Cells and texts (texts are NUL-terminated CP437).
void cell_write(int16_t count, Cell cell);
void cell_read(Cell& cell);
void char_write(uint8_t ch, int16_t style);
void text_write(int16_t row, int16_t col, const char* text, int16_t style);
void text_show(int16_t row, int16_t col, const char* text, int16_t style);
void text_show_normal(int16_t row, int16_t col, const char* text);
void span_inverse(int16_t row, int16_t first_col, int16_t last_col);
void span_normal(int16_t row, int16_t first_col, int16_t last_col);

// Rectangles and areas.
void rect_clear(const Rect& rect);
void rect_scroll_up(const Rect& rect, int16_t lines);
void rect_scroll_down(const Rect& rect, int16_t lines);
void area_clear(int16_t area);
void area_show(const char* text, int16_t area);
void area_scroll_up(int16_t area, int16_t lines);
void area_scroll_down(int16_t area, int16_t lines);

// Saves.
void prompt_area_save();
void prompt_area_restore();
void screen_save(ScreenSaveBuffer& buffer);
void screen_restore(const ScreenSaveBuffer& buffer);

// Frame.
void hline_draw(int16_t row);
void vline_draw(int16_t top, int16_t bottom, int16_t col);
void frame_draw();

}  // namespace hx
