/*
 * Checks the link's framed transfers and the caller's own messages against a scripted bus, with
 * limits tested to the microsecond. The tests go from encoding frames, through request, echo,
 * retry and reply, to free messages and a line that never falls silent. A typical test schedules
 * arrivals or sets the radio's answer, makes a call, then compares status, buffer, written
 * characters and clock. Many buffers are filled with 0xEE first, to show which bytes a call left
 * alone. Where the cases of a table share one bus, the leftovers of one must be cleared before the
 * next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "link/frame.h"
#include "link/link_pacing.h"
#include "link/radio_commands.h"
#include "link_fixture.h"
#include "platform/platform.h"

namespace hx::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A reply to any request, scheduled by the test itself; the radio stays quiet.
struct Timed {
    int64_t after_us;  // after the previous character (the first: after the request)
    uint8_t ch;
    uint8_t errors = 0;
};

// ---- frame level -------------------------------------------------------

TEST(Frame, ExpandedFormEncodesNibblesFromZeroToQuestionMark) {
    // Each nibble is added to '0' (0x30), so 0xDF becomes '=' (0x3D) and '?' (0x3F), and the six
    // values past 9 give punctuation, not letters.
    struct Case {
        uint8_t byte;
        uint8_t high, low;
    } cases[] = {{0x00, '0', '0'}, {0x21, '2', '1'}, {0xDF, '=', '?'},
                 {0xAB, ':', ';'}, {0x7C, '7', '<'}, {0xFF, '?', '?'}};
    for (const Case& c : cases) {
        uint8_t pair[2];
        expand_byte(c.byte, pair);
        EXPECT_EQ(pair[0], c.high) << int(c.byte);
        EXPECT_EQ(pair[1], c.low) << int(c.byte);
        EXPECT_EQ(decode_pair(pair[0], pair[1]), c.byte);
    }
    // Characters outside the nibble range still decode, kept to 8 bits.
    EXPECT_EQ(decode_pair('A', '0'), 0x10);
    EXPECT_EQ(decode_pair(0x00, 0x00), 0xD0);  // (0 - 0x30) * 17 modulo 256
}

TEST(Frame, ChecksumMakesTheFrameAddUpToZero) {
    const uint8_t begin[] = {0x00, 0x21, 0x00, 0x00, 0x00};
    // The bytes add up to 0x21, and 0x100 - 0x21 = 0xDF.
    EXPECT_EQ(frame_checksum(begin, 5), 0xDF);
    const uint8_t bytes[] = {0x00, 0x79, 0x10, 0xB6, 0x00, 0xFF, 0x80};
    unsigned sum = frame_checksum(bytes, 7);
    // These bytes add up to 702, past 8 bits, so the checksum has to be 66 and the total 768,
    // three times 256.
    for (uint8_t b : bytes) sum += b;
    EXPECT_EQ(sum % 256, 0u);
}

TEST(Frame, OddExpandedMessageDropsItsUnpairedCharacterAndKeepsToRoom) {
    // The first character is taken as it is and the rest in pairs: '1' '2' gives 0x12, '3' '4'
    // gives 0x34, and '5' has no partner and yields no byte.
    const uint8_t chars[] = {0x01, '1', '2', '3', '4', '5'};
    uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(expanded_decode(chars, 6, out, 8), 3);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x12);
    EXPECT_EQ(out[2], 0x34);
    EXPECT_EQ(out[3], 0xEE);
    // Room counts decoded bytes, the raw first one included, so room 2 stops after 0x12.
    EXPECT_EQ(expanded_decode(chars, 6, out, 2), 2);
    EXPECT_EQ(expanded_decode(chars, 0, out, 8), 0);
}

// ---- framed request and reply ------------------------------------------

TEST_F(LinkTest, BeginTransferRequestIsThirteenCharactersByteForByte) {
    EXPECT_EQ(radio_begin_transfer(session), LINK_OK);
    // The SOM, then opcode 0x0021, length 0x00, address 0x0000 and checksum 0xDF at two characters
    // a byte: 1 + 6 * 2 = 13.
    const Bytes want{0x04, '0', '0', '2', '1', '0', '0', '0', '0', '0', '0', '=', '?'};
    EXPECT_EQ(bus.written_chars(), want);
}

TEST_F(LinkTest, TransactionKeepsToTheBusTimings) {
    const int64_t start = bus.now_us();
    uint8_t buffer[STX_REPLY_ROOM] = {};
    LinkStatus status = -1;
    EXPECT_EQ(stx_transact(session, status, buffer, 0, 0, OP_BEGIN_TRANSFER, 0x04, 0), LINK_OK);
    EXPECT_EQ(status, LINK_OK);
    ASSERT_EQ(bus.written.size(), 13u);
    // A quiet bus is 36 units without a character; each character waits for its echo.
    EXPECT_EQ(bus.written[0].at_us, start + 36 * U);
    for (std::size_t i = 1; i < bus.written.size(); ++i) {
        // The echo is complete one character time after the write and the next write follows at
        // that same moment. Characters sent ahead of their echoes would show no gap here.
        EXPECT_EQ(bus.written[i].at_us - bus.written[i - 1].at_us, bus.char_us());
    }
}

TEST_F(LinkTest, StaleInputIsDroppedBeforeATransferAndNeverCountsAsTraffic) {
    const int64_t start = bus.now_us();
    // Both times lie before now, so the characters are already waiting when the call starts, and
    // 0x1C would otherwise open a reply.
    bus.arrive(start - 5000, 0x1C);
    bus.arrive(start - 4000, '?');
    EXPECT_EQ(radio_reset(session), LINK_OK);
    EXPECT_EQ(bus.written[0].at_us, start + 36 * U);
    EXPECT_EQ(radio.requests.size(), 1u);
}

TEST_F(LinkTest, TrafficPutsTheQuietWaitBack) {
    const int64_t start = bus.now_us();
    // Each character falls inside the 36 units then running: the first at 30, the second 30 after
    // it. The wait starts afresh from the later one, so the first write comes at 60 + 36 = 96
    // units.
    bus.arrive(start + 30 * U, 'x');
    bus.arrive(start + 60 * U, 'y');
    EXPECT_EQ(radio_reset(session), LINK_OK);
    EXPECT_EQ(bus.written[0].at_us, start + 60 * U + 36 * U);
}

TEST_F(LinkTest, BusyBusGivesUpAfter9500UnitsWithoutAnotherAttempt) {
    const int64_t start = bus.now_us();
    // A character every 10 units never leaves the 36 quiet units the link needs, and the stream
    // runs far past the limit, so the bus does not fall silent by itself.
    for (int64_t t = 10 * U; t < 30000 * U; t += 10 * U) bus.arrive(start + t, 'n');
    uint8_t buffer[STX_REPLY_ROOM] = {};
    LinkStatus status = -1;
    EXPECT_EQ(stx_transact(session, status, buffer, 0, 0, OP_RESET, 0x04, 0), LINK_BUS_BUSY);
    EXPECT_EQ(status, LINK_BUS_BUSY);
    EXPECT_TRUE(bus.written.empty());
    // A second attempt would wait again and leave the clock beyond 9500 units.
    EXPECT_EQ(bus.now_us(), start + 9500 * U);
}

TEST_F(LinkTest, EchoFaultsFailEachOfFiveAttempts) {
    struct Case {
        const char* what;
        bool echo;
        int64_t extra_us;
        std::function<RxChar(uint8_t)> garble;
        LinkStatus want;
    };
    // The bus adds this to the character time, so the echo arrives exactly 23 units after the
    // write; one microsecond more is too late.
    const int64_t echo_fits = 23 * U - bus.char_us();
    const Case cases[] = {
        {"no echo", false, 0, nullptr, LINK_NO_ECHO},
        {"echo at 23 units", true, echo_fits, nullptr, LINK_OK},
        {"echo after 23 units", true, echo_fits + 1, nullptr, LINK_NO_ECHO},
        {"different echo", true, 0,
         [](uint8_t c) {
             // Flipping the lowest bit keeps the character within 7 bits, so it comes back wrong
             // but with no error flag.
             return RxChar{uint8_t(c ^ 1), 0};
         },
         LINK_LINE_ERROR},
        {"echo with parity error", true, 0,
         [](uint8_t c) {
             return RxChar{c, RX_PARITY};
         },
         LINK_LINE_ERROR},
        {"echo with framing error", true, 0,
         [](uint8_t c) {
             return RxChar{c, RX_FRAMING};
         },
         LINK_LINE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bus and radio live on across the cases, so their records are emptied for the counts to
        // cover one case.
        bus.written.clear();
        radio.requests.clear();
        bus.echo = c.echo;
        bus.echo_extra_us = c.extra_us;
        // An empty function here leaves the bus to its plain echo.
        bus.garble = c.garble;
        EXPECT_EQ(radio_reset(session), c.want);
        // A failed attempt stops at its first character and starts again.
        EXPECT_EQ(bus.written.size(), c.want == LINK_OK ? 13u : 5u);
    }
}

// The reply characters, each `gap` after the one before, the first after the request.
std::vector<Timed> spaced(const Bytes& chars, int64_t first_us, int64_t gap_us) {
    std::vector<Timed> timed;
    for (std::size_t i = 0; i < chars.size(); ++i)
        timed.push_back({i ? gap_us : first_us, chars[i]});
    return timed;
}

// Sends one memory read, 5 bytes at 0xB600, and lets a test decide what comes back. A reply goes
// either through reply_with, which places each character on the bus itself, or through
// radio.answer, which sends whole frames back to back after the turnaround time.
class ReplyTest : public LinkTest {
  protected:
    // The radio answers every request with these characters.
    void reply_with(std::vector<Timed> timed) {
        // The characters are captured by value because the radio calls this later, once for each
        // request it has whole, after reply_with has returned.
        radio.answer = [this, timed](const Request& r) -> std::optional<Bytes> {
            // The radio calls in while the last character is being written, so end_us is when that
            // character starts if nothing is queued before it.
            int64_t t = r.end_us + bus.char_us();  // the request's last echo
            for (const Timed& c : timed) {
                t += c.after_us;
                bus.arrive(t, c.ch, c.errors);
            }
            // Keeps the radio from scheduling a second reply on top of the arrivals above.
            return std::nullopt;
        };
    }
    LinkStatus transact(uint8_t* buffer, int room = STX_REPLY_ROOM) {
        LinkStatus status = -1;
        const LinkStatus result =
            stx_transact(session, status, buffer, 0xB600, 5, OP_READ_MEMORY, 0x04, 0, room);
        // The status comes back twice, through the reference and as the result, and the two must
        // agree.
        EXPECT_EQ(status, result);
        return result;
    }
    // Read once as the fixture is built; opening the line at another rate afterwards does not
    // change it.
    const int64_t c = bus.char_us();
};

TEST_F(ReplyTest, ReplyFaultsGiveTheirStatusAfterFiveAttempts) {
    const Bytes good = frame(OP_READ_MEMORY, 2, 0xB600, {0x00, 0x42});
    Bytes bad_sum = good;
    // Only the last checksum character changes, by one bit, so the frame keeps its length and form
    // and just the sum is off.
    bad_sum.back() ^= 1;
    // Seven characters are the SOM, the opcode's four and the length's two, so the reply breaks
    // off with the address still to come.
    Bytes cut(good.begin(), good.begin() + 7);
    auto with_error = [&](std::size_t at, uint8_t errors) {
        std::vector<Timed> t = spaced(good, c, c);
        t[at].errors = errors;
        return t;
    };
    std::vector<Timed> late_char = spaced(good, c, c);
    // Counted from the character before it, not from the SOM. This one comes a microsecond too
    // late, while slow_char sits exactly on the limit and must still pass.
    late_char[8].after_us = 255 * U + 1;
    std::vector<Timed> slow_char = spaced(good, c, c);
    slow_char[8].after_us = 255 * U;
    std::vector<Timed> junk_first = spaced(good, c, c);
    // None of these opens a reply: a digit, the request's own SOM, and a character with a parity
    // error, which must not fail the attempt before the reply has begun.
    junk_first.insert(junk_first.begin(), {{c, '5'}, {c, 0x04}, {c, 0x7F, RX_PARITY}});

    // The good frame has 1 + 8 * 2 = 17 characters, so the error flags at 1 and 3 fall in the
    // opcode and the one at 12 in the payload. A refusal is told by the low byte of the reply's
    // opcode, which is why 0x0025 and 0x7925 both count.
    struct Case {
        const char* what;
        std::vector<Timed> reply;
        LinkStatus want;
    } cases[] = {
        {"good", spaced(good, c, c), LINK_OK},
        {"SOM at 1900 units", spaced(good, 1900 * U, c), LINK_OK},
        {"SOM after 1900 units", spaced(good, 1900 * U + 1, c), LINK_NO_REPLY},
        {"junk before the SOM", junk_first, LINK_OK},
        {"broken off", spaced(cut, c, c), LINK_TIMEOUT},
        {"next character at 255 units", slow_char, LINK_OK},
        {"next character after 255 units", late_char, LINK_TIMEOUT},
        {"bad checksum", spaced(bad_sum, c, c), LINK_BAD_CHECKSUM},
        {"parity error", with_error(3, RX_PARITY), LINK_PARITY_ERROR},
        {"framing error", with_error(12, RX_FRAMING), LINK_LINE_ERROR},
        {"overrun", with_error(1, RX_OVERRUN), LINK_LINE_ERROR},
        {"refused", spaced(frame(0x0025, 0, 0, {}), c, c), LINK_REFUSED},
        {"refused, any high byte", spaced(frame(0x7925, 0, 0, {}), c, c), LINK_REFUSED},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        radio.requests.clear();
        reply_with(k.reply);
        uint8_t buffer[STX_REPLY_ROOM];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        EXPECT_EQ(transact(buffer), k.want);
        if (k.want == LINK_OK) {
            EXPECT_EQ(radio.requests.size(), 1u);
            // Indexes 1 and 2 hold the opcode, 3 the length, 4 and 5 the address; the payload
            // starts at 6 with its 0x00, so 0x42 lands at 7.
            EXPECT_EQ(buffer[7], 0x42);
        } else {
            // The radio answers every attempt with the same fault, so all five are used up.
            EXPECT_EQ(radio.requests.size(), 5u);
            // A failed transfer leaves the caller's buffer as it was.
            EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer),
                                    [](uint8_t b) { return b == 0xEE; }));
        }
    }
}

// An echo that misses its time is still listened for: when every character
// came back unchanged, some only late, the radio heard the whole request and
// its answer is taken. A late echo that is also a different character or
// carries a line error is no echo of what was sent: the attempt fails like
// any other, is made again, and whatever the radio answered is not taken.
TEST_F(ReplyTest, LateEchoCountsAsHeardOnlyWhenItIsTheCharacterSent) {
    open_at(1200);
    const int request_chars = frame_chars(0);
    // The echo is placed this long after the character's end on the wire, so c is taken off: for a
    // character that starts at once it arrives 23 units and 5 ms after the write.
    const int64_t late_us = 23 * U - c + 5000;  // 5 ms past the echo's time
    const auto different = [](uint8_t ch) { return RxChar{uint8_t(ch ^ 1), 0}; };
    const auto parity = [](uint8_t ch) { return RxChar{ch, RX_PARITY}; };
    const auto framing = [](uint8_t ch) { return RxChar{ch, RX_FRAMING}; };
    const auto overrun = [](uint8_t ch) { return RxChar{ch, RX_OVERRUN}; };
    struct Case {
        const char* what;
        int16_t ahead;  // characters on their way at once
        int late_from;  // the echoes of the request's characters from this one on come late
        int garbled;    // ... and this one's comes back as `garble` gives (-1: none)
        std::function<RxChar(uint8_t)> garble;
        LinkStatus want;
        std::size_t heard;  // requests the radio had whole
    };
    const int last = request_chars - 1;
    // With 16 allowed ahead, all 13 characters can be on their way before an echo is missed, so
    // the radio has the whole request in each of the five attempts. One at a time, a missed echo
    // of the twelfth stops the attempt before the last character, and the radio never has a whole
    // request.
    const Case cases[] = {
        {"one at a time, last late", 1, last, -1, nullptr, LINK_OK, 1},
        {"one at a time, last late and different", 1, last, last, different, LINK_NO_ECHO, 5},
        {"one at a time, last late with a parity error", 1, last, last, parity, LINK_NO_ECHO, 5},
        {"one at a time, last late with a framing error", 1, last, last, framing, LINK_NO_ECHO, 5},
        {"one at a time, last late with an overrun", 1, last, last, overrun, LINK_NO_ECHO, 5},
        {"one at a time, one before the last late", 1, last - 1, -1, nullptr, LINK_NO_ECHO, 0},
        {"all at once, late from the ninth", 16, 8, -1, nullptr, LINK_OK, 1},
        {"all at once, the first late one different", 16, 8, 8, different, LINK_NO_ECHO, 5},
        {"all at once, the first late one with a parity error", 16, 8, 8, parity, LINK_NO_ECHO, 5},
        {"all at once, a later late one different", 16, 8, last, different, LINK_LINE_ERROR, 5},
        {"all at once, a later late one with a framing error", 16, 8, 10, framing, LINK_LINE_ERROR,
         5},
    };
    // The test puts each echo on the bus itself, by the character's place in
    // its request; the radio hears the last one as it arrives.
    const auto radio_hears = bus.on_write;
    // The bus must not add its own echo, or each character would come back twice.
    bus.echo = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        session.pacing.send_ahead = k.ahead;
        radio.requests.clear();
        radio.answer = [](const Request& r) -> std::optional<Bytes> {
            return frame(r.opcode, 2, r.address, {0x00, 0x42});
        };
        int at = -1;
        bus.on_write = [&](uint8_t ch) {
            // The SOM cannot occur among expanded characters, so it marks the start of each
            // attempt and the count needs no reset between retries.
            at = ch == STX_REQUEST_SOM ? 0 : at + 1;
            // Set before the radio is called below, because the radio times its reply from the
            // wire's end plus this delay; set later, the reply could come ahead of the late echo.
            bus.echo_extra_us = at >= k.late_from ? late_us : 0;
            const RxChar back = at == k.garbled ? k.garble(ch) : RxChar{ch, 0};
            // The write has already moved wire_free_us to the end of this character, so characters
            // sent ahead get their echoes one after another.
            bus.arrive(bus.wire_free_us() + bus.echo_extra_us, back.ch, back.errors);
            radio_hears(ch);
        };
        uint8_t buffer[STX_REPLY_ROOM];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        EXPECT_EQ(transact(buffer), k.want);
        EXPECT_EQ(radio.requests.size(), k.heard);
        if (k.want == LINK_OK) {
            EXPECT_EQ(buffer[7], 0x42);
        } else {
            EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](uint8_t b) {
                return b == 0xEE;
            })) << "the answer to a request not known to be heard was taken";
        }
        // A wrong character is no late echo: a run that fails by it is not
        // blamed on a delaying adapter.
        if (k.want == LINK_NO_ECHO && k.garble) {
            EXPECT_EQ(session.learnt.late_echo_us, -1);
        }
        // The next case starts on a quiet bus.
        bus.sleep_until_us(bus.now_us() + 1'000'000);
        // Drops only what has arrived by now, so the clock has to move on first.
        bus.discard_input();
    }
    // The lambda above refers to locals of the loop and must not stay installed after it.
    bus.on_write = radio_hears;
}

TEST_F(ReplyTest, RefusalIsRetriedUntilAnAttemptSucceeds) {
    int answered = 0;
    radio.answer = [&](const Request& r) -> std::optional<Bytes> {
        // The first two attempts are refused. The third gets one payload byte although five were
        // asked for, and that is accepted: the reply's own length counts.
        if (answered++ < 2) return frame(0x0025, 0, 0, {});
        return frame(r.opcode, 1, r.address, {0x99});
    };
    uint8_t buffer[STX_REPLY_ROOM] = {};
    EXPECT_EQ(transact(buffer), LINK_OK);
    EXPECT_EQ(radio.requests.size(), 3u);
    EXPECT_EQ(buffer[6], 0x99);
}

TEST_F(ReplyTest, ReplyRecordHoldsHeaderAndPayloadCutToTheCallersRoom) {
    radio.answer = [](const Request&) -> std::optional<Bytes> {
        // The address differs from the requested 0xB600, and the reply is taken all the same.
        return frame(0x1279, 4, 0xB60F, {0xA1, 0xA2, 0xA3, 0xA4});
    };
    uint8_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    ASSERT_EQ(transact(buffer), LINK_OK);
    const Bytes record{0xEE, 0x12, 0x79, 0x04, 0xB6, 0x0F, 0xA1, 0xA2, 0xA3, 0xA4, 0xEE};
    EXPECT_EQ(Bytes(buffer, buffer + 11), record);

    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // Room counts from index 0, which is never written, so 8 leaves the header's five bytes and
    // two of payload. The length byte still says 4: what was received, not what was copied.
    ASSERT_EQ(transact(buffer, 8), LINK_OK);
    const Bytes cut{0xEE, 0x12, 0x79, 0x04, 0xB6, 0x0F, 0xA1, 0xA2, 0xEE, 0xEE};
    EXPECT_EQ(Bytes(buffer, buffer + 10), cut);
}

TEST_F(ReplyTest, RecordLengthIsTheNumberOfPayloadBytesReceived) {
    // Length characters '0' 'A': one payload byte by their low nibbles, though
    // the pair decodes to 0x11; the checksum is right for what was sent.
    Bytes chars = frame(OP_READ_MEMORY, 1, 0xB600, {0x42});
    // Indexes 5 and 6 are the length pair. 'A' in place of '1' raises the decoded value from 0x01
    // to 0x11, so the checksum has to go down by 0x10, or the frame would fail by its sum.
    chars[6] = 'A';
    const uint8_t sum = decode_pair(chars[13], chars[14]);
    expand_byte(static_cast<uint8_t>(sum - 0x10), &chars[13]);
    radio.answer = [&](const Request&) -> std::optional<Bytes> { return chars; };
    uint8_t buffer[STX_REPLY_ROOM];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    ASSERT_EQ(transact(buffer), LINK_OK);
    EXPECT_EQ(buffer[3], 1);
    EXPECT_EQ(buffer[6], 0x42);
    EXPECT_EQ(buffer[7], 0xEE);
}

TEST_F(ReplyTest, ReplyOfLengthZeroIsThirteenCharactersAndCopiesOnlyTheHeader) {
    const Bytes empty = frame(0x0023, 0, 0x0102, {});
    ASSERT_EQ(empty.size(), 13u);
    radio.answer = [&](const Request&) -> std::optional<Bytes> { return empty; };
    uint8_t buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    ASSERT_EQ(transact(buffer), LINK_OK);
    // The checksum is not part of the record, so index 6 keeps its 0xEE.
    const Bytes record{0xEE, 0x00, 0x23, 0x00, 0x01, 0x02, 0xEE};
    EXPECT_EQ(Bytes(buffer, buffer + 7), record);
}

TEST_F(LinkTest, RequestCarriesThePayloadExpanded) {
    // One buffer serves both ways: the payload is read from index 0 on, whereas a reply's record
    // starts at index 1.
    uint8_t buffer[STX_REPLY_ROOM] = {0x00, 0x5A, 0xFF};
    LinkStatus status;
    stx_transact(session, status, buffer, 0x1234, 0x103, 0x0059, 0x04, 3);
    ASSERT_EQ(radio.requests.size(), 1u);
    const Request& r = radio.requests[0];
    EXPECT_EQ(r.opcode, 0x0059);
    EXPECT_EQ(r.length, 0x03);  // the low 8 bits of the length
    EXPECT_EQ(r.address, 0x1234);
    EXPECT_EQ(r.payload, (Bytes{0x00, 0x5A, 0xFF}));
    // 13 characters for a frame without payload plus two for each of the three bytes make 19.
    EXPECT_EQ(bus.written_chars().size(), std::size_t(frame_chars(3)));
}

TEST_F(LinkTest, TransferShowsTheScreenOnceBeforeItStarts) {
    struct CountingVideo : VideoPage {
        int presents = 0;
        void present() override { ++presents; }
    } video;
    platform_set_video(&video);
    bus.echo = false;
    EXPECT_EQ(radio_reset(session), LINK_NO_ECHO);
    // The five attempts made without an echo still count as one: the screen is shown per call, not
    // per attempt.
    EXPECT_EQ(video.presents, 1);
    uint8_t message[4] = {0x09, 0x30};
    uint16_t length = 2;
    LinkStatus status;
    stx_send(session, status, message, length, 0, 0);
    stx_receive(session, status, message, length, 0, 0, 4);
    EXPECT_EQ(video.presents, 3);
    // video is a local, so the platform must let go of it before the test ends.
    platform_set_video(nullptr);
}

// ---- echo wait by rate ---------------------------------------------------

TEST_F(LinkTest, EchoWaitStretchesOnlyWhereACharacterTakesLongerThan20Units) {
    // Ten bits take 8334 us at 1200 baud but 16667 us at 600. At the two faster rates the limit is
    // 23 units from the write; at the two slower ones it is a character time plus 3000 us, 19667
    // us at 600.
    struct Case {
        long baud;
        bool after_char_time;  // the limit counts from one character time on
        int64_t echo_at_us;    // after the write, or after one character time
        LinkStatus want;
    } cases[] = {
        {9600, false, 23 * U, LINK_OK}, {9600, false, 23 * U + 1, LINK_NO_ECHO},
        {1200, false, 23 * U, LINK_OK}, {1200, false, 23 * U + 1, LINK_NO_ECHO},
        {600, true, 3000, LINK_OK},     {600, true, 3001, LINK_NO_ECHO},
        {300, true, 3000, LINK_OK},     {300, true, 3001, LINK_NO_ECHO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        SCOPED_TRACE(c.echo_at_us);
        open_at(c.baud);
        // The bus counts its delay from the end of the character, so a limit counted from the
        // write has the character time taken off.
        bus.echo_extra_us = c.after_char_time ? c.echo_at_us : c.echo_at_us - bus.char_us();
        EXPECT_EQ(radio_reset(session), c.want);
    }
}

// ---- caller's messages ---------------------------------------------------

TEST_F(LinkTest, SendPutsRawOrExpandedMessageOnTheBus) {
    // Expansion leaves the first byte as it is: 0xAB goes out as ':' ';' and 0x05 as '0' '5',
    // while a message of one byte looks the same either way.
    struct Case {
        Bytes message;
        int16_t expanded;
        Bytes wire;
    } cases[] = {
        {{0x09, 0x41}, 0, {0x09, 0x41}},
        {{0x01, 0xAB, 0x05}, 1, {0x01, ':', ';', '0', '5'}},
        {{0x04}, 1, {0x04}},
    };
    for (const Case& c : cases) {
        bus.written.clear();
        Bytes message = c.message;
        uint16_t length = static_cast<uint16_t>(message.size());
        LinkStatus status = -1;
        EXPECT_EQ(
            stx_send(session, status, message.data(), length, c.expanded, 0, int(message.size())),
            LINK_OK);
        EXPECT_EQ(bus.written_chars(), c.wire);
        EXPECT_EQ(message, c.message);  // no reply wanted: the message stays
    }
}

TEST_F(LinkTest, SendOfAByteAbove0x7FCannotEchoOnSevenDataBits) {
    // The bus returns just the low 7 bits, so 0xFF comes back as 0x7F and counts as a different
    // character.
    uint8_t message[1] = {0xFF};
    uint16_t length = 1;
    LinkStatus status;
    EXPECT_EQ(stx_send(session, status, message, length, 0, 0, 1), LINK_LINE_ERROR);
    bus.written.clear();
    stx_send_ff(session);
    EXPECT_EQ(bus.written_chars(), Bytes{0xFF});
}

TEST_F(LinkTest, SendWithReplyTakesTheNextMessageEndedBySilence) {
    // Takes the place of the radio's responder, so the radio stays out of these exchanges. The
    // reply's first character is complete 5000 us and one character time after the write, which
    // puts it behind the echo of 0x30.
    bus.on_write = [&](uint8_t ch) {
        if (ch == 0x30) bus.arrive_all(bus.now_us() + 5000, {0x01, '1', '2', 0x10, '3'});
    };
    uint8_t message[8] = {0x09, 0x30};
    uint16_t length = 2;
    LinkStatus status;
    ASSERT_EQ(stx_send(session, status, message, length, 0, 1, 8), LINK_OK);
    // No stop at DLE without the acknowledge option, and no acknowledgement.
    EXPECT_EQ(Bytes(message, message + length), (Bytes{0x01, '1', '2', 0x10, '3'}));
    EXPECT_EQ(bus.written_chars(), (Bytes{0x09, 0x30}));

    // The call has overwritten length with the reply's 5, so it must be set again before the next
    // send.
    length = 1;
    message[0] = 0x05;
    bus.on_write = [&](uint8_t) { bus.arrive_all(bus.now_us() + 5000, {0x01, '1', '2', '3'}); };
    // The expanded option applies to the reply as well: '1' '2' becomes 0x12 and the lone '3' is
    // dropped.
    ASSERT_EQ(stx_send(session, status, message, length, 1, 1, 8), LINK_OK);
    EXPECT_EQ(Bytes(message, message + length), (Bytes{0x01, 0x12}));
}

// Calls stx_receive with message and length preset to marks, so a test can tell a delivered
// message from one left alone. Use received() only after a delivery: with length still 0xBEEF it
// would read far past the end of message.
class ReceiveTest : public LinkTest {
  protected:
    LinkStatus receive(int16_t expanded, int16_t acknowledge, int room = 600) {
        message.assign(room, 0xEE);
        length = 0xBEEF;
        LinkStatus status = -1;
        const LinkStatus result =
            stx_receive(session, status, message.data(), length, expanded, acknowledge, room);
        EXPECT_EQ(status, result);
        return result;
    }
    Bytes received() const { return Bytes(message.begin(), message.begin() + length); }
    Bytes message;
    uint16_t length = 0;
};

TEST_F(ReceiveTest, DisplayMessagesAreAcknowledgedAsTheirSelectorAsks) {
    // An acknowledgement needs a first character 0x01, the option and a closing 0x10 together.
    // Selector 0x24 then draws 0x19 0x00 and 0x50 draws 0x19 alone; with one of the three missing
    // nothing is written.
    struct Case {
        Bytes incoming;
        int16_t acknowledge;
        Bytes message;
        Bytes ack;
    } cases[] = {
        {{0x01, 0x24, 'A', 0x10}, 1, {0x01, 0x24, 'A', 0x10}, {0x19, 0x00}},
        {{0x01, 0x50, 'A', 0x10}, 1, {0x01, 0x50, 'A', 0x10}, {0x19}},
        {{0x01, 0x24, 'A'}, 1, {0x01, 0x24, 'A'}, {}},              // silence ends it
        {{0x02, 0x24, 'A', 0x10}, 1, {0x02, 0x24, 'A', 0x10}, {}},  // not a display message
        {{0x01, 0x24, 0x10, 'B'}, 0, {0x01, 0x24, 0x10, 'B'}, {}},  // no acknowledge option
    };
    for (const Case& c : cases) {
        bus.written.clear();
        bus.arrive_all(bus.now_us() + 1000, c.incoming);
        ASSERT_EQ(receive(0, c.acknowledge), LINK_OK);
        EXPECT_EQ(received(), c.message);
        EXPECT_EQ(bus.written_chars(), c.ack);
        bus.sleep_until_us(bus.now_us() + 1'000'000);
        bus.discard_input();
    }
}

TEST_F(ReceiveTest, DleEndsAMessageOnlyWithTheAcknowledgeOption) {
    const int64_t dle_at = bus.arrive_all(bus.now_us() + 1000, {0x01, 0x50, 0x10});
    bus.arrive(dle_at + 100 * U, 'B');  // after the acknowledgement's echo
    ASSERT_EQ(receive(0, 1), LINK_OK);
    EXPECT_EQ(received(), (Bytes{0x01, 0x50, 0x10}));
    EXPECT_EQ(bus.written_chars(), Bytes{0x19});
    // Only 'B' is left: the acknowledgement's echo has been read, and the call returned without
    // waiting for more.
    EXPECT_EQ(bus.pending(), 1u);
}

TEST_F(ReceiveTest, FailedAcknowledgementStillDeliversTheMessage) {
    // The message arrives whole; it is the acknowledgement that gets no echo, and the status
    // speaks of that alone.
    bus.echo = false;
    bus.arrive_all(bus.now_us() + 1000, {0x01, 0x24, 0x10});
    EXPECT_EQ(receive(0, 1), LINK_NO_ECHO);
    EXPECT_EQ(received(), (Bytes{0x01, 0x24, 0x10}));
}

TEST_F(ReceiveTest, MessageBeginsWithACharacterHavingBits5And6Clear) {
    // A start needs ch & 0x60 to be zero. The first five characters have at least one of these
    // bits set and are skipped; 0x9F has neither. Inside the message the rule no longer applies,
    // so the second 0x20 is kept.
    bus.arrive_all(bus.now_us() + 1000, {0x20, 0x41, 0x60, 0xE0, 0x7F, 0x9F, 0x20, 0x05});
    ASSERT_EQ(receive(0, 0), LINK_OK);
    EXPECT_EQ(received(), (Bytes{0x9F, 0x20, 0x05}));
}

TEST_F(ReceiveTest, NothingWithin1900UnitsLeavesTheMessageAlone) {
    const int64_t start = bus.now_us();
    // One microsecond past the limit; the clock check below shows that the call did not wait for
    // it.
    bus.arrive(start + 1900 * U + 1, 0x01);
    EXPECT_EQ(receive(0, 0), LINK_TIMEOUT);
    EXPECT_EQ(length, 0xBEEF);
    EXPECT_EQ(bus.now_us(), start + 1900 * U);
    EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(ReceiveTest, LineErrorInAMessageEndsTheCallWithoutDelivery) {
    const int64_t t = bus.now_us() + 1000;
    bus.arrive(t, 0x01);
    // The message has begun with a good 0x01, yet nothing of it is handed over once a later
    // character is bad.
    bus.arrive(t + 10000, 0x24, RX_PARITY);
    EXPECT_EQ(receive(0, 0), LINK_PARITY_ERROR);
    EXPECT_EQ(length, 0xBEEF);
    bus.arrive(bus.now_us() + 1000, 0x01);
    bus.arrive(bus.now_us() + 2000, 0x24, RX_FRAMING);
    EXPECT_EQ(receive(0, 0), LINK_LINE_ERROR);
}

TEST_F(ReceiveTest, MessageHoldsAtMost511CharactersAndIsCutToRoom) {
    bus.arrive_all(bus.now_us() + 1000, Bytes(600, 0x01));
    ASSERT_EQ(receive(0, 0), LINK_OK);
    EXPECT_EQ(length, 511);

    // If the call stopped reading at 511 characters, 89 are still to come. With ten bits at 1200
    // baud they take 89 * 8334 us, about 0.74 s, so one second lets them pass.
    bus.sleep_until_us(bus.now_us() + 1'000'000);
    bus.discard_input();
    bus.arrive_all(bus.now_us() + 1000, Bytes(20, 0x01));
    // The message vector is just 6 bytes long here, so a byte copied past room would land outside
    // it.
    ASSERT_EQ(receive(0, 0, 6), LINK_OK);
    EXPECT_EQ(length, 6);
}

TEST_F(ReceiveTest, ExpandedMessageDecodesPairsAndNeverReadsPastTheEnd) {
    // 0x01 stands raw, '2' '4' gives 0x24 and ':' ';' gives 0xAB. Pairing the '7' would take a
    // character beyond the six received.
    bus.arrive_all(bus.now_us() + 1000, {0x01, '2', '4', ':', ';', '7'});
    ASSERT_EQ(receive(1, 0), LINK_OK);
    EXPECT_EQ(received(), (Bytes{0x01, 0x24, 0xAB}));
    EXPECT_EQ(message[3], 0xEE);
}

TEST_F(ReceiveTest, WhatArrivedBeforeTheCallIsStillReceived) {
    // The bus monitor shows traffic that came while it read the keyboard.
    bus.arrive_all(bus.now_us() - 20000, {0x01, 0x50, 'A'});
    // Receiving must not drop waiting input at its start, as a framed transfer does.
    ASSERT_EQ(receive(0, 0), LINK_OK);
    EXPECT_EQ(received(), (Bytes{0x01, 0x50, 'A'}));
}

// ---- a line that never stops ------------------------------------------------

// A device that always has another character waiting, as a pseudo-terminal has
// when its other end writes without pause: 'x' after 'x', 10 us apart, however
// late it is, for 20 s once it starts (after what is scheduled has been read).
class FloodingBus : public ScriptedBus {
  public:
    // While the flood lasts, a call moves the clock 10 us and returns a character even when the
    // deadline has passed. A caller that relies on a failed read to end its wait stays caught, so
    // it has to compare the clock itself.
    bool read_char(RxChar& out, int64_t deadline_us) override {
        // The cap of 2,000,000 characters at 10 us makes the 20 s. It lets a wait with no limit of
        // its own finish, so the test fails by the clock instead of hanging.
        if (flooding && pending() == 0 && flooded < 2'000'000) {
            ++flooded;
            sleep_until_us(now_us() + 10);
            out = RxChar{'x', 0};
            return true;
        }
        return ScriptedBus::read_char(out, deadline_us);
    }
    bool flooding = false;
    long flooded = 0;
};

// 'x' (0x78) is not a reply's SOM and, with bits 5 and 6 set, cannot start a message either, so
// each wait has to end by time.
TEST(FloodedLine, WaitsForAStartCharacterEndAtTheirLimit) {
    constexpr int64_t U = LINK_UNIT_US;
    // The limits are upper bounds: 36 units of quiet, 23 for each character's echo and 1900 for
    // the start of an answer, with 9500 more for the framed request's second attempt. The receive
    // may run over by one flood character, 10 us.
    struct Case {
        const char* what;
        int op;  // 0 framed request, 1 send with reply, 2 receive
        LinkStatus want;
        int64_t limit_us;  // from the call's start
    } cases[] = {
        // No reply SOM by 1900 units; the next attempt finds the bus busy.
        {"framed request", 0, LINK_BUS_BUSY, (36 + 13 * 23 + 1900 + 9500) * U},
        {"send with reply", 1, LINK_TIMEOUT, (36 + 2 * 23 + 1900) * U},
        {"receive", 2, LINK_TIMEOUT, 1900 * U + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Constructing the bus also installs it as the platform's clock and destroying it takes it
        // out, so each case has its own time.
        FloodingBus bus;
        BusSession session{&bus};
        // The bus's own limits alone: no adapter's delay on top.
        session.pacing = {1, 0};
        const std::size_t request_chars = c.op == 0 ? 13 : 2;
        bus.on_write = [&](uint8_t) {
            // The flood starts with the last character of the request; any earlier it would
            // disturb the quiet wait or the echoes before it.
            if (bus.written.size() == request_chars) bus.flooding = true;
        };
        if (c.op == 2) bus.flooding = true;
        const int64_t start = bus.now_us();
        uint8_t buffer[STX_REPLY_ROOM] = {0x09, 0x30};
        uint16_t length = 2;
        LinkStatus status = -1;
        if (c.op == 0) stx_transact(session, status, buffer, 0, 0, OP_RESET, 0x04, 0);
        if (c.op == 1) stx_send(session, status, buffer, length, 0, 1);
        if (c.op == 2) stx_receive(session, status, buffer, length, 0, 0);
        EXPECT_EQ(status, c.want);
        EXPECT_LE(bus.now_us() - start, c.limit_us);
    }
}

}  // namespace
}  // namespace hx::test
