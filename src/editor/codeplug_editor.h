// The Codeplug Editor screen: the working codeplug as a hex grid of 32 rows,
// twelve at a time, every accepted byte stored into the image at once.
// Nothing goes to the radio or to a file from here.
#pragma once

#include "codeplug/codeplug_image.h"
#include "editor/hex_grid.h"
#include "ui/keys.h"

namespace hx {

constexpr HexGridGeometry CODEPLUG_GRID = {CODEPLUG_SIZE, 12, 8, 10};
constexpr const char* CODEPLUG_EDITOR_TITLE = "Edit Radio Codeplug";
extern const FkeyLabels CODEPLUG_EDITOR_LABELS;

// Runs until F10 or a confirmed Esc. A cell the technician changed counts as
// filled from then on.
void codeplug_editor(WorkingCodeplug& working);

}  // namespace hx
