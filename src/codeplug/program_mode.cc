/*
 * Holds one process-wide mode flag, which starts at 0, silent.
 */
#include "codeplug/program_mode.h"

namespace hx {

int16_t interactive = 0;

void program_mode_reset() { interactive = 0; }

}  // namespace hx
