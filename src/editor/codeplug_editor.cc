#include "editor/codeplug_editor.h"

#include "ui/help_topics.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"

namespace hx {

const FkeyLabels CODEPLUG_EDITOR_LABELS = {
    {"HELP", "", "CANCEL", "CLEAR", "", "", "", "", ""},
    {"", "", "ENTRY", "ENTRY", "", "", "", "", ""},
};

namespace {

// The editor starts from the header alone; on the way out its grid and the
// radio pass line go.
constexpr int16_t ENTRY_CLEARS[] = {AREA_PROMPT, AREA_MESSAGES_PLAIN, AREA_WORK, AREA_FKEYS,
                                    AREA_SCREEN_TITLE};
constexpr int16_t EXIT_CLEARS[] = {AREA_WORK, AREA_HEAD3};
constexpr ScreenVisitDef EDITOR_VISIT = {HELP_TOPIC_EDITOR, CODEPLUG_EDITOR_TITLE, ENTRY_CLEARS,
                                         EXIT_CLEARS};

}  // namespace

void codeplug_editor(WorkingCodeplug& working) {
    const ScreenVisit visit(EDITOR_VISIT);
    const CodeplugImage before = working.image;
    fkey_bar_show(CODEPLUG_EDITOR_LABELS);

    HexGrid grid;
    hex_grid_show(grid, working.image.data(), CODEPLUG_GRID);
    for (;;) {
        const int16_t k = hex_grid_edit(grid, working.image.data(), CODEPLUG_GRID);
        if (k == KC_ESC || k == KC_F10) break;
        invalid_key_show();  // the entry already stored stays stored
    }
    for (int cell = 0; cell < CODEPLUG_SIZE; ++cell) {
        if (working.image[cell] != before[cell]) working.filled.set(static_cast<std::size_t>(cell));
    }
}

}  // namespace hx
