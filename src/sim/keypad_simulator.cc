/*
 * Shows the key help, then passes PC keys one at a time to the shared key handler, which sends the
 * radio's key messages and reports when to end.
 */
#include "sim/keypad_simulator.h"

#include "link/stx.h"
#include "ui/help_topics.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"

namespace hx {

namespace {

constexpr const char* KEYPAD_TITLE = "Keypad Simulator";
constexpr int16_t ENTRY_CLEARS[] = {AREA_WORK, AREA_MESSAGES_PLAIN};
constexpr ScreenVisitDef KEYPAD_VISIT = {HELP_TOPIC_KEYPAD, KEYPAD_TITLE, ENTRY_CLEARS,
                                         SCREEN_EXIT_CLEARS};
constexpr int16_t KEYPAD_TEXT_ROW = 8;
// The texts fill rows 8 to 18; the empty ones hold their rows, so removing one moves the rest up.
constexpr int16_t KEYPAD_TEXT_COL = 6;
// The work area's texts, one a row from row 8 on.
constexpr const char* KEYPAD_TEXTS[] = {
    "    Orin Keypad Simulator",
    "    ---------------------",
    "",
    "",
    "0 - 9, *, # correspond to equivalent keys on Keypad",
    "Press '-' for key release",
    "F5  - User 1",
    "F6  - User 2",
    "F7  - Scan",
    "F8  - DTMF",
    "F10 - Exit",
};

void keypad_screen_draw(const SimSettings& sim) {
    int16_t row = KEYPAD_TEXT_ROW;
    for (const char* text : KEYPAD_TEXTS) text_show_normal(row++, KEYPAD_TEXT_COL, text);
    fkey_bar_show(SIM_LABELS);
    auto_release_show(sim);
}

}  // namespace

void keypad_simulator(BusSession& session, SimSettings& sim, BusMessage& bus) {
    const ScreenVisit visit(KEYPAD_VISIT);
    keypad_screen_draw(sim);
    stx_send_ff(session);
    // The handler does all the work, so the body is empty. A 0 from key_get makes it call key_get
    // again for the scan code, so nothing may read keys in between.
    while (sim_key_handle(session, static_cast<uint8_t>(key_get()), sim, bus) == 0) {
    }
}

}  // namespace hx
