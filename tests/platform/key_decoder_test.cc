/*
 * Feeds terminal byte sequences to KeyDecoder and compares what comes out with the DOS key bytes:
 * one byte for a plain key, or a 0 and a scan code for an extended one. The table tests go through
 * check() and decode(), which stand in for the passing of time by calling expire(). The last two
 * tests drive a decoder directly, to see its state between bytes and to hold it to whole keys
 * under random input.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>

namespace hx {
namespace {

// Feeds the bytes, lets the escape delay run out where the input has a '|'
// (a pause) and at the end, and collects the DOS bytes.
std::string decode(const std::string& input) {
    KeyDecoder decoder;
    std::string out;
    auto drain = [&] {
        while (decoder.has_output()) out.push_back(static_cast<char>(decoder.take()));
    };
    // A '|' is taken as the pause and never reaches the decoder, so a case cannot test that
    // character itself.
    for (char c : input) {
        if (c == '|')
            decoder.expire();
        else
            decoder.feed(static_cast<uint8_t>(c));
        drain();
    }
    // Input may end inside a sequence. Without this last expiry a lone Esc would still be waiting
    // and the result would be empty.
    decoder.expire();
    drain();
    return out;
}

std::string ext(uint8_t scan) {
    // The zero is built by count because a string made from the literal "\0" would be empty.
    // ext(0x48) is the two bytes 0 and 0x48.
    return std::string(1, '\0') + static_cast<char>(scan);
}

const std::string UNKNOWN = ext(KeyDecoder::UNKNOWN_SCAN);

struct Case {
    const char* what;
    // Both byte fields are std::string so that they can hold zeros, but one built from a plain
    // literal stops at the first zero. Cases with a zero need ext() or a counted string.
    std::string bytes;
    std::string dos;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string got = decode(c.bytes);
        std::string shown;
        // Bytes are listed as unsigned numbers, since zeros and control codes would not be
        // readable in a failure message: ext(0x84) shows as " 0 132".
        for (unsigned char b : got) shown.append(1, ' ').append(std::to_string(b));
        EXPECT_EQ(got, c.dos) << c.what << ": got" << shown;
    }
}

// A multi-byte character counts as one key. The three bytes of the euro sign give a single
// UNKNOWN, and the x after the four-byte character still comes through.
TEST(KeyDecoder, OrdinaryBytes) {
    check({
        {"letters and digits as they are", "aQ7 ", "aQ7 "},
        {"Enter as CR", "\r", "\r"},
        {"Enter as LF", "\n", "\r"},
        {"Backspace as DEL", "\x7f", "\b"},
        {"Backspace as BS", "\b", "\b"},
        {"Tab", "\t", "\t"},
        {"Ctrl-C is just a character", "\x03", "\x03"},
        {"Ctrl-@ as the PC's extended code", std::string(1, '\0'), ext(0x03)},
        {"pound sign typed as UTF-8", "\xC2\xA3", "\x9C"},
        {"Latin-1 letters to their CP437 bytes", "\xC3\xA9\xC3\x84\xC3\xB1", "\x82\x8E\xA4"},
        {"a character CP437 lacks", "\xE2\x82\xAC", UNKNOWN},
        {"a PC symbol glyph is no control key", "\xE2\x98\xBA", UNKNOWN},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80x", UNKNOWN + "x"},
    });
}

// Terminals disagree on the bytes for one key, so several spellings must meet in one scan code:
// Home has four here, all giving 0x47. Shift, sent as parameter 2 or as a lower-case final letter,
// leaves the arrows' codes unchanged.
TEST(KeyDecoder, CursorAndEditingKeysOfEachTerminal) {
    check({
        {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
        {"Home/End xterm", "\x1b[H\x1b[F", ext(0x47) + ext(0x4F)},
        {"Home/End SS3", "\x1bOH\x1bOF", ext(0x47) + ext(0x4F)},
        {"Home/End VT220 and Linux console", "\x1b[1~\x1b[4~", ext(0x47) + ext(0x4F)},
        {"Home/End rxvt", "\x1b[7~\x1b[8~", ext(0x47) + ext(0x4F)},
        {"PgUp/PgDn", "\x1b[5~\x1b[6~", ext(0x49) + ext(0x51)},
        {"Ins/Del", "\x1b[2~\x1b[3~", ext(0x52) + ext(0x53)},
        {"Shift-Tab", "\x1b[Z", ext(0x0F)},
        {"keypad Enter and digits in application mode", "\x1bOM\x1bOp\x1bOy", "\r09"},
        {"Shift-arrows are the arrows", "\x1b[1;2A\x1b[b", ext(0x48) + ext(0x50)},
    });
}

TEST(KeyDecoder, FunctionKeysOfEachTerminal) {
    std::string f1_to_f10, shift_f1_to_f10;
    // Ten consecutive scan codes, F1 at 0x3B to F10 at 0x44. Each key takes two bytes, so
    // substr(0, 10) further down is F1 to F5. In the Alt-digit case the literals are split because
    // a hex escape takes in every hex digit after it, and "\x1b1" would be read as one number.
    for (uint8_t s = 0x3B; s <= 0x44; ++s) f1_to_f10 += ext(s);
    for (uint8_t s = 0x54; s <= 0x5D; ++s) shift_f1_to_f10 += ext(s);
    check({
        {"xterm F1-F4 and VT220 F5-F10",
         "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", f1_to_f10},
        {"rxvt and VT100 F1-F10",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         f1_to_f10},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", f1_to_f10.substr(0, 10)},
        {"xterm Shift-F1-F10",
         "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S\x1b[15;2~\x1b[17;2~\x1b[18;2~\x1b[19;2~"
         "\x1b[20;2~\x1b[21;2~",
         shift_f1_to_f10},
        {"rxvt and Linux console Shift-F1-F10",
         "\x1b[23~\x1b[24~\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
         shift_f1_to_f10},
        {"older xterm Shift-F1 in SS3 form", "\x1bO2P", ext(0x54)},
        {"Alt-1 to Alt-0 stand in for F1-F10",
         "\x1b"
         "1\x1b"
         "2\x1b"
         "3\x1b"
         "4\x1b"
         "5\x1b"
         "6\x1b"
         "7\x1b"
         "8\x1b"
         "9\x1b"
         "0",
         f1_to_f10},
        {"Ctrl-F1 and Alt-F1 keep their own codes", "\x1b[1;5P\x1b[1;3P", ext(0x5E) + ext(0x68)},
    });
}

// The modifier arrives either as a parameter or as the final character. Ctrl-PgDn is 6;5~ in one
// form and 6^ in the other, and both give 0x76; a final '$' means Shift, so 11$ gives 0x54, the
// code of Shift-F1.
TEST(KeyDecoder, ControlCombinations) {
    check({
        {"xterm Ctrl-Left/Right/End/Home", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[1;5H",
         ext(0x73) + ext(0x74) + ext(0x75) + ext(0x77)},
        {"xterm Ctrl-PgDn/PgUp", "\x1b[6;5~\x1b[5;5~", ext(0x76) + ext(0x84)},
        {"Ctrl-End/Home tilde form", "\x1b[4;5~\x1b[1;5~", ext(0x75) + ext(0x77)},
        {"rxvt Ctrl-arrows", "\x1bOd\x1bOc", ext(0x73) + ext(0x74)},
        {"rxvt Ctrl-PgDn/PgUp/Home/End", "\x1b[6^\x1b[5^\x1b[7^\x1b[8^",
         ext(0x76) + ext(0x84) + ext(0x77) + ext(0x75)},
        {"rxvt shifted key with '$'", "\x1b[11$", ext(0x54)},
        {"Ctrl-Up is the PC's, not in our table", "\x1b[1;5A", ext(0x8D)},
    });
}

// Esc is a key, the Alt prefix and the start of a sequence, and only the next byte or the delay
// tells which. ESC [ with nothing after it becomes Alt-[ at the expiry, while Esc before an arrow
// comes out as 0x1B followed by the arrow's 0 and 0x48.
TEST(KeyDecoder, EscapeAndAltKeys) {
    check({
        {"a lone Esc once the delay has run out", "\x1b", "\x1b"},
        {"Esc, a pause, then letters", "\x1b|ab",
         "\x1b"
         "ab"},
        {"Esc pressed twice", "\x1b\x1b", "\x1b\x1b"},
        {"Esc then an arrow", "\x1b\x1b[A", ext(0x48).insert(0, 1, '\x1b')},
        {"Alt-X", "\x1bx", ext(0x2D)},
        {"Alt with capital letter", "\x1bQ", ext(0x10)},
        {"Alt-[ when nothing follows", "\x1b[", ext(0x1A)},
        {"Alt-O when nothing follows", "\x1bO", ext(0x18)},
        {"Alt with punctuation", "\x1b=\x1b!", ext(0x83) + UNKNOWN},
        {"Alt with a UTF-8 letter is one unknown key", "\x1b\xC3\xA9", UNKNOWN},
    });
}

// A bad sequence is swallowed whole as one UNKNOWN, but the byte that breaks it is decoded in its
// own right, so the Enter after ESC [ 1 is kept. In the overlong case 0xC0 and 0xAF count
// separately, being a bad lead and a stray byte, while 0xE0 0x80 0xAF has the shape of one
// character and counts once: three in all.
TEST(KeyDecoder, BrokenAndUnknownInputIsOneInvalidKeyAndNeverHeld) {
    check({
        {"unknown final byte", "\x1b[1;5E", UNKNOWN},
        {"unknown tilde number", "\x1b[99~", UNKNOWN},
        {"private marker (mouse report)", "\x1b[<0;3;4M", UNKNOWN},
        {"cut off by the delay", "\x1b[1;|A", UNKNOWN + "A"},
        {"cut off inside the Linux form", "\x1b[[", UNKNOWN},
        {"broken by a control byte", "\x1b[1\r", UNKNOWN + "\r"},
        {"broken by the next Esc", "\x1b[1;\x1bOP", UNKNOWN + ext(0x3B)},
        {"endless parameters", "\x1b[" + std::string(500, '1') + "~z", UNKNOWN + "z"},
        {"stray UTF-8 continuation", "\x80q", UNKNOWN + "q"},
        {"UTF-8 cut short by ASCII", "\xE2\x94q", UNKNOWN + "q"},
        {"UTF-8 cut off by the delay", "\xC2|q", UNKNOWN + "q"},
        {"overlong UTF-8: bad lead, stray byte, overlong three", "\xC0\xAF\xE0\x80\xAF",
         UNKNOWN + UNKNOWN + UNKNOWN},
        {"UTF-8 surrogate", "\xED\xA0\x80", UNKNOWN},
    });
}

// This bypasses decode(), whose closing expiry would hide whether the decoder was still waiting.
// No output may appear before the final P, as the earlier bytes could still become another key.
TEST(KeyDecoder, SplitSequenceWaitsForItsRest) {
    KeyDecoder decoder;
    decoder.feed(0x1B);
    EXPECT_TRUE(decoder.pending());
    EXPECT_FALSE(decoder.has_output());
    decoder.feed('[');
    decoder.feed('1');
    decoder.feed(';');
    EXPECT_TRUE(decoder.pending());
    EXPECT_FALSE(decoder.has_output());
    decoder.feed('2');
    decoder.feed('P');
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.take(), 0);
    EXPECT_EQ(decoder.take(), 0x54);
    EXPECT_FALSE(decoder.has_output());
}

// Whatever arrives, the output stays a stream of whole DOS keys (every 0 has
// its scan code) and nothing stays pending once the delay has run out.
TEST(KeyDecoder, RandomBytesGiveWholeKeys) {
    // The fixed seed lets a failing run be repeated with the same library.
    std::mt19937 random(715);
    std::uniform_int_distribution<int> byte(0, 255), choice(0, 9);
    // Bytes that open, continue or end sequences, since evenly random ones would seldom form any.
    // The index below leaves out the literal's closing zero.
    const char interesting[] = "\x1b[O;0123456789~^$@ABCDHFPQRSZ\xC2\xE2\x80\xA3";
    KeyDecoder decoder;
    for (int i = 0; i < 200000; ++i) {
        // Of ten picks, one is an expiry, four are any byte at all and five come from the list
        // above.
        int pick = choice(random);
        if (pick == 0)
            decoder.expire();
        else if (pick < 5)
            decoder.feed(static_cast<uint8_t>(byte(random)));
        else
            decoder.feed(
                static_cast<uint8_t>(interesting[byte(random) % (sizeof interesting - 1)]));
        while (decoder.has_output()) {
            // A 0 is only ever a prefix: even Ctrl-@ comes out as 0 and 3. Its scan code must
            // already be queued and must not be 0, or a reader would lose track of where keys
            // begin.
            if (decoder.take() != 0) continue;
            ASSERT_TRUE(decoder.has_output()) << "a 0 without its scan code";
            EXPECT_NE(decoder.take(), 0);
        }
    }
    decoder.expire();
    EXPECT_FALSE(decoder.pending());
    EXPECT_FALSE(decoder.has_output());
}

}  // namespace
}  // namespace hx
