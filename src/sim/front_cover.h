// The front cover simulator: the radio's display and seven indicators drawn
// from the display messages the radio sends, while the PC keys work the
// radio's keys as in the keypad simulator. Display data that would run past
// the text's 10 places or an indicator group's 15 values is dropped.
#pragma once

#include <cstdint>

#include "link/bus_message.h"
#include "sim/sim_keys.h"

namespace hx {

constexpr int COVER_TEXT_SIZE = 10;
constexpr int COVER_VALUES = 15;
constexpr int COVER_CONTROL_COUNT = 7;

constexpr uint8_t CONTROL_PLAIN = 0, CONTROL_LIT = 1, CONTROL_FLASHING = 2;
constexpr uint8_t CONTROL_NEVER_SHOWN = 0xFF;

struct CoverControl {
    const char* label;
    int16_t row, col;
    uint8_t value;  // the indicator value it reads
    uint8_t mask;
};
extern const CoverControl COVER_CONTROLS[COVER_CONTROL_COUNT];

// What the front cover shows; lives while the screen runs.
struct CoverState {
    char cover_text[COVER_TEXT_SIZE];
    uint8_t cover_on[COVER_VALUES];
    uint8_t cover_flash[COVER_VALUES];
    uint8_t control_state[COVER_CONTROL_COUNT];
    uint8_t control_shown[COVER_CONTROL_COUNT];
    uint8_t attr[3];  // plain, lit, flashing
};

// The three attributes from the base attribute of a cleared cell.
void cover_attributes_make(CoverState& cover, uint8_t base);
// Selector 0x20: blank text, every indicator value 0, every label to redraw.
void cover_clear(CoverState& cover);
// A display message (0x01 selector data... 0x10); true when its selector is
// one the cover knows (the picture is then to be refreshed).
bool cover_message_apply(CoverState& cover, const uint8_t* message, int length);
// Lit when cover_on has a bit of the control's mask, else flashing when
// cover_flash has, else plain.
void cover_states_compute(CoverState& cover);
// Redraw the labels whose state changed, and the five display places.
void cover_refresh(CoverState& cover);

void front_cover_simulator(BusSession& session, SimSettings& sim, BusMessage& bus);

}  // namespace hx
