// A receive's wait for the start of a message ends as soon as a key waits on
// the keyboard the program named, in virtual time on the simulated bus; a
// message that has begun is read to its end whatever the keyboard does.
#include <gtest/gtest.h>

#include <vector>

#include "link/bus_session.h"
#include "link/stx.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "program_state.h"
#include "radio/sim_bus.h"
#include "serial/serial.h"

namespace hx {
namespace {

constexpr int64_t WAIT_US = 1900 * LINK_UNIT_US;  // the wait for a message to start

class KeyWakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_state_reset();
        platform_set_clock(&bus);
        platform_set_keyboard(&keys);
        ASSERT_TRUE(serial_open(session.port, bus, "COM", 1, 1200, 7, 2, 1, 1024, "/dev/sim"));
        session.key_wake = &keys;
    }
    void TearDown() override {
        serial_close(session.port, bus);
        program_state_reset();
        platform_set_keyboard(nullptr);
        platform_set_clock(nullptr);
    }
    LinkStatus receive() {
        length = 77;
        LinkStatus status;
        return stx_receive(session, status, message, length, 0, 0);
    }
    SimBus bus;
    BusSession session{&bus};
    ScriptedKeyboard keys;
    uint8_t message[STX_MAX_SEND] = {};
    uint16_t length = 0;
};

TEST_F(KeyWakeTest, KeyOnAnIdleBusEndsTheWaitWhenItArrives) {
    struct Case {
        const char* name;
        bool installed;
        int64_t key_at_us;
        int64_t ends_at_us;
    } cases[] = {
        {"key typed during the wait", true, 100'000, 100'000},
        {"key waiting before the call", true, 0, 0},
        {"no keyboard named", false, 100'000, WAIT_US},
        {"key after the wait", true, WAIT_US + 50'000, WAIT_US},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys.clear();
        keys.at(bus.now_us() + c.key_at_us).type("5");
        session.key_wake = c.installed ? &keys : nullptr;
        const int64_t start = bus.now_us();
        EXPECT_EQ(receive(), LINK_TIMEOUT);
        EXPECT_EQ(bus.now_us() - start, c.ends_at_us);
        EXPECT_EQ(length, 77);       // nothing delivered
        EXPECT_EQ(keys.get(), '5');  // the key is still there for the screen
    }
}

TEST_F(KeyWakeTest, MessageThatHasBegunIsReadToItsEnd) {
    // Eight characters at 1200 bit/s from 20 ms on: a key in the middle
    // changes nothing.
    bus.scripted().send({0x01, 0x50, 'A', 'B', 'C', 'D', 'E', 0x10}, 20'000'000);
    keys.at(40'000).type("5");
    EXPECT_EQ(receive(), LINK_OK);
    EXPECT_EQ(std::vector<uint8_t>(message, message + length),
              (std::vector<uint8_t>{0x01, 0x50, 'A', 'B', 'C', 'D', 'E', 0x10}));
    EXPECT_TRUE(keys.waiting());
}

TEST_F(KeyWakeTest, KeyEndsTheWaitThroughTrafficThatStartsNoMessage) {
    // Characters with bit 5 or 6 set never start a message.
    std::vector<uint8_t> chatter(200, 0x55);
    bus.scripted().send(chatter, 0);
    keys.at(300'000).type("5");
    EXPECT_EQ(receive(), LINK_TIMEOUT);
    EXPECT_EQ(bus.now_us(), 300'000);
}

TEST_F(KeyWakeTest, ReplyToASentMessageIsAwaitedWhateverTheKeyboard) {
    keys.type("5");
    uint8_t ff[STX_MAX_SEND] = {0x09, 0x37};
    uint16_t n = 2;
    LinkStatus status;
    const int64_t start = bus.now_us();
    EXPECT_EQ(stx_send(session, status, ff, n, 0, 1), LINK_TIMEOUT);
    EXPECT_GE(bus.now_us() - start, WAIT_US);
}

TEST(ScriptedKeyboardTimes, KeysAndChecksAfterATimeWaitForTheClock) {
    SimBus bus;
    platform_set_clock(&bus);
    ScriptedKeyboard keys;
    int checked_at = -1;
    keys.type("1").at(5'000).check([&] { checked_at = static_cast<int>(bus.now_us()); }).type("2");
    uint8_t ch = 0;
    EXPECT_EQ(keys.poll(ch), 1);
    EXPECT_EQ(ch, '1');
    EXPECT_FALSE(keys.waiting());
    EXPECT_EQ(keys.due_us(), 5'000);
    EXPECT_EQ(keys.poll(ch), 0);
    EXPECT_EQ(checked_at, -1);
    EXPECT_EQ(keys.get(), '2');  // sleeps on the clock until the key comes
    EXPECT_EQ(checked_at, 5'000);
    EXPECT_EQ(keys.due_us(), Keyboard::KEY_NEVER_US);
    platform_set_clock(nullptr);
}

}  // namespace
}  // namespace hx
