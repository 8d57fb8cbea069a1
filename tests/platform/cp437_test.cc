/*
 * Checks the CP437 table in both directions and the UTF-8 form of its glyphs. The directions are
 * not symmetrical: bytes such as 0x01 and 0x1B have glyphs to draw, but the same glyphs give -1 on
 * the way back, so typed text cannot turn into control codes.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace hx {
namespace {

TEST(Cp437Table, BoxDrawingPoundAndPcSymbols) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0xC4, U'─'}, {0xB3, U'│'},      {0xC1, U'┴'}, {0xDA, U'┌'}, {0xD9, U'┘'}, {0xC5, U'┼'},
        {0xCD, U'═'}, {0xBA, U'║'},      {0xC9, U'╔'}, {0xBC, U'╝'}, {0xB5, U'╡'}, {0xD6, U'╓'},
        {0xDB, U'█'}, {0xB0, U'░'},      {0x9C, U'£'}, {0x81, U'ü'}, {0xE1, U'ß'}, {0xF8, U'°'},
        {0x00, U' '}, {0x01, U'☺'},      {0x07, U'•'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'},
        {0x7F, U'⌂'}, {0xFF, U'\u00A0'}, {'A', U'A'},  {' ', U' '},  {'~', U'~'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp437Table, UpperHalfIsDistinctAndReadsBack) {
    std::set<char32_t> seen;
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not
    // end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
        EXPECT_EQ(unicode_to_cp437(glyph), byte);
    }
}

TEST(Cp437Table, TypedCharactersNeverBecomeControlBytes) {
    EXPECT_EQ(unicode_to_cp437(U'£'), 0x9C);
    EXPECT_EQ(unicode_to_cp437(U'é'), 0x82);
    // Two characters share this byte: 0xE1 is drawn as ß, yet β is accepted for it too.
    EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);
    EXPECT_EQ(unicode_to_cp437(U'q'), 'q');
    EXPECT_EQ(unicode_to_cp437(U'☺'), -1);  // the PC's glyph for 0x01
    EXPECT_EQ(unicode_to_cp437(U'←'), -1);  // the PC's glyph for 0x1B
    EXPECT_EQ(unicode_to_cp437(0x03), -1);
    EXPECT_EQ(unicode_to_cp437(0x7F), -1);
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(unicode_to_cp437(0x1F600), -1);
}

TEST(Cp437Table, Utf8OfGlyphs) {
    EXPECT_STREQ(utf8_of(U'A').data(), "A");
    // U+00A3 splits into the bits 00010 and 100011, giving 0xC2 and 0xA3.
    EXPECT_STREQ(utf8_of(U'£').data(), "\xC2\xA3");
    EXPECT_STREQ(utf8_of(U'─').data(), "\xE2\x94\x80");
}

}  // namespace
}  // namespace hx
