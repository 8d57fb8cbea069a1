/*
 * Runs a simulated serial bus on its own clock, which moves when a test sleeps or waits in a read.
 * A test sets the peer's line, opens the port, queues characters from either end, then checks what
 * arrived, when, and with which error flags. Read and sleep deadlines are absolute microseconds,
 * while send times and the log are in nanoseconds. The later tests put an adapter between the PC
 * and the wire, which delays characters both ways and hands them on in bursts.
 */
#include "radio/sim_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace hx {
namespace {

using Bytes = std::vector<uint8_t>;

LineSettings at(long baud, int data_bits = 7, int parity = 2) {
    LineSettings line;
    line.baud = baud;
    line.data_bits = data_bits;
    line.parity = parity;
    return line;
}

Bytes chars_of(const std::vector<RxChar>& rx) {
    Bytes out;
    for (const RxChar& c : rx) out.push_back(c.ch);
    return out;
}

// An empty list counts as clean, so the callers compare the bytes as well.
bool clean(const std::vector<RxChar>& rx) {
    for (const RxChar& c : rx) {
        if (c.errors != 0) return false;
    }
    return true;
}

class SimBusTest : public ::testing::Test {
  protected:
    // The peer's settings go in before the port opens. A failed ASSERT_EQ here ends just this
    // helper, not the test that called it.
    void open_at(long pc_baud, long peer_baud) {
        bus.scripted().line = at(peer_baud);
        ASSERT_EQ(bus.open("/dev/sim", at(pc_baud)), 0);
    }
    // Everything the PC hears until `quiet_us` passes without a character.
    std::vector<RxChar> drain(int64_t quiet_us = 200'000) {
        // The deadline is worked out again after each character, so each one starts a new quiet
        // period. The failed read that ends the loop leaves the clock at that last deadline.
        std::vector<RxChar> out;
        RxChar c;
        while (bus.read_char(c, bus.now_us() + quiet_us)) out.push_back(c);
        return out;
    }
    SimBus bus;
};

TEST_F(SimBusTest, CharacterTakesTenBitTimesAndEchoes) {
    struct Case {
        long baud;
        int64_t char_ns;
    };
    // Ten bit times in nanoseconds, rounded down: ten bits at 9600 bit/s take 1'041'666.67 ns,
    // kept as 1'041'666.
    const Case cases[] = {
        {9600, 1'041'666}, {1200, 8'333'333}, {600, 16'666'666}, {300, 33'333'333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        // A fresh bus hides the fixture's, so each rate starts at time 0 with nothing received
        // yet.
        SimBus bus;
        bus.scripted().line = at(c.baud);
        ASSERT_EQ(bus.open("/dev/sim", at(c.baud)), 0);
        bus.sleep_until_us(1000);
        ASSERT_TRUE(bus.write_char('A'));
        RxChar echo;
        ASSERT_TRUE(bus.read_char(echo, 1'000'000));
        EXPECT_EQ(echo.ch, 'A');
        EXPECT_EQ(echo.errors, 0);
        EXPECT_EQ(bus.now_ns(), 1'000'000 + c.char_ns);
        ASSERT_EQ(bus.scripted().received.size(), 1u);
        EXPECT_EQ(bus.scripted().received[0].ch, 'A');
    }
}

TEST_F(SimBusTest, TimeMovesOnlyWhenThePcWaits) {
    open_at(1200, 1200);
    RxChar c;
    EXPECT_FALSE(bus.read_char(c, 50'000));
    EXPECT_EQ(bus.now_us(), 50'000);
    bus.scripted().send({'x', 'y'}, 60'000'000);
    bus.sleep_until_us(200'000);
    EXPECT_EQ(bus.now_us(), 200'000);
    EXPECT_EQ(bus.pending_input(), 2u);  // kept in the receive buffer meanwhile
    // A deadline already past still yields a waiting character and does not move the clock.
    ASSERT_TRUE(bus.read_char(c, 0));
    EXPECT_EQ(c.ch, 'x');
    EXPECT_EQ(bus.now_us(), 200'000);
    bus.discard_input();
    EXPECT_FALSE(bus.read_char(c, 0));
    // Back-to-back characters from the far end arrive one character time apart.
    bus.scripted().send({'a', 'b'});
    ASSERT_TRUE(bus.read_char(c, bus.now_us() + 100'000));
    const int64_t first = bus.now_ns();
    ASSERT_TRUE(bus.read_char(c, bus.now_us() + 100'000));
    EXPECT_EQ(bus.now_ns() - first, 8'333'333);
}

TEST_F(SimBusTest, LogsEveryCharacterWithTimeAndDirection) {
    open_at(9600, 9600);
    bus.write_char('P');
    RxChar c;
    // This read lets the clock run until the echo is in. Without it 'R' would be queued at time 0
    // as well and collide with 'P'.
    bus.read_char(c, 10'000);
    bus.scripted().send({'R'});
    bus.read_char(c, 20'000);
    std::vector<std::pair<WireDir, uint8_t>> seen;
    for (const WireEvent& e : bus.log()) seen.push_back({e.dir, e.ch});
    const std::vector<std::pair<WireDir, uint8_t>> expected = {
        {WireDir::PC_SENT, 'P'},   {WireDir::PEER_RECEIVED, 'P'}, {WireDir::PC_RECEIVED, 'P'},
        {WireDir::PEER_SENT, 'R'}, {WireDir::PC_RECEIVED, 'R'},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(bus.log()[0].start_ns, 0);
    EXPECT_EQ(bus.log()[0].end_ns, 1'041'666);
    EXPECT_EQ(bus.log()[0].baud, 9600);
}

TEST_F(SimBusTest, SevenDataBitsLoseTheTopBit) {
    open_at(1200, 1200);
    // 0xC1 is 1100 0001; its low seven bits are 100 0001, which is 0x41.
    bus.write_char(0xC1);
    RxChar echo;
    ASSERT_TRUE(bus.read_char(echo, 100'000));
    EXPECT_EQ(echo.ch, 0x41);
    EXPECT_EQ(echo.errors, 0);
}

TEST_F(SimBusTest, BadParityIsReportedPerCharacter) {
    open_at(1200, 1200);
    bus.scripted().send_char('a');
    bus.scripted().send_char('b', 0, true);
    const auto heard = drain();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].errors, 0);
    EXPECT_EQ(heard[1].ch, 'b');
    EXPECT_EQ(heard[1].errors, RX_PARITY);
}

// Ends at different rates hear garbage: other bytes, parity and framing errors.
TEST_F(SimBusTest, MismatchedRatesGarbleBothWays) {
    const Bytes text = {'0', '1', '2', '3', '4', '=', '?', 0x1C, 0x04};
    const std::pair<long, long> cases[] = {{9600, 1200}, {1200, 9600}, {1200, 600}, {300, 1200}};
    for (auto [pc_baud, peer_baud] : cases) {
        SCOPED_TRACE(std::to_string(pc_baud) + " against " + std::to_string(peer_baud));
        SimBus bus;
        bus.scripted().line = at(peer_baud);
        ASSERT_EQ(bus.open("/dev/sim", at(pc_baud)), 0);
        RxChar c;
        for (uint8_t ch : text) {  // the PC hears its own characters unharmed
            bus.write_char(ch);
            ASSERT_TRUE(bus.read_char(c, bus.now_us() + 100'000));
            EXPECT_EQ(c.ch, ch);
        }
        bus.sleep_until_us(bus.now_us() + 200'000);
        const auto& far = bus.scripted().received;
        // The exact garbling is left open: a wrong byte, a wrong count or an error flag will do.
        // Both checks are needed, as right bytes with a flag are damage too.
        EXPECT_FALSE(chars_of(far) == text && clean(far));

        bus.scripted().send(text);
        std::vector<RxChar> heard;
        while (bus.read_char(c, bus.now_us() + 200'000)) heard.push_back(c);
        EXPECT_FALSE(chars_of(heard) == text && clean(heard));
    }
}

TEST_F(SimBusTest, CollisionSpoilsTheEchoAndBlanksThePeer) {
    open_at(1200, 1200);
    bus.scripted().send({0x1C});
    bus.write_char('0');  // both start at time 0
    const auto heard = drain();
    ASSERT_FALSE(heard.empty());
    EXPECT_FALSE(heard[0].ch == '0' && heard[0].errors == 0);
    // The peer was sending while '0' was on the wire, so it hears nothing of it.
    EXPECT_TRUE(bus.scripted().received.empty());
}

TEST_F(SimBusTest, EchoFaultsOfThePeer) {
    open_at(1200, 1200);
    RxChar c;
    bus.scripted().echo = EchoFault::SUPPRESS;
    bus.write_char('5');
    EXPECT_FALSE(bus.read_char(c, 100'000));
    ASSERT_EQ(bus.scripted().received.size(), 1u);  // the far end still heard it
    bus.scripted().echo = EchoFault::NOISE;
    bus.write_char('5');
    ASSERT_TRUE(bus.read_char(c, bus.now_us() + 100'000));
    EXPECT_NE(c.ch, '5');
}

TEST_F(SimBusTest, ClosedPortHearsNothingAndReopenStartsEmpty) {
    open_at(1200, 1200);
    bus.scripted().send({'a'});
    // 'a' is complete after 8.3 ms, so it already sits in the receive buffer when the port closes.
    bus.sleep_until_us(100'000);
    bus.close();
    EXPECT_FALSE(bus.write_char('x'));
    bus.scripted().send({'b'});
    bus.sleep_until_us(200'000);
    ASSERT_EQ(bus.open("/dev/sim", at(1200)), 0);
    RxChar c;
    EXPECT_FALSE(bus.read_char(c, 300'000));
    // Both successful opens are counted. An open that is made to fail returns the errno value
    // itself, not -1.
    EXPECT_EQ(bus.open_count(), 2);
    bus.set_open_error(EBUSY);
    EXPECT_EQ(bus.open("/dev/sim", at(1200)), EBUSY);
}

TEST_F(SimBusTest, OverflowingReceiveBufferMarksAnOverrun) {
    open_at(9600, 9600);
    Bytes flood(SIM_INPUT_LIMIT + 10, 'z');
    bus.scripted().send(flood);
    // At 9600 bit/s some 960 characters arrive a second, so ten seconds bring about 9600. The
    // limit must stay below that, or the buffer would not overflow here.
    bus.sleep_until_us(10'000'000);
    EXPECT_EQ(bus.pending_input(), SIM_INPUT_LIMIT);
    RxChar c;
    // c keeps the last character taken, the one at the end of the full buffer, and that one
    // carries the overrun flag.
    for (size_t i = 0; i < SIM_INPUT_LIMIT; ++i) ASSERT_TRUE(bus.read_char(c, 0));
    EXPECT_EQ(c.errors, RX_OVERRUN);
}

// Through a USB serial adapter of latency L, a character written at t goes on
// the wire at t + L, and its echo, complete one character later, is handed on
// L after that.
TEST(SimBusAdapter, EchoComesBackAfterTheLatencyTheCharacterAndTheBurstsWait) {
    struct Case {
        long baud;
        int64_t latency_us;
    };
    const Case cases[] = {{9600, 1000}, {9600, 16'000}, {1200, 1000}, {1200, 16'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " bit/s, " + std::to_string(c.latency_us) + " us");
        SimBus bus;
        bus.set_adapter_latency_us(c.latency_us);
        bus.scripted().line = at(c.baud);
        ASSERT_EQ(bus.open("/dev/sim", at(c.baud)), 0);
        // All in nanoseconds. At 9600 bit/s with 1 ms of latency, 'A' is written at 1 ms, goes on
        // the wire at 2 ms, is complete at 3'041'666 ns and is handed on at 4'041'666 ns. The
        // first read gives up at 4040 us, just short of that.
        const int64_t t0 = 1'000'000, l = c.latency_us * 1000, ct = char_time_ns(c.baud);
        bus.sleep_until_us(t0 / 1000);
        ASSERT_TRUE(bus.write_char('A'));
        RxChar echo;
        // Complete at the PC's end, but still inside the adapter.
        EXPECT_FALSE(bus.read_char(echo, (t0 + l + ct + l) / 1000 - 1));
        EXPECT_EQ(bus.adapter_to_pc(), 1u);
        ASSERT_TRUE(bus.read_char(echo, t0 / 1000 + 1'000'000));
        EXPECT_EQ(echo.ch, 'A');
        EXPECT_EQ(bus.now_ns(), t0 + l + ct + l);
        ASSERT_FALSE(bus.log().empty());
        EXPECT_EQ(bus.log()[0].dir, WireDir::PC_SENT);
        EXPECT_EQ(bus.log()[0].start_ns, t0 + l);
        ASSERT_EQ(bus.scripted().received.size(), 1u);
    }
}

TEST(SimBusAdapter, CharactersWrittenTogetherLeaveBackToBackAndReturnInOneBurst) {
    SimBus bus;
    bus.set_adapter_latency_us(8000);
    bus.scripted().line = at(9600);
    ASSERT_EQ(bus.open("/dev/sim", at(9600)), 0);
    for (uint8_t ch : {'a', 'b', 'c'}) bus.write_char(ch);
    EXPECT_EQ(bus.adapter_to_wire(), 3u);
    const int64_t ct = char_time_ns(9600);
    std::vector<int64_t> heard_at;
    RxChar c;
    while (bus.read_char(c, bus.now_us() + 100'000)) heard_at.push_back(bus.now_ns());
    std::vector<int64_t> sent_at;
    for (const WireEvent& e : bus.log()) {
        if (e.dir == WireDir::PC_SENT) sent_at.push_back(e.start_ns);
    }
    EXPECT_EQ(sent_at, (std::vector<int64_t>{8'000'000, 8'000'000 + ct, 8'000'000 + 2 * ct}));
    // All three echoes complete within 8 ms of the first.
    const int64_t handover = 8'000'000 + ct + 8'000'000;
    // The first echo is complete at 9'041'666 ns, which sets the handover at 17'041'666 ns. The
    // third is complete at about 11.1 ms, so the later two reads return without moving the clock.
    EXPECT_EQ(heard_at, (std::vector<int64_t>{handover, handover, handover}));
}

// At 1200 bit/s a character takes 8.3 ms: of four sent back to back, the first
// three complete within 20 ms of the first; the fourth opens the next burst.
TEST(SimBusAdapter, BurstHoldsWhatCompletedWithinTheLatencyOfItsFirst) {
    SimBus bus;
    bus.set_adapter_latency_us(20'000);
    bus.scripted().line = at(1200);
    ASSERT_EQ(bus.open("/dev/sim", at(1200)), 0);
    bus.scripted().send({'1', '2', '3', '4'});
    const int64_t ct = char_time_ns(1200), l = 20'000'000;
    std::vector<int64_t> heard_at;
    Bytes heard;
    RxChar c;
    while (bus.read_char(c, bus.now_us() + 200'000)) {
        heard.push_back(c.ch);
        heard_at.push_back(bus.now_ns());
    }
    EXPECT_EQ(heard, (Bytes{'1', '2', '3', '4'}));
    // The first is complete at 8.3 ms, so its burst leaves at 28.3 ms and takes along those
    // complete at 16.7 and 25 ms. The fourth, complete at 33.3 ms, waits its own 20 ms and comes
    // at 53.3 ms.
    EXPECT_EQ(heard_at, (std::vector<int64_t>{ct + l, ct + l, ct + l, 4 * ct + l}));
}

TEST(SimBusAdapter, DiscardDropsOnlyWhatWasHandedOn) {
    SimBus bus;
    bus.set_adapter_latency_us(20'000);
    bus.scripted().line = at(1200);
    ASSERT_EQ(bus.open("/dev/sim", at(1200)), 0);
    bus.scripted().send({'a'});
    bus.scripted().send({'b'}, 40'000'000);
    bus.sleep_until_us(50'000);  // 'a' handed on at 28 ms; 'b' complete at 48 ms
    EXPECT_EQ(bus.pending_input(), 1u);
    EXPECT_EQ(bus.adapter_to_pc(), 1u);
    // This empties the receive buffer alone. 'b' is still inside the adapter and arrives at 68.3
    // ms, as if nothing had been discarded.
    bus.discard_input();
    RxChar c;
    ASSERT_TRUE(bus.read_char(c, 1'000'000));
    EXPECT_EQ(c.ch, 'b');
    EXPECT_EQ(bus.now_ns(), 40'000'000 + char_time_ns(1200) + 20'000'000);
}

TEST(SimBusAdapter, ClosingThePortDropsWhatIsInTheAdapterBothWays) {
    SimBus bus;
    bus.set_adapter_latency_us(20'000);
    bus.scripted().line = at(1200);
    ASSERT_EQ(bus.open("/dev/sim", at(1200)), 0);
    bus.scripted().send({'a'});
    bus.write_char('x');  // due on the wire at 20 ms
    // At 10 ms 'a' has been complete since 8.3 ms but is not due at the PC before 28.3 ms.
    bus.sleep_until_us(10'000);
    EXPECT_EQ(bus.adapter_to_wire(), 1u);
    EXPECT_EQ(bus.adapter_to_pc(), 1u);
    bus.close();
    ASSERT_EQ(bus.open("/dev/sim", at(1200)), 0);
    RxChar c;
    // The deadline lies well past 20 ms and 28.3 ms, when the two would have come through had the
    // adapter kept them.
    EXPECT_FALSE(bus.read_char(c, 200'000));
    EXPECT_TRUE(bus.scripted().received.empty());
    for (const WireEvent& e : bus.log()) EXPECT_NE(e.dir, WireDir::PC_SENT);
}

}  // namespace
}  // namespace hx
