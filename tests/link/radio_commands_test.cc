#include "link/radio_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "link_fixture.h"

namespace hx::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<bool> away_told;  // what the rate watch heard, in order

void rate_watch(bool away) {
    away_told.push_back(away);
}

// The session's port on the scripted bus, at the rate codes of the
// configuration step (2: 1200); every open the link makes is counted.
class RadioTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        session.current_rate = session.baud_rate = 2;
        away_told.clear();
        session.rate_watch = rate_watch;
        bus.refuse = [this](const std::string&) {
            if (own_open) return 0;
            ++reopens;
            rate_at_reopen = session.current_rate;
            reopened_at.push_back(session.current_rate);
            return reopen_result == LINK_OK ? 0 : EIO;
        };
        for (std::size_t i = 0; i < radio.memory.size(); ++i) radio.memory[i] = uint8_t(i * 7 + 3);
    }
    // The test's own open, which is none of the link's.
    void open_at(long baud) {
        own_open = true;
        LinkTest::open_at(baud);
        own_open = false;
    }

    int reopens = 0;
    int16_t rate_at_reopen = -1;
    std::vector<int16_t> reopened_at;
    LinkStatus reopen_result = LINK_OK;
    bool own_open = false;
};

TEST_F(RadioTest, MemoryMovesInBlocksOf15Bytes) {
    struct Case {
        const char* what;
        bool write;
        uint16_t start;
        uint16_t count;
        std::size_t blocks;
        uint8_t last_length;
    } cases[] = {
        {"codeplug read", false, 0xB600, 512, 35, 3}, {"part program", true, 0xB640, 448, 30, 14},
        {"pass byte", false, 0xFFBF, 1, 1, 2},        {"wrapping address", false, 0xFFF8, 16, 2, 2},
        {"nothing", false, 0x1000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        radio.requests.clear();
        Bytes data(c.count + 1, 0xEE);
        for (std::size_t i = 0; i < c.count; ++i) data[i] = uint8_t(0x80 + i);
        const LinkStatus s = c.write ? radio_write_memory(session, c.start, c.count, data.data())
                                     : radio_read_memory(session, c.start, c.count, data.data());
        ASSERT_EQ(s, LINK_OK);
        ASSERT_EQ(radio.requests.size(), c.blocks);
        for (std::size_t k = 0; k < c.blocks; ++k) {
            const Request& r = radio.requests[k];
            EXPECT_EQ(r.opcode, c.write ? OP_WRITE_MEMORY : OP_READ_MEMORY);
            EXPECT_EQ(r.address, uint16_t(c.start + 15 * k));
            EXPECT_EQ(r.length, k + 1 == c.blocks ? c.last_length : 16);
            if (c.write) {
                ASSERT_EQ(r.payload.size(), r.length);
                EXPECT_EQ(r.payload[0], 0x00);  // the pad
                EXPECT_EQ(Bytes(r.payload.begin() + 1, r.payload.end()),
                          Bytes(data.begin() + 15 * k, data.begin() + 15 * k + r.length - 1));
            } else {
                EXPECT_TRUE(r.payload.empty());
            }
        }
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(data[i], radio.memory[uint16_t(c.start + i)]) << i;
        }
        EXPECT_EQ(data[c.count], 0xEE);
    }
}

TEST_F(RadioTest, FailedBlockLeavesItselfAndTheRestUntouched) {
    radio.answer = [this](const Request& r) -> std::optional<Bytes> {
        if (r.address == 0xB600 + 300) return frame(0x0025, 0, 0, {});
        return radio.memory_answer(r);
    };
    Bytes data(512, 0xEE);
    EXPECT_EQ(radio_read_memory(session, 0xB600, 512, data.data()), LINK_REFUSED);
    EXPECT_EQ(radio.requests.size(), 20u + 5u);  // block 20 tried five times, no later block
    for (int i = 0; i < 300; ++i) ASSERT_EQ(data[i], radio.memory[0xB600 + i]) << i;
    for (int i = 300; i < 512; ++i) ASSERT_EQ(data[i], 0xEE) << i;
}

TEST_F(RadioTest, ShortReadReplyFillsOnlyWhatItCarries) {
    radio.answer = [](const Request& r) -> std::optional<Bytes> {
        return frame(r.opcode, 3, r.address, {0x00, 0x11, 0x22});
    };
    Bytes data(15, 0xEE);
    EXPECT_EQ(radio_read_memory(session, 0x2000, 15, data.data()), LINK_OK);
    EXPECT_EQ(data[0], 0x11);
    EXPECT_EQ(data[1], 0x22);
    for (int i = 2; i < 15; ++i) EXPECT_EQ(data[i], 0xEE) << i;
}

// What a progress report heard: the way and the block of each block begun.
struct ProgressHeard final : TransferProgress {
    std::vector<std::tuple<TransferWay, int, int>> blocks;
    void block_starts(TransferWay way, int block, int count) override {
        blocks.emplace_back(way, block, count);
    }
};

TEST_F(RadioTest, ProgressCountsTheBlocksAndSaysWhichWayTheyGo) {
    ProgressHeard heard;
    session.progress = &heard;
    Bytes data(512);
    ASSERT_EQ(radio_read_memory(session, 0xB600, 512, data.data()), LINK_OK);
    ASSERT_EQ(radio_write_memory(session, 0xB600, 40, data.data()), LINK_OK);
    ASSERT_EQ(heard.blocks.size(), 35u + 3u);
    EXPECT_EQ(heard.blocks.front(), std::make_tuple(TransferWay::READ, 1, 35));
    EXPECT_EQ(heard.blocks[34], std::make_tuple(TransferWay::READ, 35, 35));
    EXPECT_EQ(heard.blocks[35], std::make_tuple(TransferWay::WRITE, 1, 3));
    EXPECT_EQ(heard.blocks.back(), std::make_tuple(TransferWay::WRITE, 3, 3));
}

TEST_F(RadioTest, SimpleCommandsAndTheRateDigitOfEachCode) {
    EXPECT_EQ(radio_begin_transfer(session), LINK_OK);
    EXPECT_EQ(radio_reset(session), LINK_OK);
    ASSERT_EQ(radio.requests.size(), 2u);
    EXPECT_EQ(radio.requests[0].opcode, OP_BEGIN_TRANSFER);
    EXPECT_EQ(radio.requests[1].opcode, OP_RESET);
    EXPECT_EQ(radio.requests[1].length, 0);

    const uint8_t digits[] = {'3', '0', '3', '4', '5'};  // 31250 (run at 1200), 9600 ... 300
    for (int16_t code = 0; code < 5; ++code) {
        radio.requests.clear();
        session.current_rate = code;
        ASSERT_EQ(radio_set_rate(session), LINK_OK);
        ASSERT_EQ(radio.requests.size(), 1u);
        EXPECT_EQ(radio.requests[0].opcode, OP_SET_RATE);
        EXPECT_EQ(radio.requests[0].length, 2);
        EXPECT_EQ(radio.requests[0].payload, (Bytes{0x00, digits[code]})) << code;
    }
}

TEST_F(RadioTest, RateSwitchTellsTheRadioAtTheOldRateThenReopens) {
    open_at(1200);
    EXPECT_EQ(link_switch_rate(session, 1), LINK_OK);
    ASSERT_EQ(radio.requests.size(), 1u);
    EXPECT_EQ(radio.requests[0].payload, (Bytes{0x00, '0'}));
    EXPECT_EQ(radio.requests[0].baud, 1200);
    EXPECT_EQ(reopens, 1);
    EXPECT_EQ(rate_at_reopen, 1);
    EXPECT_EQ(session.current_rate, 1);

    // The same rate again still sends the command and reopens; a failed
    // reopen is the result.
    reopen_result = PORT_OPEN_FAILED;
    EXPECT_EQ(link_switch_rate(session, 1), PORT_OPEN_FAILED);
    EXPECT_EQ(radio.requests.size(), 2u);
    EXPECT_EQ(reopens, 2);
}

TEST_F(RadioTest, FailedRateSwitchSendsBothEndsBackToTheNormalRate) {
    // A radio that never takes 9600: the normal digit at the old rate is
    // answered, which settles it; the port goes back to the normal rate.
    open_at(1200);
    radio.answer = [](const Request& r) -> std::optional<Bytes> {
        if (r.payload.size() == 2 && r.payload[1] == '0') return std::nullopt;
        return frame(r.opcode, 0, 0, {});
    };
    EXPECT_EQ(link_switch_rate(session, 1), LINK_NO_REPLY);
    ASSERT_EQ(radio.requests.size(), 6u);
    EXPECT_EQ(radio.requests[4].payload, (Bytes{0x00, '0'}));
    EXPECT_EQ(radio.requests[5].payload, (Bytes{0x00, '3'}));
    EXPECT_EQ(radio.requests[5].baud, 1200);
    EXPECT_EQ(reopened_at, (std::vector<int16_t>{2}));
    EXPECT_EQ(session.current_rate, 2);
}

TEST_F(RadioTest, RadioThatTookTheNewRateIsToldTheNormalRateThere) {
    // Its answer was lost and it now listens at 9600 only: after the normal
    // digit at the old rate goes unheard, the port opens at 9600 and the
    // normal digit goes once more there, then the port returns to 1200.
    open_at(1200);
    radio.answer = [](const Request& r) -> std::optional<Bytes> {
        if (r.baud != 9600) return std::nullopt;
        return frame(r.opcode, 0, 0, {});
    };
    EXPECT_EQ(link_switch_rate(session, 1), LINK_NO_REPLY);
    ASSERT_EQ(radio.requests.size(), 11u);
    EXPECT_EQ(radio.requests[9].payload, (Bytes{0x00, '3'}));
    EXPECT_EQ(radio.requests[9].baud, 1200);
    EXPECT_EQ(radio.requests[10].payload, (Bytes{0x00, '3'}));
    EXPECT_EQ(radio.requests[10].baud, 9600);
    EXPECT_EQ(reopened_at, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(session.current_rate, 2);
    EXPECT_EQ(serial_line_rate(session.port), 1200);

    // A port that does not open at the rate asked for sends nothing there and
    // is still opened at the normal rate; the result stays the rate command's.
    radio.requests.clear();
    reopened_at.clear();
    reopen_result = PORT_OPEN_FAILED;
    EXPECT_EQ(link_switch_rate(session, 1), LINK_NO_REPLY);
    EXPECT_EQ(radio.requests.size(), 10u);
    EXPECT_EQ(reopened_at, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(session.current_rate, 2);
}

// The watch hears of the bus leaving its normal rate before the radio does,
// and of its return once the port is back there or lost, however the switch
// went.
TEST_F(RadioTest, RateWatchIsToldWhileTheBusIsAwayFromItsNormalRate) {
    open_at(1200);
    EXPECT_EQ(link_switch_rate(session, 1), LINK_OK);
    EXPECT_EQ(away_told, (std::vector<bool>{true}));
    EXPECT_EQ(link_switch_rate(session, 2), LINK_OK);
    EXPECT_EQ(away_told, (std::vector<bool>{true, false}));

    away_told.clear();
    radio.answer = [](const Request&) -> std::optional<Bytes> { return std::nullopt; };
    EXPECT_EQ(link_switch_rate(session, 1), LINK_NO_REPLY);
    EXPECT_EQ(away_told, (std::vector<bool>{true, false}));

    away_told.clear();
    radio.answer = [](const Request& r) -> std::optional<Bytes> {
        return frame(r.opcode, 0, 0, {});
    };
    reopen_result = PORT_OPEN_FAILED;
    EXPECT_EQ(link_switch_rate(session, 1), PORT_OPEN_FAILED);
    EXPECT_EQ(away_told, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace hx::test
