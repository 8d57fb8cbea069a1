#include "busmon/bus_monitor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "screen_scenario.h"
#include "ui/help_topics.h"
#include "ui/texts.h"

namespace hx {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives the text of a window row for these bytes. The result has 3n - 1 characters for n bytes: 77
// for 26 bytes and the full 80 columns for 27. No bytes give an empty string.
std::string hex_line(const Bytes& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, out.empty() ? "%02X" : " %02X", b);
        out += text;
    }
    return out;
}

// A read request for three bytes at 0xB600 as the frame is written by hand:
// SOM, opcode 0079, length 03, address B600, checksum CE.
const Bytes READ_REQUEST = {0x04, 0x00, 0x79, 0x03, 0xB6, 0x00, 0xCE};
// The same request's characters on the wire, each nibble as 0x30 + its value.
const Bytes READ_REQUEST_RAW = {0x04, 0x30, 0x30, 0x37, 0x39, 0x30, 0x33,
                                0x3B, 0x36, 0x30, 0x30, 0x3C, 0x3E};

// The start byte 0xFF as the bus carries it: seven data bits.
constexpr uint8_t FF_ON_WIRE = 0x7F;

class BusMonitorTest : public ScreenScenario {
  protected:
    void SetUp() override {
        ScreenScenario::SetUp();
        help_topic = HELP_TOPIC_MONITOR;
        keys.idle_poll_limit = 200;  // an idle monitor that is never given its key fails fast
    }

    void run() {
        EXPECT_NO_THROW(bus_monitor(session(), work.bus, work.recall));
        EXPECT_TRUE(keys.empty()) << "the monitor ended before its script";
    }

    // While the monitor listens with no key waiting: once `ready` holds,
    // `then` runs (it adds the next keys) and listening is over.
    void when_idle(std::function<bool()> ready, std::function<void()> then) {
        // keys.on_idle is a single slot, so a second when_idle replaces the first. The done flag
        // lives in the closure, hence mutable, and is set before then() so that the keys are added
        // once even if ready() goes on holding.
        keys.on_idle = [ready, then, done = false]() mutable {
            if (done || !ready()) return;
            done = true;
            then();
        };
    }

    // Types the bytes into message entry, Enter between them.
    ScriptedKeyboard& type_message(const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            char text[3];
            std::snprintf(text, sizeof text, "%02x", bytes[i]);
            keys.type(text);
            // No Enter follows the last byte, because at the end of a message Enter would add
            // another one.
            if (i + 1 < bytes.size()) keys.enter();
        }
        return keys;
    }

    // Index 0 is the top row 6 and the last index is row 19, where new lines appear before they
    // move up.
    std::vector<std::string> window() const {
        std::vector<std::string> rows;
        for (int r = 6; r <= 19; ++r) rows.push_back(row_text(r));
        return rows;
    }
    uint8_t attr_at(int row, int col) const { return video.at(row, col).attr; }

    // The radio answers the start byte with its whole display, each message
    // sent again while unacknowledged: once the monitor has shown all of that
    // and the bus is idle, `then` adds the next keys.
    void after_start_traffic(std::function<void()> then) {
        when_idle([this] { return bus().now_ns() > START_TRAFFIC_NS; }, std::move(then));
    }
    // Fifteen seconds on the bus's own clock, the one that bus().now_ns() reads.
    static constexpr int64_t START_TRAFFIC_NS = 15'000'000'000;
};

TEST_F(BusMonitorTest, MonitoringScreenEscIsInvalidAndF10Leaves) {
    int bells = 0;
    // The bell count is taken inside the script, once the monitor is open, so that the later
    // checks count just the bells of Esc and q.
    keys.check([&] {
        EXPECT_EQ(title(), "STX Bus Monitor");
        EXPECT_EQ(row_text(0, 42), "Press F2 if you wish to send a message");
        EXPECT_EQ(row_text(1, 42), "");
        EXPECT_EQ(message_line(), "Monitoring receive data");
        EXPECT_EQ(row_text(23, 0, 20), "  HELP  TRANSMIT");
        EXPECT_EQ(row_text(24, 0, 20), "        MESSAGE");
        EXPECT_EQ(help_topic, HELP_TOPIC_MONITOR);
        bells = video.bells;
    });
    keys.esc().check([&] {
        EXPECT_EQ(video.bells, bells + 1) << "Esc while monitoring is an invalid key";
        EXPECT_EQ(message_line(), "Monitoring receive data");
        EXPECT_EQ(row_text(0, 42), "Press F2 if you wish to send a message");
    });
    keys.type("q").fkey(10);
    run();
    EXPECT_EQ(video.bells, bells + 2);
    // The start byte alone was sent: neither Esc nor q puts anything on the bus.
    EXPECT_EQ(pc_sent(), Bytes{FF_ON_WIRE});
    EXPECT_EQ(title(), "");
    EXPECT_EQ(row_text(0, 41), "");
    EXPECT_EQ(message_line(), "");
}

TEST_F(BusMonitorTest, ReceivedMessagesTake26BytesALineEachOnAFreshLine) {
    // With the radio detached its start display does not mix with the messages scripted here.
    bus().attach(nullptr);
    Bytes thirty;
    // Thirty bytes split into 26 and 4. The next message then starts on row 19, although row 18
    // still has room for it.
    for (int i = 0; i < 30; ++i) thirty.push_back(static_cast<uint8_t>(i == 0 ? 0x01 : 0x20 + i));
    bus().scripted().send(thirty, 100'000'000);
    bus().scripted().send({0x1C, 0x41, 0x42}, 1'000'000'000);
    when_idle(
        [&] { return row_text(19) == "1C 41 42"; },
        [&] {
            keys.check([&] {
                    EXPECT_EQ(row_text(17), hex_line(Bytes(thirty.begin(), thirty.begin() + 26)));
                    EXPECT_EQ(row_text(18), hex_line(Bytes(thirty.begin() + 26, thirty.end())));
                    EXPECT_EQ(row_text(16), "");
                    EXPECT_EQ(attr_at(17, 0), style_attr(STYLE_NORMAL));
                })
                .fkey(10);
        });
    run();
}

TEST_F(BusMonitorTest, ShowsTheMessagesTheRadioSendsOnItsOwn) {
    // The radio answers the start byte with its display; the monitor does not
    // acknowledge, so the last message comes three times.
    after_start_traffic([&] {
        keys.check([&] {
                for (int r = 17; r <= 19; ++r) EXPECT_EQ(row_text(r), "01 24 30 10");
            })
            .fkey(10);
    });
    run();
}

TEST_F(BusMonitorTest, F2ThenF10LeavesTheWindowAsItWasButItsTopLine) {
    bus().attach(nullptr);
    Bytes full;  // fills all 14 lines of the window
    // 26 * 14 is 364 bytes. Those after the first cycle from 0x20 to 0x6F, so 0x01 occurs just
    // once, at the start.
    for (int i = 0; i < 26 * 14; ++i)
        full.push_back(static_cast<uint8_t>(i == 0 ? 0x01 : 0x20 + i % 0x50));
    bus().scripted().send(full, 100'000'000);
    std::vector<std::string> before;
    // 26 bytes with their spaces take 77 characters. Lines enter at the bottom, so a full row 6
    // together with a full row 19 means that the whole message is shown.
    when_idle(
        [&] { return row_text(6).size() == 77 && row_text(19).size() == 77; },
        [&] {
            before = window();
            keys.fkey(2)
                .check([&] {
                    EXPECT_EQ(row_text(19), "00") << "the new message on a fresh line";
                    EXPECT_EQ(row_text(18), before.back());
                    EXPECT_EQ(row_text(0, 42), "Use ENTER to increase message size");
                    EXPECT_EQ(row_text(1, 42), "Tab & Shift-Tab to move between bytes");
                    EXPECT_EQ(message_line(), "");
                    EXPECT_EQ(row_text(23, 0, 64),
                              "  HELP    SEND   CANCEL  CLEAR    SEND   RECALL          INSERT");
                    EXPECT_EQ(row_text(24, 0, 64),
                              "        EXPANDED ENTRY   ENTRY    RAW     MESS           CHKSUM");
                    EXPECT_EQ(help_topic, HELP_TOPIC_MONITOR_ENTRY);
                })
                .type("12")
                .fkey(10)
                .check([&] {
                    std::vector<std::string> after = window();
                    // Opening the entry moved the window up by one and pushed its top line out.
                    // F10 moves the rows back down, so that row comes back blank while the other
                    // 13 match the snapshot.
                    EXPECT_EQ(after[0], "");
                    for (size_t r = 1; r < before.size(); ++r) EXPECT_EQ(after[r], before[r]);
                    EXPECT_EQ(message_line(), "Monitoring receive data");
                    EXPECT_EQ(help_topic, HELP_TOPIC_MONITOR);
                })
                .fkey(10);
        });
    run();
    EXPECT_EQ(pc_sent(), Bytes{FF_ON_WIRE}) << "nothing is sent when the entry is dropped";
}

TEST_F(BusMonitorTest, F6BeforeAnySendRecallsTheSingleByte00) {
    keys.fkey(2);
    type_message({0x12, 0x34, 0x56});
    // The recall replaces the three typed bytes and also cuts the length to 1. Of the two F10 that
    // follow, the first drops the entry and the second leaves the monitor.
    keys.fkey(6)
        .check([&] {
            EXPECT_EQ(row_text(19), "00");
            EXPECT_EQ(work.bus.bus_message_length, 1);
            EXPECT_EQ(work.bus.bus_message[0], 0x00);
        })
        .fkey(10)
        .fkey(10);
    run();
}

TEST_F(BusMonitorTest, EscInEntryAsksAndNoGoesOnEditing) {
    keys.fkey(2).type("7").esc().check([&] {
        EXPECT_EQ(row_text(0, 42), TEXT_RETURN_TO_MAIN);
        EXPECT_EQ(row_text(1, 42), TEXT_ARE_YOU_SURE);
    });
    // After the n the digit a lands on the second place of the byte whose first digit was 7, which
    // makes 7A.
    keys.type("n")
        .check([&] { EXPECT_EQ(row_text(0, 42), "Use ENTER to increase message size"); })
        .type("a")
        .esc()
        .type("y");
    // A confirmed Esc ends the whole monitor and not just the entry, so this script needs no F10.
    run();
    EXPECT_EQ(work.bus.bus_message[0], 0x7A) << "editing went on at the same cell";
    EXPECT_EQ(title(), "");
    EXPECT_EQ(pc_sent(), Bytes{FF_ON_WIRE});
}

TEST_F(BusMonitorTest, ARawRequestTypedByHandGetsItsReplyShownUnderIt) {
    const uint8_t m0 = radio().memory()[0xB600], m1 = radio().memory()[0xB601];
    // The reply as it travels: SOM, then opcode, length, address, the pad
    // byte, two codeplug bytes and the checksum, each as two characters.
    Bytes reply_bytes = {0x00, 0x79, 0x03, 0xB6, 0x00, 0x00, m0, m1};
    unsigned sum = 0;
    for (uint8_t b : reply_bytes) sum += b;
    // The checksum brings the sum of the bytes after SOM to zero modulo 256. If the sum already is
    // a multiple of 0x100, the cast turns 0x100 into 00.
    reply_bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    Bytes raw_reply = {0x1C};
    for (uint8_t b : reply_bytes) {
        // The high nibble goes first: 0xB6 becomes 0x3B 0x36. The nine bytes give 18 characters,
        // and with SOM the reply has 19 bytes, which fit on one row.
        raw_reply.push_back(static_cast<uint8_t>(0x30 + (b >> 4)));
        raw_reply.push_back(static_cast<uint8_t>(0x30 + (b & 0x0F)));
    }
    // The callbacks use raw_reply by reference long after they are queued, so run() has to stay in
    // this scope.
    after_start_traffic([&] {
        keys.fkey(2);
        type_message(READ_REQUEST_RAW);
        keys.fkey(5)
            .check([&] {
                EXPECT_EQ(row_text(18), hex_line(READ_REQUEST_RAW));
                EXPECT_EQ(attr_at(18, 0), ATTR_BRIGHT) << "the sent message stays bright";
                EXPECT_EQ(row_text(19), hex_line(raw_reply));
                EXPECT_EQ(attr_at(19, 0), style_attr(STYLE_NORMAL));
                EXPECT_EQ(message_line(), "Monitoring receive data");
            })
            // The recall copy is the message sent, not the reply.
            .fkey(2)
            .fkey(6)
            .check([&] { EXPECT_EQ(row_text(19), hex_line(READ_REQUEST_RAW)); })
            .fkey(10)
            .fkey(10);
    });
    run();
    const Bytes sent = pc_sent();
    // Guards the begin() + 1 below, which steps over the start byte. Since the rest must equal the
    // request exactly, this also shows that the monitor sends no acknowledgement for the reply.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Bytes(sent.begin() + 1, sent.end()), READ_REQUEST_RAW);
}

TEST_F(BusMonitorTest, AnExpandedRequestWithItsChecksumByF8GetsTheDecodedReply) {
    const uint8_t m0 = radio().memory()[0xB600], m1 = radio().memory()[0xB601];
    after_start_traffic([&] {
        keys.fkey(2);
        type_message({0x04, 0x00, 0x79, 0x03, 0xB6, 0x00});
        // Enter appends a seventh byte and F8 fills it from bytes 1 to 5: in hexadecimal 00 + 79 +
        // 03 + B6 + 00 is 132, and 100 - 32 gives CE. F2 then sends the expanded message, which
        // stays on the screen as these seven bytes.
        keys.enter().fkey(8).fkey(2).check([&] {
            EXPECT_EQ(row_text(18), hex_line(READ_REQUEST));
            // After an expanded send the reply is shown decoded, as ten bytes, where the raw send
            // shows 19.
            Bytes reply = {0x1C, 0x00, 0x79, 0x03, 0xB6, 0x00, 0x00, m0, m1};
            unsigned sum = 0;
            // Starts at 1 because SOM is not part of the checksum.
            for (size_t i = 1; i < reply.size(); ++i) sum += reply[i];
            reply.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
            EXPECT_EQ(row_text(19), hex_line(reply));
        });
        keys.fkey(10);
    });
    run();
}

TEST_F(BusMonitorTest, AFailedSendRingsTheBellAndShowsNoReply) {
    int bells = 0;
    std::string last_line;
    after_start_traffic([&] {
        // Set after the start traffic, so that the fault falls on the typed message and not on the
        // start byte.
        radio().set_faults({{RadioFault::NO_ECHO, 1, 0}});
        bells = video.bells;
        last_line = row_text(19);
        keys.fkey(2);
        type_message({0x09, 0x01});
        keys.fkey(5)
            .check([&] {
                EXPECT_EQ(video.bells, bells + 1) << "Communications failed, Error No : 5";
                EXPECT_EQ(row_text(19), "09 01");
                // The line that was last before the entry is directly above the message, so the
                // failed send added no row of its own.
                EXPECT_EQ(row_text(18), last_line);
            })
            .fkey(10);
    });
    run();
}

TEST_F(BusMonitorTest, A27ByteMessageIsRedrawnOnOneLineAfterF6AndF9) {
    Bytes long_message = {0x1E};  // nothing the radio answers
    // 27 bytes take 3 * 27 - 1 = 80 columns, the full width. Received messages break after 26
    // bytes, but the entry line must not.
    for (int i = 1; i < 27; ++i) long_message.push_back(static_cast<uint8_t>(0x40 + i));
    std::string last_line;
    after_start_traffic([&] {
        last_line = row_text(19);
        keys.fkey(2);
        type_message(long_message);
        keys.check([&] { EXPECT_EQ(row_text(19), hex_line(long_message)); })
            .fkey(5)
            .check([&] {
                EXPECT_EQ(row_text(19), hex_line(long_message)) << "no reply, nothing shown";
                EXPECT_EQ(row_text(18), last_line);
            })
            .fkey(2)
            .type("77")
            .fkey(6)
            .check([&] {
                EXPECT_EQ(row_text(19), hex_line(long_message));
                EXPECT_EQ(row_text(18), hex_line(long_message)) << "the message sent above it";
                EXPECT_EQ(row_text(17), last_line);
                // Byte 26, the last one, starts at column 3 * 26 = 78, so the recalled message is
                // bright up to its end.
                EXPECT_EQ(attr_at(19, 78), ATTR_BRIGHT);
            })
            .fkey(9)
            .check([&] {
                // F9 takes out byte 0, which shows that the recall put the cursor there. One byte
                // fewer leaves 77 characters, so the old digits in the last columns have to be
                // wiped.
                EXPECT_EQ(row_text(19),
                          hex_line(Bytes(long_message.begin() + 1, long_message.end())));
                EXPECT_EQ(row_text(18), hex_line(long_message));
                EXPECT_EQ(row_text(17), last_line);
            })
            .fkey(10)
            .fkey(10);
    });
    run();
    const Bytes sent = pc_sent();
    ASSERT_FALSE(sent.empty());
    // One copy went out: the recalled message was edited and then dropped with F10.
    EXPECT_EQ(Bytes(sent.begin() + 1, sent.end()), long_message);
}

// The help viewer that records the topic it was opened on.
int16_t help_seen_topic = 0;
// The key that recording_help returns. It is a global because the hook is a plain function and
// cannot capture, and a check may change it in the middle of a script.
int16_t help_answer = KC_F10;
int16_t recording_help() {
    help_seen_topic = help_topic;
    return help_answer;
}

TEST_F(BusMonitorTest, HelpTopicsAndLeavingFromHelp) {
    help_hook_install(recording_help);
    // Set again here because this test leaves KC_ESC behind, which would end the monitor at the
    // first F1 if the test were repeated.
    help_answer = KC_F10;
    keys.fkey(1)
        .check([&] { EXPECT_EQ(help_seen_topic, HELP_TOPIC_MONITOR); })
        .fkey(2)
        .fkey(1)
        .check([&] {
            EXPECT_EQ(help_seen_topic, HELP_TOPIC_MONITOR_ENTRY);
            // Takes effect at the next F1. The Esc from help ends the monitor without a question,
            // so neither a y nor an F10 follows in the script.
            help_answer = KC_ESC;
        })
        .fkey(1);
    run();
    EXPECT_EQ(title(), "") << "the return to the main menu chosen in help ends the monitor";
}

// The help viewer that records the message line it opened over.
const HeadlessVideo* help_video = nullptr;
std::string help_seen_message;
int16_t message_recording_help() {
    // 38 characters from column 42 reach the right edge at column 79.
    help_seen_message = help_video->text_at(2, 42, 38);
    // Trims the blanks at the end. On a line of blanks find_last_not_of gives npos, and npos + 1
    // wraps to 0, so the whole string is erased.
    help_seen_message.erase(help_seen_message.find_last_not_of(' ') + 1);
    return KC_F10;
}

// A far end that never echoes: the send fails with no echo (5). The display
// message it sends later arrives while the monitor is back at monitoring; the
// error stays over the monitoring message until the next key, whatever key it
// is, and is gone before that key acts.
TEST_F(BusMonitorTest, AFailedSendsErrorStaysWhileMonitoringUntilTheNextKey) {
    bus().attach(nullptr);
    bus().scripted().echo = EchoFault::SUPPRESS;
    const Bytes display = {0x01, 0x24, 0x31, 0x10};
    // This later message is also the signal for when_idle: once it is on row 19, the failed send
    // is over and the monitor is listening again.
    bus().scripted().send(display, 2'000'000'000);
    const std::string failed = std::string(TEXT_COMMS_FAILED) + " 5";
    // Must be set before the first F1, because message_recording_help reads the screen through
    // this pointer.
    help_video = &video;
    help_hook_install(message_recording_help);
    int bells = 0;
    keys.check([&] { bells = video.bells; }).fkey(2);
    type_message({0x09, 0x01});
    keys.fkey(5);
    when_idle([&] { return row_text(19) == hex_line(display); },
              [&] {
                  keys.check([&] {
                          EXPECT_EQ(message_line(), failed);
                          EXPECT_EQ(video.bells, bells + 1);
                          EXPECT_EQ(row_text(18), "09 01");
                          EXPECT_EQ(row_text(0, 42), "Press F2 if you wish to send a message");
                          EXPECT_EQ(row_text(23, 0, 20), "  HELP  TRANSMIT");
                      })
                      .fkey(1)
                      .check([&] {
                          // The error has already given way to the monitoring message when help
                          // opens, so the key clears the line before it acts.
                          EXPECT_EQ(help_seen_message, "Monitoring receive data");
                          EXPECT_EQ(message_line(), "Monitoring receive data");
                      })
                      // A second failure is kept as the first was; an invalid
                      // key then takes it away as well.
                      .fkey(2)
                      .fkey(5)
                      .check([&] { EXPECT_EQ(message_line(), failed); })
                      .type("q")
                      .check([&] {
                          EXPECT_EQ(message_line(), "Monitoring receive data");
                          // Three bells since the start: one for each of the two failed sends and
                          // one for the invalid q.
                          EXPECT_EQ(video.bells, bells + 3);
                      })
                      .fkey(10);
              });
    run();
}

// message_edit alone: the bytes, the length and the cursor after a script.
struct EditCase {
    const char* name;
    // The bytes at the start; their number is the starting length.
    Bytes message;
    int16_t cursor;
    std::function<void(ScriptedKeyboard&)> script;  // must end on a key handed back
    // Compared over the length that message_edit leaves, so a wrong length fails as well as a
    // wrong byte.
    Bytes expected;
    int16_t expected_cursor;
    // The key message_edit must return. Cases that end on F10 leave it out.
    int16_t expected_key = KC_F10;
};

// Needs no setup of its own: message_edit is called directly, without the monitor around it, and
// draws its line on row 19.
class MessageEditTest : public ScreenScenario {};

TEST_F(MessageEditTest, KeysOnTheMessage) {
    Bytes twenty_seven(27, 0x00);
    twenty_seven[0] = 0x04;
    // Two rules run through these cases. F8 adds up the bytes from 1 to the one before the cursor:
    // 01 + 02 is 03, so FD is stored, and on byte 1 the sum is empty and gives 00. A byte with one
    // blank takes its value from the digit left, in either place: Delete on the A of AB leaves B
    // and a blank, stored as 0B.
    const EditCase cases[] = {
        {"Enter grows the message up to 27 bytes and no further",
         {0x04},
         0,
         [](ScriptedKeyboard& k) {
             // From one byte, 26 Enters reach 27 bytes with the cursor on byte 26; the last four
             // change nothing.
             for (int i = 0; i < 30; ++i) k.enter();
             k.fkey(10);
         },
         twenty_seven,
         26},
        {"Enter moves within the message",
         {0x04, 0x01, 0x02},
         0,
         [](ScriptedKeyboard& k) { k.enter().fkey(10); },
         {0x04, 0x01, 0x02},
         1},
        {"a new byte shows and sends what the buffer holds there, as a deletion left it",
         {0x04, 0x01, 0x02},
         2,
         [this](ScriptedKeyboard& k) {
             // F9 on the last byte shortens the length but leaves the 02 in the buffer, so the
             // Enter that grows the message brings it back. Byte 2 is at column 3 * 2 = 6.
             k.fkey(9).enter().check([this] { EXPECT_EQ(row_text(19, 6, 2), "02"); }).fkey(10);
         },
         {0x04, 0x01, 0x02},
         2},
        {"F9 on a one-byte message does nothing",
         {0x07},
         0,
         [](ScriptedKeyboard& k) { k.fkey(9).fkey(10); },
         {0x07},
         0},
        {"F9 on the last byte removes it and moves back",
         {0x04, 0x01, 0x02},
         2,
         [](ScriptedKeyboard& k) { k.fkey(9).fkey(10); },
         {0x04, 0x01},
         1},
        {"F9 inside moves the bytes after it down",
         {0x04, 0x01, 0x02},
         1,
         [](ScriptedKeyboard& k) { k.fkey(9).fkey(10); },
         {0x04, 0x02},
         1},
        {"F8 on byte 0 changes nothing",
         {0x04, 0x01, 0x02, 0x33},
         0,
         [](ScriptedKeyboard& k) { k.fkey(8).fkey(10); },
         {0x04, 0x01, 0x02, 0x33},
         0},
        {"F8 stores the two's complement of bytes 1 to cursor - 1",
         {0x04, 0x01, 0x02, 0x33},
         3,
         [](ScriptedKeyboard& k) { k.fkey(8).fkey(10); },
         {0x04, 0x01, 0x02, 0xFD},
         3},
        {"F8 on byte 1 stores 00",
         {0x04, 0x55},
         1,
         [](ScriptedKeyboard& k) { k.fkey(8).fkey(10); },
         {0x04, 0x00},
         1},
        {"5 and a blank store 05",
         {0x04, 0xAA},
         1,
         [](ScriptedKeyboard& k) { k.fkey(4).type("5").fkey(10); },
         {0x04, 0x05},
         1},
        {"a blank and 5 store 05",
         {0x04, 0xAA},
         1,
         [](ScriptedKeyboard& k) { k.fkey(4).ext(scan::RIGHT).type("5").fkey(10); },
         {0x04, 0x05},
         1},
        // Space is no hexadecimal digit: a blank comes from F4, Delete or Insert.
        {"Space is an invalid key and leaves the byte",
         {0x04, 0xAB},
         1,
         [this](ScriptedKeyboard& k) {
             k.type(" ").check([this] { EXPECT_EQ(message_line(), TEXT_INVALID_KEY); }).fkey(10);
         },
         {0x04, 0xAB},
         1},
        {"Delete takes out the first digit and a blank fills the second place",
         {0x04, 0xAB},
         1,
         [](ScriptedKeyboard& k) { k.ext(scan::DELETE).fkey(10); },
         {0x04, 0x0B},
         1},
        {"Delete on the second digit blanks it",
         {0x04, 0xAB},
         1,
         [](ScriptedKeyboard& k) { k.ext(scan::RIGHT).ext(scan::DELETE).fkey(10); },
         {0x04, 0x0A},
         1},
        {"Insert puts a blank under the cursor and pushes the digit right",
         {0x04, 0xAB},
         1,
         [](ScriptedKeyboard& k) { k.ext(scan::INSERT).fkey(10); },
         {0x04, 0x0A},
         1},
        {"lower-case digits are upper case",
         {0x04, 0x00},
         1,
         [](ScriptedKeyboard& k) { k.type("be").fkey(5); },
         {0x04, 0xBE},
         1,
         KC_F5},
        {"a confirmed Esc with a blank byte is refused and editing goes on",
         {0x04, 0x6B},
         1,
         [this](ScriptedKeyboard& k) {
             // F4 blanks both digits, which leaves no value to store, so even a confirmed Esc is
             // refused. The 5 then makes the byte 05 and F10 is accepted.
             k.fkey(4)
                 .esc()
                 .type("y")
                 .check([this] { EXPECT_EQ(message_line(), TEXT_INVALID_NUMBER); })
                 .type("5")
                 .fkey(10);
         },
         {0x04, 0x05},
         1},
        {"F3 gives the byte back its value",
         {0x04, 0x3C},
         1,
         [](ScriptedKeyboard& k) { k.type("99").fkey(3).fkey(2); },
         {0x04, 0x3C},
         1,
         KC_F2},
        {"Tab from the last byte goes to byte 0",
         {0x01, 0x02, 0x03},
         2,
         [](ScriptedKeyboard& k) { k.tab().fkey(10); },
         {0x01, 0x02, 0x03},
         0},
        {"Shift-Tab from byte 0 goes to the last byte",
         {0x01, 0x02, 0x03},
         0,
         [](ScriptedKeyboard& k) { k.ext(scan::SHIFT_TAB).fkey(10); },
         {0x01, 0x02, 0x03},
         2},
        {"Home goes to byte 0",
         {0x01, 0x02, 0x03},
         2,
         [](ScriptedKeyboard& k) { k.ext(scan::HOME).fkey(10); },
         {0x01, 0x02, 0x03},
         0},
        {"End goes to the last byte of the message",
         {0x01, 0x02, 0x03},
         0,
         [](ScriptedKeyboard& k) { k.ext(scan::END).type("ff").fkey(10); },
         {0x01, 0x02, 0xFF},
         2},
        {"a cursor past the message starts on byte 0",
         {0x01, 0x02},
         5,
         [](ScriptedKeyboard& k) { k.type("e").fkey(6); },
         {0xE1, 0x02},
         0,
         KC_F6},
        {"a key not used is handed back",
         {0x01},
         0,
         [](ScriptedKeyboard& k) { k.ext(scan::PGDN); },
         {0x01},
         0,
         KC_PGDN},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Zeros follow the case's own bytes, so a message that grows into unused space gains 00
        // bytes.
        uint8_t message[STX_MAX_SEND] = {};
        std::copy(c.message.begin(), c.message.end(), message);
        uint16_t length = static_cast<uint16_t>(c.message.size());
        // Length and cursor are copied into locals because message_edit changes them, while the
        // table is const.
        int16_t cursor = c.cursor;
        c.script(keys);
        EXPECT_EQ(message_edit(message, length, cursor, STYLE_BRIGHT), c.expected_key);
        // An empty queue shows that no earlier key ended the editing before the script was
        // through.
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(Bytes(message, message + length), c.expected);
        EXPECT_EQ(cursor, c.expected_cursor);
    }
}

TEST_F(MessageEditTest, TwoBlanksAreRefusedUnlessF3) {
    uint8_t message[STX_MAX_SEND] = {0x04, 0x6B};
    uint16_t length = 2;
    int16_t cursor = 1;
    // F5 and Enter are both held back while the byte has no digits: one would hand the message
    // over, the other would move off the byte. F3 restores 6B and clears the error, after which
    // the same F5 is handed back.
    keys.fkey(4)
        .fkey(5)
        .check([&] { EXPECT_EQ(message_line(), TEXT_INVALID_NUMBER); })
        .enter()
        .check([&] { EXPECT_EQ(message_line(), TEXT_INVALID_NUMBER); })
        .fkey(3)
        .check([&] {
            EXPECT_EQ(row_text(19, 3, 2), "6B");
            EXPECT_EQ(message_line(), "");
        })
        .fkey(5);
    EXPECT_EQ(message_edit(message, length, cursor, STYLE_BRIGHT), KC_F5);
    // The refused attempts must not have written anything over the byte in the buffer.
    EXPECT_EQ(message[1], 0x6B);
}

}  // namespace
}  // namespace hx
