// The link code of the program against the emulated radio on the simulated
// bus, in virtual time: codeplug-sized transfers, failures in the middle of
// one, every link status the radio's faults produce, and the rate switch.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "link/bus_session.h"
#include "link/radio_commands.h"
#include "link/stx.h"
#include "platform/clock.h"
#include "platform/serial_device.h"
#include "program_state.h"
#include "radio/radio_model.h"
#include "radio/sim_bus.h"
#include "serial/serial.h"

namespace hx {
namespace {

constexpr int16_t CODE_31250 = 0, CODE_9600 = 1, CODE_1200 = 2, CODE_600 = 3, CODE_300 = 4;

// A bus session on `line` as the configuration step would make it: COM1 on
// the simulated device, 1200 the normal rate, the port opened there.
void session_open(BusSession& session, SimBus& line) {
    session.device = &line;
    session.serial_device = "/dev/sim";
    session.baud_rate = session.current_rate = CODE_1200;
    ASSERT_EQ(bus_open_normal(session), LINK_OK);
}

class RadioLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_state_reset();
        platform_set_clock(&bus);
        bus.attach(&radio);
        session_open(session, bus);
        codeplug.fill(0xA5);
    }
    void TearDown() override {
        bus_close(session);
        program_state_reset();
        platform_set_clock(nullptr);
    }
    const uint8_t* radio_codeplug() const { return radio.memory() + RADIO_CODEPLUG_BASE; }

    SimBus bus;
    RadioModel radio;
    BusSession session;
    std::array<uint8_t, RADIO_CODEPLUG_SIZE> codeplug{};
};

TEST_F(RadioLinkTest, ReadsAndWritesTheWholeCodeplug) {
    ASSERT_EQ(radio_read_memory(session, RADIO_CODEPLUG_BASE, 512, codeplug.data()), LINK_OK);
    EXPECT_EQ(0, memcmp(codeplug.data(), radio_codeplug(), 512));
    EXPECT_EQ(radio.requests_started(), 35);

    for (size_t i = 0; i < codeplug.size(); ++i) codeplug[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(radio_write_memory(session, RADIO_CODEPLUG_BASE, 512, codeplug.data()), LINK_OK);
    EXPECT_EQ(0, memcmp(codeplug.data(), radio_codeplug(), 512));
    EXPECT_EQ(radio.requests_started(), 70);

    uint8_t pass = 0;
    ASSERT_EQ(radio_read_memory(session, RADIO_PASS_ADDRESS, 1, &pass), LINK_OK);
    EXPECT_EQ(pass, RADIO_DEFAULT_PASS);
}

// Each fault of the radio, striking block 20 of a codeplug read for all five
// attempts, gives its own status and leaves bytes 300 to 511 as they were.
TEST_F(RadioLinkTest, EveryFaultInBlockTwentyGivesItsStatus) {
    struct Case {
        RadioFault fault;
        LinkStatus status;
    };
    const Case cases[] = {
        {RadioFault::PARITY_ERROR, LINK_PARITY_ERROR},
        {RadioFault::NO_REPLY, LINK_NO_REPLY},
        {RadioFault::BROKEN_REPLY, LINK_TIMEOUT},
        {RadioFault::BAD_CHECKSUM, LINK_BAD_CHECKSUM},
        {RadioFault::NO_ECHO, LINK_NO_ECHO},
        {RadioFault::WRONG_ECHO, LINK_LINE_ERROR},
        {RadioFault::BUS_BUSY, LINK_BUS_BUSY},
        {RadioFault::REFUSE, LINK_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(radio_fault_name(c.fault));
        SimBus bus;
        RadioModel radio;
        BusSession session;
        platform_set_clock(&bus);
        bus.attach(&radio);
        session_open(session, bus);
        radio.set_faults({{c.fault, 21, 5}});
        codeplug.fill(0xA5);

        EXPECT_EQ(radio_read_memory(session, RADIO_CODEPLUG_BASE, 512, codeplug.data()), c.status);
        EXPECT_EQ(0, memcmp(codeplug.data(), radio.memory() + RADIO_CODEPLUG_BASE, 300));
        for (int i = 300; i < 512; ++i) ASSERT_EQ(codeplug[i], 0xA5) << i;
        // A busy bus ends the transfer at once; everything else is tried five times.
        EXPECT_EQ(radio.requests_started(), c.fault == RadioFault::BUS_BUSY ? 20 : 25);
        bus_close(session);
    }
    platform_set_clock(&bus);
}

TEST_F(RadioLinkTest, RadioThatFallsSilentGivesNoReply) {
    radio.set_silent_after(3);
    EXPECT_EQ(radio_begin_transfer(session), LINK_OK);
    EXPECT_EQ(radio_read_memory(session, RADIO_CODEPLUG_BASE, 30, codeplug.data()), LINK_OK);
    EXPECT_EQ(radio_reset(session), LINK_NO_REPLY);
}

// The radio and the port move together; 31250 runs at 1200 and sends '3'.
TEST_F(RadioLinkTest, SwitchRateMovesBothEnds) {
    struct Case {
        int16_t code;
        long rate;
        uint8_t digit;
    };
    const Case cases[] = {{CODE_9600, 9600, '0'},
                          {CODE_1200, 1200, '3'},
                          {CODE_31250, 1200, '3'},
                          {CODE_600, 600, '4'},
                          {CODE_300, 300, '5'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        bus.clear_log();
        const int opens = bus.open_count();
        ASSERT_EQ(link_switch_rate(session, c.code), LINK_OK);
        EXPECT_EQ(bus.line().baud, c.rate);
        EXPECT_EQ(radio.baud_at(bus.now_ns()), c.rate);
        EXPECT_EQ(bus.open_count(), opens + 1);
        // The digit went out in expanded form ('3' is 0x33: '3', '3'), at the old rate.
        std::string sent;
        for (const WireEvent& e : bus.log()) {
            if (e.dir == WireDir::PEER_RECEIVED) sent += static_cast<char>(e.ch);
        }
        const std::string digit = {'3', static_cast<char>('0' + (c.digit & 0x0F))};
        EXPECT_EQ(sent.substr(13, 2), digit) << sent;

        ASSERT_EQ(radio_read_memory(session, RADIO_CODEPLUG_BASE, 45, codeplug.data()), LINK_OK);
        EXPECT_EQ(0, memcmp(codeplug.data(), radio_codeplug(), 45));
        ASSERT_EQ(link_switch_rate(session, CODE_1200), LINK_OK);
        EXPECT_EQ(radio.baud_at(bus.now_ns()), 1200);
        EXPECT_EQ(bus.line().baud, 1200);
    }
}

// A refused rate command sends both ends back to the normal rate.
TEST_F(RadioLinkTest, FailedRateSwitchReturnsToTheNormalRate) {
    radio.set_faults({{RadioFault::REFUSE, 1, 5}});
    const int opens = bus.open_count();
    EXPECT_EQ(link_switch_rate(session, CODE_9600), LINK_REFUSED);
    EXPECT_EQ(session.current_rate, CODE_1200);
    EXPECT_EQ(bus.open_count(), opens + 1);  // reopened, at the normal rate
    EXPECT_EQ(bus.line().baud, 1200);
    EXPECT_EQ(radio.baud_at(bus.now_ns()), 1200);
    EXPECT_EQ(radio.requests_started(), 6);  // five attempts, then the normal digit once
    EXPECT_EQ(radio_read_memory(session, RADIO_CODEPLUG_BASE, 15, codeplug.data()), LINK_OK);
}

TEST_F(RadioLinkTest, PortThatDoesNotReopenGivesPortOpenFailed) {
    bus.set_open_error(EBUSY);
    EXPECT_EQ(link_switch_rate(session, CODE_9600), PORT_OPEN_FAILED);
}

// Key messages reach the radio, whose display messages the link acknowledges.
TEST_F(RadioLinkTest, KeyMessagesAnsweredWithAcknowledgedDisplayMessages) {
    uint8_t message[STX_MAX_SEND] = {RADIO_KEY_MESSAGE, 0x37};
    uint16_t length = 2;
    LinkStatus status;
    ASSERT_EQ(stx_send(session, status, message, length, 0, 0), LINK_OK);
    ASSERT_EQ(stx_receive(session, status, message, length, 0, 1), LINK_OK);
    const std::vector<uint8_t> text(message, message + length);
    EXPECT_EQ(text, (std::vector<uint8_t>{0x01, 0x50, 'C', 'H', ' ', '1', '5', 0x10}));
    EXPECT_EQ(radio.display().text[4], '5');

    // The start byte brings the whole front cover, each message acknowledged.
    stx_send_ff(session);
    std::vector<uint8_t> selectors;
    while (stx_receive(session, status, message, length, 0, 1) == LINK_OK)
        selectors.push_back(message[1]);
    EXPECT_EQ(status, LINK_TIMEOUT);
    EXPECT_EQ(selectors, (std::vector<uint8_t>{0x20, 0x50, 0x60, 0x70, 0x24}));
}

}  // namespace
}  // namespace hx
