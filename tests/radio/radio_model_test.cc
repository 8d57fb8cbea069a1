#include "radio/radio_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "pc_side.h"
#include "radio/sim_bus.h"

namespace hx {
namespace {

using test::collapse;
using test::Heard;
using test::PcSide;
using test::request;
using test::with_checksum;
using Bytes = std::vector<uint8_t>;

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RadioModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bus.attach(&radio);
        open_at(1200);
    }
    void open_at(long baud) {
        LineSettings line;
        line.baud = baud;
        ASSERT_EQ(bus.open("sim", line), 0);
    }
    // The reply to a request, decoded after its SOM.
    Bytes answer(const Bytes& chars) {
        Heard h = pc.exchange(chars);
        last = h;
        if (h.chars.empty()) return {};
        EXPECT_EQ(h.chars[0], RADIO_REPLY_SOM);
        return collapse(h.chars);
    }
    int64_t time_of(WireDir dir, size_t nth_from_end, bool end) const {
        std::vector<WireEvent> picked;
        for (const WireEvent& e : bus.log()) {
            if (e.dir == dir) picked.push_back(e);
        }
        const WireEvent& e = picked.at(picked.size() - 1 - nth_from_end);
        return end ? e.end_ns : e.start_ns;
    }

    SimBus bus;
    RadioModel radio;
    PcSide pc{bus};
    Heard last;
};

TEST(RadioMemory, FactoryCodeplugHasValidChecksumsAndDefaultPass) {
    std::vector<uint8_t> mem(RADIO_MEMORY_SIZE);
    radio_factory_memory(mem.data());
    EXPECT_TRUE(radio_codeplug_valid(mem.data()));
    EXPECT_EQ(mem[RADIO_PASS_ADDRESS], 0x2A);
    EXPECT_EQ(0, std::memcmp(mem.data() + RADIO_CODEPLUG_BASE, "HX715", 5));
    mem[RADIO_CODEPLUG_BASE + 0x100] ^= 1;
    EXPECT_FALSE(radio_codeplug_valid(mem.data()));
}

// Each command's reply, byte for byte (before the checksum is appended).
TEST_F(RadioModelTest, AnswersEachCommandByteForByte) {
    radio.memory()[0xFFFF] = 0x11;
    radio.memory()[0x0000] = 0x22;
    const Bytes codeplug(radio.memory() + RADIO_CODEPLUG_BASE,
                         radio.memory() + RADIO_CODEPLUG_BASE + 15);
    Bytes first_block = {0x00, 0x79, 0x10, 0xB6, 0x00, 0x00};
    first_block.insert(first_block.end(), codeplug.begin(), codeplug.end());

    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    const Case cases[] = {
        {"begin transfer", request(0x0021, 0, 0), {0x00, 0x21, 0x00, 0x00, 0x00}},
        {"reset", request(0x0023, 0, 0), {0x00, 0x23, 0x00, 0x00, 0x00}},
        {"read the pass byte",
         request(0x0079, 2, 0xFFBF),
         {0x00, 0x79, 0x02, 0xFF, 0xBF, 0x00, 0x2A}},
        {"read a codeplug block", request(0x0079, 16, 0xB600), first_block},
        {"read across the top of memory",
         request(0x0079, 3, 0xFFFF),
         {0x00, 0x79, 0x03, 0xFF, 0xFF, 0x00, 0x11, 0x22}},
        {"read of the pad byte alone",
         request(0x0079, 1, 0xB600),
         {0x00, 0x79, 0x01, 0xB6, 0x00, 0x00}},
        {"write",
         request(0x0059, 4, 0x1234, {0x00, 0xAA, 0xBB, 0xCC}),
         {0x00, 0x59, 0x00, 0x12, 0x34}},
        {"rate command", request(0x002E, 2, 0, {0x00, '3'}), {0x00, 0x2E, 0x00, 0x00, 0x00}},
        {"unknown rate digit", request(0x002E, 2, 0, {0x00, '9'}), {0x00, 0x25, 0x00, 0x00, 0x00}},
        {"unknown opcode", request(0x0142, 0, 0x0102), {0x01, 0x25, 0x00, 0x01, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer(c.request), with_checksum(c.reply));
        EXPECT_FALSE(last.has_errors());
        EXPECT_EQ(last.chars.size(), 1 + 2 * (c.reply.size() + 1));
    }
    EXPECT_EQ(radio.memory()[0x1234], 0xAA);
    EXPECT_EQ(radio.memory()[0x1236], 0xCC);
    EXPECT_EQ(radio.memory()[0x1237], 0xFF);
}

TEST_F(RadioModelTest, BeginTransferTravelsAsThirteenCharacters) {
    Heard h = pc.exchange(request(0x0021, 0, 0));
    const Bytes expected = {0x1C, '0', '0', '2', '1', '0', '0', '0', '0', '0', '0', '=', '?'};
    EXPECT_EQ(h.chars, expected);
}

TEST_F(RadioModelTest, IgnoresRequestsWithABadChecksumOrCutShort) {
    Bytes bad = request(0x0021, 0, 0);
    bad.back() = '>';
    EXPECT_TRUE(answer(bad).empty());
    Bytes cut = request(0x0079, 2, 0xFFBF);
    cut.resize(cut.size() - 2);
    EXPECT_TRUE(answer(cut).empty());
    // A cut-off request does not spoil the next one.
    EXPECT_EQ(answer(request(0x0021, 0, 0)), with_checksum({0x00, 0x21, 0x00, 0x00, 0x00}));
}

TEST_F(RadioModelTest, ReportsEveryMemoryWrite) {
    std::vector<std::pair<uint16_t, int>> writes;
    radio.on_memory_written([&](uint16_t a, int n) { writes.push_back({a, n}); });
    answer(request(0x0059, 3, 0xB600, {0x00, 0x01, 0x02}));
    answer(request(0x0059, 1, 0xB600, {0x00}));  // the pad alone writes nothing
    answer(request(0x0079, 2, 0xB600));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::make_pair(uint16_t{0xB600}, 2));
}

TEST_F(RadioModelTest, CorruptWriteKeepsOneWrongByteAndAcknowledgesAsUsual) {
    const Bytes write = request(0x0059, 4, 0xB610, {0x00, 0x11, 0x22, 0x33});
    const Bytes acknowledged = answer(write);
    radio.set_faults({{RadioFault::CORRUPT_WRITE, radio.requests_started() + 1, 1}});
    EXPECT_EQ(answer(request(0x0059, 4, 0xB620, {0x00, 0x44, 0x55, 0x66})).size(),
              acknowledged.size());
    answer(request(0x0059, 4, 0xB630, {0x00, 0x77, 0x88, 0x99}));  // the fault is over
    const uint8_t* m = radio.memory();
    EXPECT_EQ(Bytes(m + 0xB610, m + 0xB613), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(Bytes(m + 0xB620, m + 0xB623), (Bytes{0xBB, 0x55, 0x66}));
    EXPECT_EQ(Bytes(m + 0xB630, m + 0xB633), (Bytes{0x77, 0x88, 0x99}));
}

TEST_F(RadioModelTest, ReplyStartsAfterTheTurnaround) {
    pc.exchange(request(0x0021, 0, 0));
    const int64_t request_end = time_of(WireDir::PC_SENT, 0, true);
    int64_t som_start = 0;
    for (const WireEvent& e : bus.log()) {
        if (e.dir == WireDir::PEER_SENT && e.ch == RADIO_REPLY_SOM) som_start = e.start_ns;
    }
    EXPECT_EQ(som_start - request_end, RADIO_TURNAROUND_NS);
}

TEST_F(RadioModelTest, SwitchesItsRateOnlyAfterAnswering) {
    EXPECT_EQ(answer(request(0x002E, 2, 0, {0x00, '0'})),
              with_checksum({0x00, 0x2E, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(last.has_errors());  // the whole reply still at 1200 bit/s
    EXPECT_EQ(radio.baud_at(bus.now_ns()), 9600);

    // At the old rate the radio no longer understands the PC.
    EXPECT_TRUE(answer(request(0x0021, 0, 0)).empty() || last.has_errors());

    bus.close();
    open_at(9600);
    EXPECT_EQ(answer(request(0x0021, 0, 0)), with_checksum({0x00, 0x21, 0x00, 0x00, 0x00}));
    const int64_t som_start = time_of(WireDir::PEER_SENT, 12, false);
    EXPECT_EQ(time_of(WireDir::PEER_SENT, 11, false) - som_start, 1'041'666);

    EXPECT_EQ(answer(request(0x002E, 2, 0, {0x00, '3'})),
              with_checksum({0x00, 0x2E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(radio.baud_at(bus.now_ns()), 1200);
}

// Display messages: the bytes of one, and each waits for its acknowledgement.
TEST_F(RadioModelTest, DigitKeyAppearsInTheDisplayText) {
    Heard h = pc.exchange({RADIO_KEY_MESSAGE, 0x37}, 100'000);
    const Bytes expected = {0x01, 0x50, 'C', 'H', ' ', '1', '5', 0x10};
    EXPECT_EQ(h.chars, expected);
    pc.send({RADIO_DISPLAY_ACK});
    h = pc.exchange({RADIO_KEY_MESSAGE, 0x3D}, 100'000);  // '0'
    EXPECT_EQ(h.chars, (Bytes{0x01, 0x50, 'C', 'H', '1', '5', '0', 0x10}));
    pc.send({RADIO_DISPLAY_ACK});
    // The release code changes nothing and says nothing.
    EXPECT_TRUE(pc.exchange({RADIO_KEY_MESSAGE, 0x3F}, 1'000'000).chars.empty());
}

TEST_F(RadioModelTest, IndicatorKeysToggle) {
    struct Case {
        uint8_t code;
        Bytes first, second;
    };
    const Case cases[] = {
        {0x4B, {0x01, 0x63, 0x31, 0x10}, {0x01, 0x63, 0x30, 0x10}},  // Scan
        {0x4E, {0x01, 0x63, 0x32, 0x10}, {0x01, 0x63, 0x30, 0x10}},  // DTMF
        {0x45, {0x01, 0x66, 0x34, 0x10}, {0x01, 0x66, 0x30, 0x10}},  // User 1
        {0x48, {0x01, 0x67, 0x38, 0x10}, {0x01, 0x67, 0x30, 0x10}},  // User 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(pc.exchange({RADIO_KEY_MESSAGE, c.code}, 100'000).chars, c.first);
        pc.send({RADIO_DISPLAY_ACK});
        EXPECT_EQ(pc.exchange({RADIO_KEY_MESSAGE, c.code}, 100'000).chars, c.second);
        pc.send({RADIO_DISPLAY_ACK});
    }
}

TEST_F(RadioModelTest, UnacknowledgedDisplayMessageIsSentThreeTimesThenDropped) {
    pc.send({RADIO_KEY_MESSAGE, 0x4B});
    Heard h = pc.listen(2 * RADIO_ACK_WAIT_NS / 1000);
    EXPECT_EQ(h.chars.size(), 3u * 4u);
    pc.send({RADIO_KEY_MESSAGE, 0x4B});  // the radio goes on taking keys
    EXPECT_EQ(pc.listen(100'000).chars, (Bytes{0x01, 0x63, 0x30, 0x10}));
}

// A display message that nothing prompted (here one sent again for want of
// its acknowledgement) never starts inside a message of the PC's, even one
// that pauses between its characters, nor before the PC has been quiet a while.
TEST_F(RadioModelTest, UnpromptedDisplayNeverBreaksIntoThePcsMessage) {
    pc.send({RADIO_KEY_MESSAGE, 0x4B});
    EXPECT_EQ(pc.listen(100'000).chars, (Bytes{0x01, 0x63, 0x31, 0x10}));
    const int64_t resend_due = time_of(WireDir::PEER_SENT, 0, true) + RADIO_ACK_WAIT_NS;
    // A key message whose second character comes late, the resend falling due between.
    bus.sleep_until_us((resend_due - 50'000'000) / 1000);
    pc.send({RADIO_KEY_MESSAGE});
    bus.sleep_until_us((resend_due + 100'000'000) / 1000);
    pc.send({0x4B});
    const int64_t key_start = time_of(WireDir::PC_SENT, 1, false);
    const int64_t key_end = time_of(WireDir::PC_SENT, 0, true);
    pc.listen(3 * RADIO_ACK_WAIT_NS / 1000);
    for (const WireEvent& e : bus.log()) {
        if (e.dir != WireDir::PEER_SENT || e.start_ns < key_start) continue;
        EXPECT_GE(e.start_ns, key_end + RADIO_QUIET_NS) << "a radio character at " << e.start_ns;
    }
    EXPECT_EQ(radio.display().on[3], 0x00);  // the second Scan was taken
}

// After the radio's reply to a request it is the PC's turn: a display message
// sent again for want of its acknowledgement waits for a quiet bus.
TEST_F(RadioModelTest, UnpromptedDisplayLeavesThePcItsTurnAfterAReply) {
    pc.send({RADIO_KEY_MESSAGE, 0x4B});
    EXPECT_EQ(pc.listen(100'000).chars, (Bytes{0x01, 0x63, 0x31, 0x10}));
    const int64_t resend_due = time_of(WireDir::PEER_SENT, 0, true) + RADIO_ACK_WAIT_NS;
    bus.sleep_until_us((resend_due - 150'000'000) / 1000);
    EXPECT_FALSE(answer(request(0x0079, 2, 0xFFBF)).empty());  // its reply ends after the due time
    const int64_t reply_end = time_of(WireDir::PEER_SENT, 0, true);
    ASSERT_GT(reply_end, resend_due);
    pc.listen(2 * RADIO_ACK_WAIT_NS / 1000);
    for (const WireEvent& e : bus.log()) {
        if (e.dir != WireDir::PEER_SENT || e.start_ns <= reply_end) continue;
        EXPECT_GE(e.start_ns, reply_end + RADIO_QUIET_NS) << "a radio character at " << e.start_ns;
    }
}

// The start byte brings the whole front cover; selector 0x24 wants 0x19 0x00.
TEST_F(RadioModelTest, StartByteSendsTheFrontCoverOneMessageAtATime) {
    Heard echo = pc.send({0xFF});
    ASSERT_EQ(echo.chars, Bytes{0x7F});  // a 7-bit line cannot carry the top bit
    const Bytes expected[] = {
        {0x01, 0x20, 0x10},
        {0x01, 0x50, 'C', 'H', ' ', ' ', '1', 0x10},
        {0x01, 0x60, '0', '0', '0', '0', '0', '2', '0', '0', '0', '2', 0x10},
        {0x01, 0x70, '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 0x10},
        {0x01, 0x24, '0', 0x10},
    };
    for (const Bytes& msg : expected) {
        EXPECT_EQ(pc.listen(100'000).chars, msg);
        pc.send({RADIO_DISPLAY_ACK});
    }
    // 0x19 alone does not acknowledge selector 0x24: it comes again.
    const int64_t ack_wait_us = RADIO_ACK_WAIT_NS / 1000 + 100'000;
    EXPECT_EQ(pc.next_message(ack_wait_us).chars, expected[4]);
    pc.send({RADIO_DISPLAY_ACK, 0x00});
    EXPECT_TRUE(pc.next_message(ack_wait_us).chars.empty());
}

// With a period the radio speaks of its own accord: the battery, flagged to
// flash, turns from lit to flashing and back, one message a period, each
// waiting for its acknowledgement; keys are still answered in between.
TEST_F(RadioModelTest, DisplayEveryPeriodTogglesTheBatteryOnItsOwn) {
    constexpr int64_t PERIOD_NS = 500'000'000;
    radio.set_display_every(PERIOD_NS);
    EXPECT_EQ(radio.display().flash[5], 0x02);
    const int64_t start = bus.now_ns();
    EXPECT_EQ(pc.next_message(600'000).chars, (Bytes{0x01, 0x65, 0x30, 0x10}));  // flashing
    EXPECT_GE(time_of(WireDir::PEER_SENT, 3, false) - start, PERIOD_NS);
    pc.send({RADIO_DISPLAY_ACK});
    EXPECT_EQ(pc.exchange({RADIO_KEY_MESSAGE, 0x4B}, 100'000).chars,
              (Bytes{0x01, 0x63, 0x31, 0x10}));
    pc.send({RADIO_DISPLAY_ACK});
    EXPECT_EQ(pc.next_message(600'000).chars, (Bytes{0x01, 0x65, 0x32, 0x10}));  // lit again
    pc.send({RADIO_DISPLAY_ACK});
    radio.set_display_every(0);
    EXPECT_TRUE(pc.next_message(1'000'000).chars.empty());
}

// What each fault does to the PC's view of a request and its reply.
TEST_F(RadioModelTest, FaultsSpoilTheExchangeAsNamed) {
    const Bytes req = request(0x0079, 2, 0xFFBF);
    const Bytes good =
        test::expand(0x1C, with_checksum({0x00, 0x79, 0x02, 0xFF, 0xBF, 0x00, 0x2A}));
    struct Case {
        RadioFault fault;
        std::function<void(const Heard& echo, const Heard& reply)> check;
    };
    const Case cases[] = {
        {RadioFault::PARITY_ERROR,
         [&](const Heard&, const Heard& r) {
             ASSERT_EQ(r.chars, good);
             EXPECT_EQ(r.errors[3], RX_PARITY);
         }},
        {RadioFault::NO_REPLY, [&](const Heard&, const Heard& r) { EXPECT_TRUE(r.chars.empty()); }},
        {RadioFault::BROKEN_REPLY,
         [&](const Heard&, const Heard& r) {
             EXPECT_EQ(r.chars, Bytes(good.begin(), good.begin() + 8));
         }},
        {RadioFault::BAD_CHECKSUM,
         [&](const Heard&, const Heard& r) {
             ASSERT_EQ(r.chars.size(), good.size());
             EXPECT_EQ(Bytes(r.chars.begin(), r.chars.end() - 2),
                       Bytes(good.begin(), good.end() - 2));
             EXPECT_NE(r.chars, good);
         }},
        {RadioFault::NO_ECHO,
         [&](const Heard& e, const Heard& r) {
             EXPECT_TRUE(e.chars.empty());
             EXPECT_TRUE(r.chars.empty());  // the PC gave up after the first character
         }},
        {RadioFault::WRONG_ECHO,
         [&](const Heard& e, const Heard& r) {
             ASSERT_EQ(e.chars.size(), req.size());
             EXPECT_NE(e.chars, req);
             EXPECT_TRUE(r.chars.empty());
         }},
        {RadioFault::REFUSE,
         [&](const Heard&, const Heard& r) {
             EXPECT_EQ(r.chars, test::expand(0x1C, with_checksum({0x00, 0x25, 0x00, 0xFF, 0xBF})));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(radio_fault_name(c.fault));
        radio.set_faults({{c.fault, radio.requests_started() + 1, 1}});
        const Heard echo = pc.send(req);
        const Heard reply = pc.listen();
        c.check(echo, reply);
        // Only the one request was spoiled.
        EXPECT_EQ(pc.exchange(req).chars, good);
    }
}

// An echo fault narrowed to the k-th character of a request (the SOM being the
// first) spoils that character's echo and no other.
TEST_F(RadioModelTest, EchoFaultOnOneCharacterSpoilsOnlyItsEcho) {
    const Bytes req = request(0x0079, 2, 0xFFBF);
    const Bytes good =
        test::expand(0x1C, with_checksum({0x00, 0x79, 0x02, 0xFF, 0xBF, 0x00, 0x2A}));
    for (RadioFault fault : {RadioFault::NO_ECHO, RadioFault::WRONG_ECHO}) {
        for (size_t k : {size_t{1}, size_t{2}, size_t{7}, req.size()}) {
            SCOPED_TRACE(std::string(radio_fault_name(fault)) + " on character " +
                         std::to_string(k));
            radio.set_faults({{fault, radio.requests_started() + 1, 1, static_cast<int>(k)}});
            for (uint8_t ch : req) bus.write_char(ch);  // no waiting for the echoes
            const Heard heard = pc.listen();
            if (fault == RadioFault::NO_ECHO) {
                // The radio heard the whole request and answers it.
                Bytes expected = req;
                expected.erase(expected.begin() + static_cast<long>(k - 1));
                expected.insert(expected.end(), good.begin(), good.end());
                EXPECT_EQ(heard.chars, expected);
                EXPECT_FALSE(heard.has_errors());
            } else {
                // The noise spoils the character for the radio too: no answer.
                ASSERT_EQ(heard.chars.size(), req.size());
                for (size_t i = 0; i < req.size(); ++i) {
                    const bool intact = heard.chars[i] == req[i] && heard.errors[i] == 0;
                    EXPECT_EQ(intact, i != k - 1) << "character " << i + 1;
                }
            }
            EXPECT_EQ(pc.exchange(req).chars, good);  // only the one request was spoiled
        }
    }
}

// Behind a USB serial adapter the radio answers as before, and its own timing
// on the wire is the same.
TEST_F(RadioModelTest, AnswersThroughAnAdapterWithItsOwnTimingUnchanged) {
    bus.set_adapter_latency_us(16'000);
    const Bytes req = request(0x0021, 0, 0);
    for (uint8_t ch : req) bus.write_char(ch);
    const Heard heard = pc.listen();
    const Bytes reply = {0x1C, '0', '0', '2', '1', '0', '0', '0', '0', '0', '0', '=', '?'};
    EXPECT_EQ(heard.chars, joined(req, reply));
    const int64_t request_end = time_of(WireDir::PC_SENT, 0, true);
    EXPECT_EQ(time_of(WireDir::PC_SENT, req.size() - 1, false), 16'000'000);
    EXPECT_EQ(time_of(WireDir::PEER_SENT, reply.size() - 1, false) - request_end,
              RADIO_TURNAROUND_NS);
}

TEST_F(RadioModelTest, BusyBusChattersWithoutAQuietGap) {
    radio.set_faults({{RadioFault::BUS_BUSY, 1, 0}});
    bus.sleep_until_us(bus.now_us() + 1'000'000);
    bus.discard_input();
    int64_t last = bus.now_ns();
    int64_t longest_gap = 0;
    RxChar c;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(bus.read_char(c, bus.now_us() + 100'000));
        longest_gap = std::max(longest_gap, bus.now_ns() - last);
        last = bus.now_ns();
    }
    EXPECT_LT(longest_gap, 18'000'000);  // below the 36 units a quiet bus needs
}

TEST_F(RadioModelTest, FaultRangeCountsRetriesAsRequests) {
    radio.set_faults({{RadioFault::NO_REPLY, 2, 2}});
    const Bytes req = request(0x0021, 0, 0);
    EXPECT_FALSE(answer(req).empty());
    EXPECT_TRUE(answer(req).empty());
    EXPECT_TRUE(answer(req).empty());
    EXPECT_FALSE(answer(req).empty());
}

TEST_F(RadioModelTest, FallsSilentAfterNRequests) {
    radio.set_silent_after(2);
    const Bytes req = request(0x0021, 0, 0);
    EXPECT_FALSE(answer(req).empty());
    EXPECT_FALSE(answer(req).empty());
    EXPECT_TRUE(answer(req).empty());
    EXPECT_TRUE(pc.exchange({RADIO_KEY_MESSAGE, 0x37}).chars.size() == 0);
    EXPECT_EQ(pc.send(req).chars, req);  // the line still echoes
}

// Whatever arrives (noise, cut-off frames, bad lengths, stray acknowledgements),
// the radio stays sound and answers the next proper request.
TEST_F(RadioModelTest, ArbitraryBytesLeaveTheRadioAnswering) {
    std::mt19937 random(715);
    const Bytes alphabet = {0x04, 0x09, 0x19, 0x00, 0x01, 0x10, 0x7F, 0x30, 0x3F, '=', '?'};
    for (int i = 0; i < 5000; ++i) {
        const uint32_t r = random();
        const uint8_t ch =
            (r & 1) ? alphabet[(r >> 1) % alphabet.size()] : static_cast<uint8_t>(r >> 8);
        bus.write_char(ch);
        RxChar c;
        while (bus.read_char(c, bus.now_us() + (r >> 28) * 1000)) {
        }
    }
    // Let whatever the radio still has to say die away, then ask it properly.
    pc.listen(3 * RADIO_ACK_WAIT_NS / 1000);
    EXPECT_EQ(answer(request(0x0079, 2, 0xFFBF)),
              with_checksum({0x00, 0x79, 0x02, 0xFF, 0xBF, 0x00, radio.memory()[0xFFBF]}));
}

TEST(RadioFaultNames, ParseEveryName) {
    for (RadioFault f : {RadioFault::PARITY_ERROR, RadioFault::NO_REPLY, RadioFault::BROKEN_REPLY,
                         RadioFault::BAD_CHECKSUM, RadioFault::NO_ECHO, RadioFault::WRONG_ECHO,
                         RadioFault::BUS_BUSY, RadioFault::REFUSE, RadioFault::CORRUPT_WRITE}) {
        RadioFault parsed;
        ASSERT_TRUE(radio_fault_parse(radio_fault_name(f), parsed));
        EXPECT_EQ(parsed, f);
    }
    RadioFault parsed;
    EXPECT_FALSE(radio_fault_parse("loud", parsed));
}

}  // namespace
}  // namespace hx
