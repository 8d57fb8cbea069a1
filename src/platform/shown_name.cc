/*
 * Copies text byte by byte with control characters made visible; both public functions share one
 * loop and differ only in whether line ends and tabs pass unchanged.
 */
#include "platform/shown_name.h"

#include <cstdio>

namespace hx {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

void escape_into(std::string& out, unsigned char c) {
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    char hex[8];
    // Two digits always: 0x07 gives \x07, four characters and the terminator.
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

std::string escaped(const std::string& text, bool keep_layout) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (!is_control(c) || (keep_layout && (c == '\n' || c == '\t'))) {
            out += ch;
        } else {
            escape_into(out, c);
        }
    }
    return out;
}

}  // namespace

std::string shown_name(const std::string& name) { return escaped(name, false); }

std::string shown_text(const std::string& text) { return escaped(text, true); }

}  // namespace hx
