/*
 * Puts yes/no questions on the prompt lines and short messages in screen areas. Both question
 * forms draw first, then read, then clear the prompt.
 */
#include "ui/questions.h"

#include <cstdio>

#include "ui/keys.h"
#include "ui/screen.h"

namespace hx {

namespace {

// A null line leaves its row as it was.
void question_show(const char* line1, const char* line2) {
    if (line1) area_show(line1, AREA_PROMPT1);
    if (line2) area_show(line2, AREA_PROMPT2);
}

}  // namespace

bool question_strict(const char* line1, const char* line2) {
    question_show(line1, line2);
    bool yes = false;
    for (;;) {
        uint8_t ch = 0;
        int16_t k = key_read(ch);
        if (answer_is_yes(k, ch) || answer_is_no(k, ch)) {
            yes = answer_is_yes(k, ch);
            break;
        }
        invalid_key_show();
    }
    area_clear(AREA_PROMPT);
    return yes;
}

bool question_yes(const char* line1, const char* line2, KeyReader read, int16_t* key_seen) {
    question_show(line1, line2);
    uint8_t ch = 0;
    int16_t k = read ? read(ch) : key_read(ch);
    if (key_seen) *key_seen = k;
    area_clear(AREA_PROMPT1);
    area_clear(AREA_PROMPT2);
    return answer_is_yes(k, ch);
}

void invalid_key_show() { area_show(TEXT_INVALID_KEY, AREA_ERROR); }

void comms_failed_show(int16_t status, int16_t area) {
    char text[48];
    // The text's 33 characters, a space, at most 6 for a status such as -32768 and the NUL make 41
    // bytes, so nothing is cut.
    std::snprintf(text, sizeof text, "%s %d", TEXT_COMMS_FAILED, status);
    area_show(text, area);
}

}  // namespace hx
