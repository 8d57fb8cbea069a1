/*
 * Turns a status number into one line of text by testing it against each known range or code; the
 * line reaches the screen only when one matched.
 */
#include "codeplug/radio_error.h"

#include <cstdio>

#include "codeplug/codeplug_image.h"
#include "codeplug/codeplug_radio.h"
#include "ui/screen.h"

namespace hx {

namespace {

constexpr const char* COMMS_FAILED_TEXT = "Radio Communications Failed - Error ";
constexpr const char* CHECKSUM_TEXT = "Invalid Checksum - Error ";
constexpr const char* INCOMPATIBLE_TEXT = "Radio incompatible - Error ";
constexpr const char* VERIFY_FAILED_TEXT = "Verify failed at ";
// CODEPLUG_BAD_OFFSET is also 14, so a bad start offset is worded as a communications failure.
constexpr int16_t COMMS_CODE_LAST = 14;

}  // namespace

bool radio_error_text(int16_t code, uint16_t param, char* text, std::size_t size) {
    // No room even for the terminator, so text stays untouched.
    if (size == 0) return false;
    text[0] = '\0';
    if (code >= 1 && code <= COMMS_CODE_LAST) {
        std::snprintf(text, size, "%s %d", COMMS_FAILED_TEXT, code);
    } else if (code >= CHECKSUM_ERROR_FIRST && code <= CHECKSUM_ERROR_LAST) {
        // The number shown counts from CHECKSUM_ERROR_BASE; it is not the raw status.
        std::snprintf(text, size, "%s %d", CHECKSUM_TEXT, code - CHECKSUM_ERROR_BASE);
    } else if (code == RADIO_INCOMPATIBLE) {
        std::snprintf(text, size, "%s %X", INCOMPATIBLE_TEXT, static_cast<unsigned>(param));
    } else if (code == CODEPLUG_VERIFY_FAILED) {
        // Zero-padded to four digits: param 0x1F gives "Verify failed at 001F".
        std::snprintf(text, size, "%s%04X", VERIFY_FAILED_TEXT, static_cast<unsigned>(param));
    } else {
        return false;
    }
    return true;
}

void report_radio_error(int16_t code, uint16_t param) {
    char text[RADIO_ERROR_TEXT_SIZE];
    if (radio_error_text(code, param, text, sizeof text)) area_show(text, AREA_ERROR);
}

}  // namespace hx
