// The one-attempt transaction with its short wait for the reply, and the
// search for a radio left at another rate built on it, against the scripted
// radio: which rates are tried in which order, where the port ends, and what
// the rate watch hears.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "link/radio_commands.h"
#include "link_fixture.h"

namespace hx::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Codes = std::vector<int16_t>;

// ---- one attempt, short reply wait ---------------------------------------

class OnceTest : public LinkTest {
  protected:
    // The radio answers every request with `reply`, its SOM `som_after_us`
    // after the request's last echo.
    void reply_with(const Bytes& reply, int64_t som_after_us) {
        radio.answer = [this, reply, som_after_us](const Request& r) -> std::optional<Bytes> {
            // The SOM arrives one character time after the start given, so
            // som_after_us after the request's last echo.
            bus.arrive_all(r.end_us + som_after_us, reply);
            return std::nullopt;
        };
    }
    LinkStatus once(uint8_t* buffer, int reply_units) {
        LinkStatus status = -1;
        const LinkStatus result = stx_transact_once(session, status, buffer, 0xB600, 2,
                                                    OP_READ_MEMORY, 0x04, 0, reply_units);
        EXPECT_EQ(status, result);
        return result;
    }
};

TEST_F(OnceTest, OneAttemptWhoseReplyMustStartWithinItsUnits) {
    const Bytes good = frame(OP_READ_MEMORY, 2, 0xB600, {0x00, 0x42});
    Bytes bad_sum = good;
    ASSERT_FALSE(bad_sum.empty());
    bad_sum[bad_sum.size() - 1] ^= 1;
    const struct {
        const char* what;
        int reply_units;
        Bytes reply;
        int64_t som_after_us;
        LinkStatus want;
    } cases[] = {
        {"SOM at 200 units", 200, good, 200 * U, LINK_OK},
        {"SOM after 200 units", 200, good, 200 * U + 1, LINK_NO_REPLY},
        {"bad checksum", 200, bad_sum, 0, LINK_BAD_CHECKSUM},
        {"refused", 200, frame(0x0025, 0, 0, {}), 0, LINK_REFUSED},
        // Never longer than the usual wait.
        {"SOM after 1900 units, 5000 asked", 5000, good, 1900 * U + 1, LINK_NO_REPLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        radio.requests.clear();
        reply_with(c.reply, c.som_after_us);
        uint8_t buffer[STX_REPLY_ROOM];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        EXPECT_EQ(once(buffer, c.reply_units), c.want);
        EXPECT_EQ(radio.requests.size(), 1u);
        EXPECT_EQ(buffer[7], c.want == LINK_OK ? 0x42 : 0xEE);
        bus.sleep_until_us(bus.now_us() + 2'000'000);  // what was left arrives and goes
    }
}

TEST_F(OnceTest, SilenceEndsTheCallAtTheShortWait) {
    radio.answer = [](const Request&) -> std::optional<Bytes> { return std::nullopt; };
    uint8_t buffer[STX_REPLY_ROOM] = {};
    EXPECT_EQ(once(buffer, 200), LINK_NO_REPLY);
    const int64_t last_echo = bus.written.back().at_us + bus.char_us();
    EXPECT_EQ(bus.now_us(), last_echo + 200 * U);
}

// Before its one attempt the bus must have been quiet for 36 units and the
// adapter's delay, and at a rate whose character takes longer than 20 units
// for two character times more: back-to-back characters at 300 bit/s come
// 33 ms apart.
TEST_F(OnceTest, QuietBeforeTheRequestSpansCharactersAtSlowRates) {
    radio.answer = [](const Request&) -> std::optional<Bytes> { return std::nullopt; };
    const struct {
        long baud;
        int16_t adapter_ms;
        bool slow;
    } cases[] = {{9600, 0, false}, {1200, 0, false}, {1200, 10, false},
                 {600, 0, true},   {300, 0, true},   {300, 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        SCOPED_TRACE(c.adapter_ms);
        session.pacing.adapter_latency_ms = c.adapter_ms;
        open_at(c.baud);
        bus.written.clear();
        const int64_t start = bus.now_us();
        const int64_t char_us = bus.char_us();
        int64_t last = start;
        for (int i = 1; i <= 10; ++i) bus.arrive(last = start + i * char_us, 0x55);
        uint8_t buffer[STX_REPLY_ROOM] = {};
        EXPECT_EQ(once(buffer, 200), LINK_NO_REPLY);
        ASSERT_FALSE(bus.written.empty());
        const int64_t quiet = 36 * U + c.adapter_ms * 1000 + (c.slow ? 2 * char_us : 0);
        EXPECT_EQ(bus.written[0].at_us, last + quiet);
    }
}

// ---- the search ------------------------------------------------------------

std::vector<bool> away_told;

void rate_watch(bool away) {
    away_told.push_back(away);
}

// The session's port on the scripted bus, as the configuration step would
// set it up; every open the link makes is counted, at the session's rate code.
class SearchTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        reopened_at.clear();
        reopen_refused.clear();
        away_told.clear();
        session.rate_watch = rate_watch;
        bus.refuse = [this](const std::string&) {
            if (own_open) return 0;
            reopened_at.push_back(session.current_rate);
            for (int16_t code : reopen_refused)
                if (code == session.current_rate) return EIO;
            return 0;
        };
    }
    // Both ends at `normal`, the radio answering at `radio_baud` only (0: nowhere).
    void start(int16_t normal, long radio_baud) {
        session.current_rate = session.baud_rate = normal;
        own_open = true;
        open_at(link_rate_bits_per_second(normal));
        own_open = false;
        radio.answer = [radio_baud](const Request& r) -> std::optional<Bytes> {
            if (r.baud != radio_baud) return std::nullopt;
            return frame(r.opcode, 0, 0, {});
        };
    }
    // The rates the requests went at, and whether each told the normal rate.
    std::vector<long> request_bauds(uint8_t normal_digit) const {
        std::vector<long> bauds;
        for (const Request& r : radio.requests) {
            EXPECT_EQ(r.opcode, OP_SET_RATE);
            EXPECT_EQ(r.payload, (Bytes{0x00, normal_digit}));
            bauds.push_back(r.baud);
        }
        return bauds;
    }
    // The port at the normal rate, and the watch never told the bus is away.
    void expect_port_back_at_normal() {
        EXPECT_EQ(session.current_rate, session.baud_rate);
        EXPECT_EQ(serial_line_rate(session.port), link_rate_bits_per_second(session.baud_rate));
        EXPECT_EQ(away_told, std::vector<bool>{false});
    }

    Codes reopened_at;
    std::vector<int16_t> reopen_refused;  // codes the port does not open at
    bool own_open = false;
};

TEST_F(SearchTest, EachOtherLineSpeedIsTriedOnceFirstRateFirst) {
    // Codes: 0 31250 (at 1200), 1 9600, 2 1200, 3 600, 4 300.
    const struct {
        const char* what;
        int16_t normal;
        int16_t first;
        Codes reopened;  // the last one is the return to the normal rate
        std::vector<long> bauds;
        uint8_t digit;
    } cases[] = {
        {"normal 1200, codeplug 9600", 2, 1, {1, 3, 4, 2}, {9600, 600, 300}, '3'},
        {"normal 1200, codeplug 300", 2, 4, {4, 1, 3, 2}, {300, 9600, 600}, '3'},
        {"normal 1200, codeplug 31250", 2, 0, {1, 3, 4, 2}, {9600, 600, 300}, '3'},
        {"normal 9600, codeplug 9600", 1, 1, {2, 3, 4, 1}, {1200, 600, 300}, '0'},
        {"normal 31250, codeplug 600", 0, 3, {3, 1, 4, 0}, {600, 9600, 300}, '3'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        start(c.normal, 0);
        radio.requests.clear();
        int16_t found = 99;
        EXPECT_EQ(link_find_radio(session, c.first, found), LINK_NO_REPLY);
        EXPECT_EQ(found, RATE_NOT_FOUND);
        EXPECT_EQ(reopened_at, c.reopened);
        EXPECT_EQ(request_bauds(c.digit), c.bauds);
        expect_port_back_at_normal();
    }
}

TEST_F(SearchTest, SearchStopsWhereTheRadioAnswers) {
    start(2, 600);
    int16_t found = RATE_NOT_FOUND;
    EXPECT_EQ(link_find_radio(session, 1, found), LINK_OK);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(reopened_at, (Codes{1, 3, 2}));
    EXPECT_EQ(request_bauds('3'), (std::vector<long>{9600, 600}));
    expect_port_back_at_normal();
}

TEST_F(SearchTest, PortThatDoesNotOpenAtARateSendsNothingThere) {
    start(2, 300);
    reopen_refused = {1};
    int16_t found = RATE_NOT_FOUND;
    EXPECT_EQ(link_find_radio(session, 1, found), LINK_OK);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(request_bauds('3'), (std::vector<long>{600, 300}));
    expect_port_back_at_normal();

    // Not back at the normal rate: the port is lost, and the watch is told
    // the bus is not away all the same.
    start(2, 9600);
    radio.requests.clear();
    reopened_at.clear();
    away_told.clear();
    reopen_refused = {2};
    EXPECT_EQ(link_find_radio(session, 1, found), PORT_OPEN_FAILED);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(reopened_at, (Codes{1, 2}));
    EXPECT_EQ(away_told, std::vector<bool>{false});
}

}  // namespace
}  // namespace hx::test
