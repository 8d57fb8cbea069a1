/*
 * Sends text to a standard stream or to a string set beforehand, with a separate sink for each
 * stream.
 */
#include "app/console.h"

#include <cstdio>

namespace hx {

namespace {
std::string* capture = nullptr;
std::string* error_capture = nullptr;
}

void console_write(const std::string& text) {
    if (capture) {
        *capture += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once, so a later fork cannot duplicate buffered text.
    std::fflush(stdout);
}

void console_capture(std::string* sink) { capture = sink; }

void console_error(const std::string& text) {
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
    // A longer message is cut to 95 characters, losing its number first.
    std::snprintf(buffer, sizeof buffer, "%s %d", text, number);
    return buffer;
}

}  // namespace hx
