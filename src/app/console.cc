#include "app/console.h"

#include <cstdio>

namespace hx {

namespace {
std::string* capture = nullptr;
}

void console_write(const std::string& text) {
    if (capture) {
        *capture += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void console_capture(std::string* sink) { capture = sink; }

std::string numbered_message(const char* text, int number) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s %d", text, number);
    return buffer;
}

}  // namespace hx
