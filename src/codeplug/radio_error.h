// The technician's words for a failed radio function: the status numbers of
// the link, the port, the checksum verification and the pass test turned into
// one line, and that line shown in the error area. Numbers without a message
// show nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hx {

constexpr std::size_t RADIO_ERROR_TEXT_SIZE = 80;

// The message for code (param is the pass for RADIO_INCOMPATIBLE, the first
// differing address for CODEPLUG_VERIFY_FAILED) into text
// of `size` characters; false, with text empty, when the code has none.
bool radio_error_text(int16_t code, uint16_t param, char* text, std::size_t size);

// Shows the message in AREA_ERROR (inverse, with the bell).
void report_radio_error(int16_t code, uint16_t param);

}  // namespace hx
