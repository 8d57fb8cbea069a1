/*
 * Paints a picture of a radio's front panel in text cells and keeps it in step with the display
 * messages received, sending key messages for the PC keys in between. A message changes only the
 * stored text and values; the states are then computed from the values, and the refresh compares
 * them with what each label last showed. That order must be kept, because the refresh draws from
 * the computed states and never looks at the values. The receive loop drives all this and turns to
 * the keyboard only when a receive times out.
 */
#include "sim/front_cover.h"

#include <cstring>

#include "link/stx.h"
#include "ui/help_topics.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"

namespace hx {

// Scan and Dtmf share value 3, and C/sq and Batt share value 5, told apart by their masks, so one
// data byte can change two labels. The value indexes cover_on and cover_flash unchecked and must
// stay below COVER_VALUES.
const CoverControl COVER_CONTROLS[COVER_CONTROL_COUNT] = {
    {"Scan", 8, 25, 3, 0x01},      {"Dtmf", 10, 25, 3, 0x02}, {"User1", 8, 37, 6, 0x04},
    {"User2", 10, 37, 7, 0x08},    {"C/sq", 8, 51, 5, 0x01},  {"Batt", 10, 51, 5, 0x02},
    {"Backlight", 9, 59, 9, 0x02},
};

namespace {

constexpr const char* COVER_TITLE = "Front Cover Simulator";
constexpr int16_t ENTRY_CLEARS[] = {AREA_WORK};
constexpr ScreenVisitDef COVER_VISIT = {HELP_TOPIC_COVER, COVER_TITLE, ENTRY_CLEARS,
                                        SCREEN_EXIT_CLEARS};

// The picture: five cells side by side in CP437 line drawing, rows 7 to 11
// from column 23.
constexpr int16_t PICTURE_ROW = 7;
constexpr int16_t PICTURE_COL = 23;
// Each string is 34 characters, columns 23 to 56, with dividers at columns 30, 35, 43 and 49.
// Labels and text places must fit between them or they overwrite the frame; Backlight stands
// outside it, from column 59.
constexpr const char* PICTURE[] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD1"
    "\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA      \xB3    \xB3       \xB3     \xB3      \xBA",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xB4    \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4     \xC3\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xB6",
    "\xBA      \xB3    \xB3       \xB3     \xB3      \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCF"
    "\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
};

struct HelpLine {
    int16_t row;
    const char* text;
};
constexpr int16_t HELP_LINE_COL = 15;
constexpr HelpLine HELP_LINES[] = {
    {15, "0 - 9, *, # correspond to equivalent keys on Keypad"},
    {16, "             Press '-' for key release"},
    {17, "  F5 - User 1, F6 - User 2, F7 - Scan, F8 - DTMF"},
};

// Where the display places stand: positions 0-1 and 2-4 of cover_text.
struct TextPlace {
    int first, count;
    int16_t row, col;
};
// Only positions 0 to 4 have a place; messages can fill positions 5 to 9 too, but those are not
// drawn.
constexpr TextPlace TEXT_PLACES[] = {{0, 2, 9, 32}, {2, 3, 9, 45}};

// Display messages.
constexpr uint8_t DISPLAY_START = 0x01;
constexpr uint8_t DISPLAY_END = 0x10;
constexpr uint8_t SEL_CLEAR = 0x20;
constexpr uint8_t SEL_TEXT = 0x50, SEL_TEXT_LAST = 0x54;
// The low digit is the first value to set, so values 10 to 14 are reached only by data running on
// from a lower one.
constexpr uint8_t SEL_ON = 0x60, SEL_ON_LAST = 0x69;
constexpr uint8_t SEL_FLASH = 0x70, SEL_FLASH_LAST = 0x79;
constexpr uint8_t VALUE_BASE = 0x30;

void cover_screen_draw(const SimSettings& sim) {
    int16_t row = PICTURE_ROW;
    for (const char* line : PICTURE) text_show_normal(row++, PICTURE_COL, line);
    for (const HelpLine& line : HELP_LINES) text_show_normal(line.row, HELP_LINE_COL, line.text);
    fkey_bar_show(SIM_LABELS);
    auto_release_show(sim);
}

// The attribute a cleared cell of the work area has: its first cell, which
// the screen never writes.
uint8_t cleared_attribute() {
    // The cursor is saved here and put back below, since reading a cell means moving it.
    int16_t row = 0, col = 0;
    cursor_where(row, col);
    const Rect& work = screen_area(AREA_WORK)->rect;
    cursor_move(work.top, work.left);
    Cell cell;
    cell_read(cell);
    cursor_move(row, col);
    return cell.attr;
}

// Values from `first` on, each data byte minus 0x30 kept to 4 bits; what
// would run past the group is dropped.
void values_store(uint8_t* values, int first, const uint8_t* data, int count) {
    // With first 3, data 0x31 0x33 sets value 3 to 1 and value 4 to 3.
    for (int i = 0; i < count && first + i < COVER_VALUES; ++i)
        values[first + i] = static_cast<uint8_t>((data[i] - VALUE_BASE) & 0x0F);
}

}  // namespace

// Lit swaps foreground and background, and flashing sets the top bit: base 0x07 gives lit 0x70 and
// flashing 0x87.
void cover_attributes_make(CoverState& cover, uint8_t base) {
    cover.attr[CONTROL_PLAIN] = base;
    cover.attr[CONTROL_LIT] = static_cast<uint8_t>(((base & 0x0F) << 4) | ((base >> 4) & 0x0F));
    cover.attr[CONTROL_FLASHING] = static_cast<uint8_t>(base | 0x80);
}

void cover_clear(CoverState& cover) {
    std::memset(cover.cover_text, ' ', sizeof cover.cover_text);
    std::memset(cover.cover_on, 0, sizeof cover.cover_on);
    std::memset(cover.cover_flash, 0, sizeof cover.cover_flash);
    // The mark equals no computed state, so the next refresh draws every label, even those that
    // stay plain.
    std::memset(cover.control_shown, CONTROL_NEVER_SHOWN, sizeof cover.control_shown);
}

bool cover_message_apply(CoverState& cover, const uint8_t* message, int length) {
    // In a message of length 2 the end byte is also the selector; it matches no range below, so
    // the message is refused.
    if (length < 2 || message[0] != DISPLAY_START || message[length - 1] != DISPLAY_END)
        return false;
    const uint8_t selector = message[1];
    const uint8_t* data = message + 2;
    // Data stops at the first end byte, which may come before the last one; the check above
    // ensures that there is one.
    int count = 0;
    while (2 + count < length && data[count] != DISPLAY_END) ++count;

    if (selector == SEL_CLEAR) {
        cover_clear(cover);
    } else if (selector >= SEL_TEXT && selector <= SEL_TEXT_LAST) {
        // For 01 52 41 42 10, first is 2 and count is 2, so positions 2 and 3 become 'A' and 'B'.
        const int first = selector - SEL_TEXT;
        for (int i = 0; i < count && first + i < COVER_TEXT_SIZE; ++i)
            cover.cover_text[first + i] = static_cast<char>(data[i]);
    } else if (selector >= SEL_ON && selector <= SEL_ON_LAST) {
        values_store(cover.cover_on, selector - SEL_ON, data, count);
    } else if (selector >= SEL_FLASH && selector <= SEL_FLASH_LAST) {
        values_store(cover.cover_flash, selector - SEL_FLASH, data, count);
    } else {
        return false;
    }
    return true;
}

void cover_states_compute(CoverState& cover) {
    for (int i = 0; i < COVER_CONTROL_COUNT; ++i) {
        // With cover_on[3] at 0x01 and cover_flash[3] at 0x03, Scan is lit and Dtmf flashes.
        const CoverControl& c = COVER_CONTROLS[i];
        uint8_t state = CONTROL_PLAIN;
        if (cover.cover_on[c.value] & c.mask)
            state = CONTROL_LIT;
        else if (cover.cover_flash[c.value] & c.mask)
            state = CONTROL_FLASHING;
        cover.control_state[i] = state;
    }
}

void cover_refresh(CoverState& cover) {
    for (int i = 0; i < COVER_CONTROL_COUNT; ++i) {
        const uint8_t state = cover.control_state[i];
        if (state == cover.control_shown[i]) continue;
        const CoverControl& c = COVER_CONTROLS[i];
        for (int k = 0; c.label[k] != '\0'; ++k) {
            cursor_move(c.row, static_cast<int16_t>(c.col + k));
            cell_write(1, Cell{cover.attr[state], static_cast<uint8_t>(c.label[k])});
        }
        cover.control_shown[i] = state;
    }
    // No copy of the shown text is kept, so these places are rewritten at every refresh.
    for (const TextPlace& place : TEXT_PLACES) {
        for (int k = 0; k < place.count; ++k) {
            cursor_move(place.row, static_cast<int16_t>(place.col + k));
            char_write(static_cast<uint8_t>(cover.cover_text[place.first + k]), STYLE_NORMAL);
        }
    }
}

void front_cover_simulator(BusSession& session, SimSettings& sim, BusMessage& bus) {
    const ScreenVisit visit(COVER_VISIT);
    cover_screen_draw(sim);
    stx_send_ff(session);
    CoverState cover{};
    cover_attributes_make(cover, cleared_attribute());
    // The zeroed state alone would not do: control_shown would read as CONTROL_PLAIN, and plain
    // labels would never be drawn.
    cover_clear(cover);
    cover_states_compute(cover);
    cover_refresh(cover);

    int end = 0;
    while (end == 0) {
        bool changed = false;
        LinkStatus status = LINK_OK;
        stx_receive(session, status, bus.bus_message, bus.bus_message_length, 0, 1);
        // A timeout is the idle case, not an error; while messages keep arriving, keys wait.
        if (status == LINK_TIMEOUT) {
            uint8_t key = 0;
            if (key_poll(key)) end = sim_key_handle(session, key, sim, bus);
        } else if (status == LINK_OK) {
            // Applied before another key is handled, because sim_key_send builds its message in
            // this same buffer.
            changed = cover_message_apply(cover, bus.bus_message, bus.bus_message_length);
        } else {
            // A failed receive does not end the simulator; the loop tries again.
            comms_failed_show(status, AREA_ERROR2);
        }
        if (changed) {
            cover_states_compute(cover);
            cover_refresh(cover);
        }
    }
}

}  // namespace hx
