// The yes/no questions of the screens, on the two prompt lines, with the two
// answer rules the program uses: strict (only Y or N ends the question, every
// other key is "Invalid key") and Y-or-anything-else. Also the small common
// messages: "Invalid key" and the numbered communications failure.
#pragma once

#include <cstdint>

#include "ui/texts.h"

namespace hx {

// Keys are read with key_read until Y or N; the prompt lines are cleared
// after. True for Y.
bool question_strict(const char* line1, const char* line2);

// One key read with `read` (key_read unless given); true only for Y. The
// prompt lines are cleared after. The key class read is left in *key_seen
// when asked for (a caller may treat a confirmed Esc on its own).
using KeyReader = int16_t (*)(uint8_t& ch);
bool question_yes(const char* line1, const char* line2, KeyReader read = nullptr,
                  int16_t* key_seen = nullptr);

// "Invalid key" in AREA_ERROR (with the bell).
void invalid_key_show();

// "Communications failed, Error No : N" in the given area.
void comms_failed_show(int16_t status, int16_t area);

}  // namespace hx
