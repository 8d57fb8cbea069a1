#include "app/console.h"

#include <cstdio>

#include "platform/shown_name.h"

namespace hx {

namespace {
// Where standard output and standard error go instead while a test captures
// them (nullptr: to the streams). Program-wide because it is the injection
// point of the process's two streams, which every run writes to without
// being handed them.
struct ConsoleCapture {
    std::string* output = nullptr;
    std::string* errors = nullptr;
};
ConsoleCapture capture;
}  // namespace

// Every line reaches the terminal without a raw control character: a name
// the text carries can end its line or start an escape sequence only shown.
void console_write(const std::string& given) {
    const std::string text = shown_text(given);
    if (capture.output) {
        *capture.output += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void console_capture(std::string* sink) { capture.output = sink; }

void console_error(const std::string& given) {
    const std::string text = shown_text(given);
    if (capture.errors) {
        *capture.errors += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void console_error_capture(std::string* sink) { capture.errors = sink; }

std::string numbered_message(const char* text, int number) {
    char buffer[96];
    // A longer message is cut to 95 characters, losing its number first.
    std::snprintf(buffer, sizeof buffer, "%s %d", text, number);
    return buffer;
}

}  // namespace hx
