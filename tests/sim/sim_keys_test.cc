// The shared key handler and the keypad simulator against the emulated radio
// on the simulated bus: the bytes every key puts on the bus with auto key
// release on and off, the keys that send nothing, and the keypad screen.
#include "sim/sim_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_scenario.h"
#include "sim/keypad_simulator.h"
#include "ui/help_topics.h"
#include "ui/ui_state.h"

namespace hx {
namespace {

using Bytes = std::vector<uint8_t>;

// Prompts and errors use the same columns, 42 to 79, but on rows 0 and 2, so a test can check one
// without seeing the other.
class SimKeysTest : public ScreenScenario {
  protected:
    std::string error_line() const { return row_text(2, 42, 38); }
    std::string prompt_line() const { return row_text(0, 42, 38); }
    // Gives the handler one key and returns its verdict: 0 to stay in the simulator, 1 to leave
    // it. For an extended key only the zero is passed here; the scan code must already be queued
    // in keys, because the handler fetches it itself.
    int16_t handle(uint8_t key) {
        return static_cast<int16_t>(sim_key_handle(session(), key, work.sim, work.bus));
    }
};

constexpr uint8_t EXT = 0;  // an extended key: the scan code follows in the script
// F1 and F2, just below these at 0x3B and 0x3C, are queued by number in the tests that need them.
constexpr uint8_t F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43,
                  F10 = 0x44, UP = 0x48, LEFT = 0x4B;

TEST_F(SimKeysTest, EachKeySendsItsMessageWithTheReleaseAsAutoKeyReleaseSays) {
    struct Case {
        const char* name;
        uint8_t key;
        uint8_t scan;  // for EXT
        int16_t auto_release;
        Bytes sent;
        int16_t end;
        bool invalid;
    };
    // A key message is 0x09 and a key code, and code 0x3F is the release. With auto release on,
    // '5' gives 09 37 and then 09 3F. '-' is itself the release, so it goes out once under either
    // setting.
    const Case cases[] = {
        {"digit, auto on", '5', 0, 1, {0x09, 0x37, 0x09, 0x3F}, 0, false},
        {"digit, auto off", '5', 0, 0, {0x09, 0x37}, 0, false},
        {"'*'", '*', 0, 1, {0x09, 0x3C, 0x09, 0x3F}, 0, false},
        {"'0' between '*' and '#'", '0', 0, 0, {0x09, 0x3D}, 0, false},
        {"'#'", '#', 0, 0, {0x09, 0x3E}, 0, false},
        {"'-' once, auto on", '-', 0, 1, {0x09, 0x3F}, 0, false},
        {"'-' once, auto off", '-', 0, 0, {0x09, 0x3F}, 0, false},
        {"F5 User 1", EXT, F5, 1, {0x09, 0x45, 0x09, 0x3F}, 0, false},
        {"F6 User 2", EXT, F6, 0, {0x09, 0x48}, 0, false},
        {"F7 Scan", EXT, F7, 1, {0x09, 0x4B, 0x09, 0x3F}, 0, false},
        {"F8 DTMF", EXT, F8, 0, {0x09, 0x4E}, 0, false},
        {"Esc leaves without a question", 0x1B, 0, 1, {}, 1, false},
        {"F10 leaves", EXT, F10, 1, {}, 1, false},
        {"a letter", 'a', 0, 1, {}, 0, true},
        {"Enter", 0x0D, 0, 1, {}, 0, true},
        {"F3", EXT, F3, 1, {}, 0, true},
        {"F4", EXT, F4, 1, {}, 0, true},
        {"F9", EXT, F9, 1, {}, 0, true},
        {"cursor up", EXT, UP, 1, {}, 0, true},
        {"cursor left", EXT, LEFT, 1, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh, so that pc_sent() holds this case's bytes alone.
        restart();
        work.sim.auto_key_release = c.auto_release;
        if (c.key == EXT) keys.key(c.scan);
        EXPECT_EQ(handle(c.key), c.end);
        // An empty script shows that the handler took the scan code, even for a key it then calls
        // invalid.
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(pc_sent(), c.sent);
        EXPECT_EQ(error_line(), c.invalid ? "Invalid key" : "");
        EXPECT_EQ(work.sim.auto_key_release, c.auto_release);
    }
}

TEST_F(SimKeysTest, DigitsSendTheirCodesInKeypadOrder) {
    // The position in this string gives the code, counted from 0x33: '5' at index 4 is 0x37, '*'
    // at index 9 is 0x3C, and '0' comes after it as 0x3D.
    const std::string digits = "123456789*0#";
    work.sim.auto_key_release = 0;
    Bytes expected;
    for (size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(handle(static_cast<uint8_t>(digits[i])), 0);
        expected.push_back(0x09);
        expected.push_back(static_cast<uint8_t>(0x33 + i));
    }
    // The bytes pile up over the whole loop, so twelve keys make 24 bytes.
    EXPECT_EQ(pc_sent(), expected);
}

TEST_F(SimKeysTest, FailedKeyMessageIsShownAndNotFollowedByTheRelease) {
    radio().set_faults({{RadioFault::NO_ECHO, 1, 1}});
    // A failed message doesn't end the simulator: the result is still 0, and the error is only
    // shown.
    EXPECT_EQ(handle('5'), 0);
    EXPECT_EQ(pc_sent(), (Bytes{0x09}));  // the first character found no echo
    EXPECT_EQ(error_line(), "Communications failed, Error No : 5");
    EXPECT_GT(video.bells, 0);
    // The next key clears the message and goes out whole.
    EXPECT_EQ(handle('-'), 0);
    EXPECT_EQ(error_line(), "");
    // The first 0x09 is left from the failed message; the other two bytes are the whole '-'
    // message.
    EXPECT_EQ(pc_sent(), (Bytes{0x09, 0x09, 0x3F}));
}

// Here the key's own message gets through and the fault strikes the release, which must report its
// error just as a key message does.
TEST_F(SimKeysTest, FailedReleaseShowsItsOwnError) {
    radio().set_faults({{RadioFault::NO_ECHO, 2, 1}});
    EXPECT_EQ(handle('5'), 0);
    // The release's second character was already on its way behind the first.
    EXPECT_EQ(pc_sent(), (Bytes{0x09, 0x37, 0x09, 0x3F}));
    EXPECT_EQ(error_line(), "Communications failed, Error No : 5");
}

// The setting begins as on, so the first F2 turns it off and the second turns it back on. Neither
// puts a byte on the bus.
TEST_F(SimKeysTest, F2TogglesAutoKeyReleaseAndShowsEachState) {
    keys.key(0x3C);
    EXPECT_EQ(handle(EXT), 0);
    EXPECT_EQ(work.sim.auto_key_release, 0);
    EXPECT_EQ(prompt_line(), "Auto Key Release Off");
    keys.key(0x3C);
    EXPECT_EQ(handle(EXT), 0);
    EXPECT_EQ(work.sim.auto_key_release, 1);
    EXPECT_EQ(prompt_line(), "Auto Key Release On");
    EXPECT_TRUE(pc_sent().empty());
}

// The help stub takes no arguments, so these carry the topic it saw and the answer it is to give.
// They outlive a test, so a test that installs the stub sets help_answer first.
int16_t help_seen_topic = -1;
int16_t help_answer = KC_F10;
int16_t help_stub() {
    help_seen_topic = help_topic;
    return help_answer;
}

TEST_F(SimKeysTest, HelpReturningToTheMainMenuEndsTheSimulator) {
    help_hook_install(help_stub);
    // Both ways out of help: F10 goes back to the simulator, with result 0, while Esc ends the
    // simulator too, with result 1.
    for (int16_t answer : {KC_F10, KC_ESC}) {
        help_answer = answer;
        keys.key(0x3B);
        EXPECT_EQ(handle(EXT), answer == KC_ESC ? 1 : 0);
    }
    EXPECT_TRUE(pc_sent().empty());
}

TEST_F(SimKeysTest, KeypadScreenSendsTheStartByteTakesKeysAndClearsItsAreas) {
    help_topic = HELP_TOPIC_KEYPAD;
    help_hook_install(help_stub);
    help_answer = KC_F10;
    // The script plays while keypad_simulator() runs below. Each check is made when its turn
    // comes, so this one sees the screen and the bus before F2 is typed.
    keys.check([&] {
            EXPECT_EQ(title(), "Keypad Simulator");
            EXPECT_EQ(row_text(8, 6), "    Orin Keypad Simulator");
            EXPECT_EQ(row_text(9, 6), "    ---------------------");
            EXPECT_EQ(row_text(12, 6), "0 - 9, *, # correspond to equivalent keys on Keypad");
            EXPECT_EQ(row_text(13, 6), "Press '-' for key release");
            EXPECT_EQ(row_text(14, 6), "F5  - User 1");
            EXPECT_EQ(row_text(18, 6), "F10 - Exit");
            EXPECT_NE(row_text(23).find("AUTO"), std::string::npos);
            EXPECT_NE(row_text(24).find("RELEASE"), std::string::npos);
            EXPECT_NE(row_text(23).find("USER 1"), std::string::npos);
            EXPECT_EQ(prompt_line(), "Auto Key Release On");
            EXPECT_EQ(pc_sent(), (Bytes{0x7F}));  // 0xFF on a 7-bit line
        })
        .fkey(2)
        .type("7")
        .fkey(1)
        .check([&] { EXPECT_EQ(help_seen_topic, HELP_TOPIC_KEYPAD); })
        .fkey(10);
    keypad_simulator(session(), work.sim, work.bus);
    EXPECT_TRUE(keys.empty());
    // F2 turned auto release off before the '7', so only 09 39 follows the start byte, 0x39 being
    // 0x33 + 6. Neither F1 nor F10 adds a byte.
    EXPECT_EQ(pc_sent(), (Bytes{0x7F, 0x09, 0x39}));
    EXPECT_EQ(radio().display().text[4], '7');  // the radio took the key
    // Once the simulator returns, its title, text and prompt must be gone, ready for the next
    // screen.
    EXPECT_EQ(title(), "");
    EXPECT_EQ(row_text(8), "");
    EXPECT_EQ(prompt_line(), "");

    // The choice holds for the next visit; Esc leaves at once.
    keys.check([&] { EXPECT_EQ(prompt_line(), "Auto Key Release Off"); }).esc();
    // The same work.sim is passed again, and that is where the choice made by F2 was kept.
    keypad_simulator(session(), work.sim, work.bus);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace hx
