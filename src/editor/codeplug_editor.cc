#include "editor/codeplug_editor.h"

#include "ui/questions.h"
#include "ui/screen.h"

namespace hx {

const FkeyLabels CODEPLUG_EDITOR_LABELS = {
    {"HELP", "", "CANCEL", "CLEAR", "", "", "", "", ""},
    {"", "", "ENTRY", "ENTRY", "", "", "", "", ""},
};

void codeplug_editor(WorkingCodeplug& working) {
    const CodeplugImage before = working.image;
    area_clear(AREA_PROMPT);
    area_clear(AREA_MESSAGES_PLAIN);
    area_clear(AREA_WORK);
    area_clear(AREA_FKEYS);
    area_clear(AREA_SCREEN_TITLE);
    area_show(CODEPLUG_EDITOR_TITLE, AREA_SCREEN_TITLE);
    fkey_bar_show(CODEPLUG_EDITOR_LABELS);

    area_clear(AREA_WORK);
    HexGrid grid;
    hex_grid_show(grid, working.image.data(), CODEPLUG_GRID);
    for (;;) {
        const int16_t k = hex_grid_edit(grid, working.image.data(), CODEPLUG_GRID);
        if (k == KC_ESC || k == KC_F10) break;
        invalid_key_show();  // the entry already stored stays stored
    }
    area_clear(AREA_WORK);
    area_clear(AREA_HEAD3);
    if (working.image != before) working.filled = true;
}

}  // namespace hx
