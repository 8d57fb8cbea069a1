/*
 * Runs one table through two escapings: shown_name escapes line feeds and tabs, shown_text keeps
 * them, and both escape the other control characters listed but leave backslashes and UTF-8 bytes
 * alone.
 */
#include "platform/shown_name.h"

#include <gtest/gtest.h>

namespace hx {
namespace {

TEST(ShownName, ControlCharactersAreEscaped) {
    const struct {
        // The NUL case passes its length, since a bare literal would end at the A.
        std::string given, name, text;
    } cases[] = {
        {"FLEET1.CPD", "FLEET1.CPD", "FLEET1.CPD"},
        {"A\nB", "A\\nB", "A\nB"},  // a text keeps its line ends
        {"A\tB", "A\\tB", "A\tB"},
        {"A\rB", "A\\rB", "A\\rB"},
        {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        {std::string("A\0B", 3), "A\\x00B", "A\\x00B"},
        {"A\x7f", "A\\x7f", "A\\x7f"},
        {"C:\\RADIO\\\xc3\xa9.CPD", "C:\\RADIO\\\xc3\xa9.CPD", "C:\\RADIO\\\xc3\xa9.CPD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_name(c.given), c.name) << c.given;
        EXPECT_EQ(shown_text(c.given), c.text) << c.given;
    }
}

}  // namespace
}  // namespace hx
