#include "app/console.h"

#include <cstdio>

#include "platform/shown_name.h"

namespace hx {

namespace {
std::string* capture = nullptr;
std::string* error_capture = nullptr;
}

// Every line reaches the terminal without a raw control character: a name
// the text carries can end its line or start an escape sequence only shown.
void console_write(const std::string& given) {
    const std::string text = shown_text(given);
    if (capture) {
        *capture += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void console_capture(std::string* sink) { capture = sink; }

void console_error(const std::string& given) {
    const std::string text = shown_text(given);
    if (error_capture) {
        *error_capture += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void console_error_capture(std::string* sink) { error_capture = sink; }

std::string numbered_message(const char* text, int number) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s %d", text, number);
    return buffer;
}

}  // namespace hx
