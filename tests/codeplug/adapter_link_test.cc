// Whole codeplug transfers through a USB serial adapter's delay, against the
// emulated radio in virtual time: one character at a time and with the
// characters sent ahead, the delay learnt from the echoes or pinned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codeplug/codeplug_radio.h"
#include "link/link_pacing.h"
#include "radio_fixture.h"

namespace hx {
namespace {

using AdapterLinkTest = RadioTest;

constexpr int64_t MS = 1000;

// What the PC put on the wire, in order.
std::vector<uint8_t> pc_sent(const SimBus& bus) {
    std::vector<uint8_t> chars;
    for (const WireEvent& e : bus.log())
        if (e.dir == WireDir::PC_SENT) chars.push_back(e.ch);
    return chars;
}

TEST_F(AdapterLinkTest, ProgramVerifyAndReadAreByteExactAtEveryLatency) {
    const Commands program{"begin@1200",    "rate0@1200", "write@9600 x35",
                           "read@9600 x35", "rate3@9600", "reset@1200"};
    const Commands read{"begin@1200", "rate0@1200", "read@9600 x35", "rate3@9600", "reset@1200"};
    const struct {
        int64_t latency_ms;
        int16_t send_ahead;  // 0: learnt
        int16_t adapter_latency = -1;  // pinned; -1: learnt
    } cases[] = {
        {0, 1},
        {0, 0},
        {1, 1},
        {1, 0},
        {4, 1},
        {4, 0},
        {16, 1},
        {16, 0},
        // A first echo after an open far later than the bus's own limit is
        // learnt, not a failure.
        {45, 0},
        // Pinned at the adapter's own latency, which delays both ways.
        {1, 0, 1},
        {4, 1, 4},
        {16, 1, 16},
        {16, 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("latency " + std::to_string(c.latency_ms) + " ms, send ahead " +
                     std::to_string(c.send_ahead) + ", pinned " +
                     std::to_string(c.adapter_latency));
        restart();
        bus().set_adapter_latency_us(c.latency_ms * MS);
        settings.send_ahead = c.send_ahead;
        settings.adapter_latency = c.adapter_latency;
        session_configure();
        CodeplugImage image = counting_image();
        ProgramReport report;
        EXPECT_EQ(codeplug_program_radio(session(), settings, image, 0, true, report), LINK_OK);
        EXPECT_EQ(radio_codeplug(), image);
        // Every request went once: no attempt failed on the way.
        EXPECT_EQ(commands(), program);

        bus().clear_log();
        CodeplugImage back{};
        EXPECT_EQ(codeplug_read_radio(session(), settings, back), LINK_OK);
        EXPECT_EQ(back, image);
        EXPECT_EQ(commands(), read);
    }
}

TEST_F(AdapterLinkTest, BusLimitsAloneFailThroughADelayingAdapter) {
    // The echo at 1200 bit/s has 3 ms over its character's time: an adapter
    // of 4 ms each way needs the allowance.
    bus().set_adapter_latency_us(4 * MS);
    settings.send_ahead = 1;
    settings.adapter_latency = 0;
    session_configure();
    EXPECT_EQ(radio_begin_transfer(session()), LINK_NO_ECHO);
    settings.adapter_latency = 4;  // pinned at the adapter's latency, which it adds both ways
    session_configure();
    EXPECT_EQ(radio_begin_transfer(session()), LINK_OK);
}

// The k-th character of the begin-transfer request meets noise on every
// attempt: the same status one at a time and sent ahead, and never more than
// the window's characters past the one whose echo was wrong.
TEST_F(AdapterLinkTest, WrongEchoEndsTheSendWithFewCharactersPastIt) {
    for (const int64_t latency_ms : {0, 16}) {
        for (const int k : {1, 7, 13}) {
            SCOPED_TRACE("latency " + std::to_string(latency_ms) + " ms, character " +
                         std::to_string(k));
            LinkStatus status[2] = {};
            for (const int16_t ahead : {1, 0}) {
                restart();
                bus().set_adapter_latency_us(latency_ms * MS);
                settings.send_ahead = ahead;
                session_configure();
                FaultRule noise{RadioFault::WRONG_ECHO, 1, 5};
                noise.char_index = k;
                radio().set_faults({noise});
                status[ahead == 1 ? 0 : 1] = radio_begin_transfer(session());

                // Each attempt starts with the SOM; count what followed the
                // spoilt character before the next attempt.
                const std::vector<uint8_t> sent = pc_sent(bus());
                std::vector<int> attempts;
                for (size_t i = 0; i < sent.size(); ++i)
                    if (sent[i] == RADIO_REQUEST_SOM) attempts.push_back(static_cast<int>(i));
                ASSERT_EQ(attempts.size(), 5u);
                attempts.push_back(static_cast<int>(sent.size()));
                const int64_t char_us = char_time_ns(1200) / 1000;
                const int window = ahead == 1 ? 1 : link_send_window(2 * latency_ms * MS, char_us);
                for (size_t a = 0; a + 1 < attempts.size(); ++a) {
                    const int length = attempts[a + 1] - attempts[a];
                    EXPECT_GE(length, k);
                    EXPECT_LE(length - k, window - 1) << "attempt " << a + 1;
                }
            }
            EXPECT_EQ(status[0], LINK_LINE_ERROR);
            EXPECT_EQ(status[1], status[0]);
        }
    }
}

TEST_F(AdapterLinkTest, OneAtATimeSendsWhatSendingAheadSendsEachAfterTheLastEcho) {
    std::vector<uint8_t> sent[2];
    for (const int16_t ahead : {1, 0}) {
        restart();
        bus().set_adapter_latency_us(4 * MS);
        settings.send_ahead = ahead;
        session_configure();
        CodeplugImage image = counting_image();
        ASSERT_EQ(codeplug_program_radio(session(), settings, image, 0), LINK_OK);
        sent[ahead] = pc_sent(bus());
        if (ahead != 1) continue;
        // One at a time: a character goes out only once the one before it
        // has come back.
        int waiting = 0;
        for (const WireEvent& e : bus().log()) {
            if (e.dir == WireDir::PC_SENT) {
                EXPECT_EQ(waiting, 0) << "a character went out before the last echo";
                ++waiting;
            } else if (e.dir == WireDir::PC_RECEIVED && waiting > 0) {
                --waiting;
            }
        }
    }
    EXPECT_EQ(sent[1], sent[0]);
}

// The rate request's last echo comes late (the machine stalls as the radio
// hears it): the radio has the whole request, answers it and takes the new
// rate. Its answer is taken; the request is not made again at the old rate,
// which the radio no longer hears.
TEST_F(AdapterLinkTest, RequestHeardWholeDespiteALateLastEchoIsAnsweredNotRepeated) {
    for (const int16_t ahead : {1, 0}) {
        SCOPED_TRACE(ahead);
        restart();
        settings.send_ahead = ahead;
        session_configure();
        ASSERT_EQ(radio_begin_transfer(session()), LINK_OK);
        bus().clear_log();
        radio().on_request_end([this] { bus().set_adapter_latency_us(8 * MS); });
        EXPECT_EQ(link_switch_rate(session(), RATE_9600), LINK_OK);
        radio().on_request_end(nullptr);
        EXPECT_EQ(commands(), (Commands{"rate0@1200"}));
        EXPECT_GT(session().learnt.late_echo_us, 0);
        EXPECT_EQ(bus().line().baud, 9600);
        EXPECT_EQ(radio_begin_transfer(session()), LINK_OK);  // both ends at the new rate
    }
}

// A slow serial server on the network, up to 100 ms each way, needs no
// setting at either pair of rates: its first echo is awaited long enough to
// teach the delay, and from then on no attempt fails.
TEST_F(AdapterLinkTest, AnAdapterOfUpTo100MsEachWayNeedsNoSetting) {
    const struct {
        int64_t latency_ms;
        int16_t normal;
        long normal_baud;
    } cases[] = {
        {60, RATE_1200, 1200},
        {100, RATE_1200, 1200},
        {100, RATE_9600, 9600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("latency " + std::to_string(c.latency_ms) + " ms, normal rate " +
                     std::to_string(c.normal_baud));
        restart();
        settings.baud_rate = c.normal;
        session_configure();
        ASSERT_EQ(bus_open_normal(session()), LINK_OK);
        radio().set_baud(c.normal_baud);
        bus().set_adapter_latency_us(c.latency_ms * MS);
        bus().clear_log();
        const std::string at_normal = "@" + std::to_string(c.normal_baud);
        const std::string back_to_normal = c.normal == RATE_9600 ? "rate0@9600" : "rate3@9600";
        CodeplugImage image = counting_image();
        ProgramReport report;
        EXPECT_EQ(codeplug_program_radio(session(), settings, image, 0, true, report), LINK_OK);
        EXPECT_EQ(radio_codeplug(), image);
        EXPECT_EQ(commands(), (Commands{"begin" + at_normal, "rate0" + at_normal, "write@9600 x35",
                                        "read@9600 x35", back_to_normal, "reset" + at_normal}));
        bus().clear_log();
        CodeplugImage back{};
        EXPECT_EQ(codeplug_read_radio(session(), settings, back), LINK_OK);
        EXPECT_EQ(back, image);
        EXPECT_EQ(commands(), (Commands{"begin" + at_normal, "rate0" + at_normal, "read@9600 x35",
                                        back_to_normal, "reset" + at_normal}));
    }
}

// The first character of a request goes out alone, its echo awaited before
// the next, only while no echo has taught the delay: after that the first
// request after each reopen of the port (the two rate switches) is sent
// ahead like every other.
TEST_F(AdapterLinkTest, FirstCharacterAfterAReopenIsSentAheadOnceTheDelayIsLearnt) {
    constexpr int64_t LATENCY_MS = 16;
    bus().set_adapter_latency_us(LATENCY_MS * MS);
    CodeplugImage image = counting_image();
    ASSERT_EQ(codeplug_program_radio(session(), settings, image, 0), LINK_OK);
    // For every request: its rate, and how long the wire stood idle between
    // its first two characters.
    std::vector<std::pair<long, int64_t>> gaps;
    int64_t som_end = -1;
    for (const WireEvent& e : bus().log()) {
        if (e.dir != WireDir::PC_SENT) continue;
        if (e.ch == RADIO_REQUEST_SOM) {
            som_end = e.end_ns;
        } else if (som_end >= 0) {
            gaps.emplace_back(e.baud, e.start_ns - som_end);
            som_end = -1;
        }
    }
    ASSERT_EQ(gaps.size(), 39u);  // begin, rate, 35 writes, rate, reset
    // The first request of all waits for its first echo: out and back.
    EXPECT_GE(gaps[0].second, 2 * LATENCY_MS * MS * 1000);
    for (size_t i = 1; i < gaps.size(); ++i) {
        EXPECT_EQ(gaps[i].second, 0) << "request " << i + 1 << " at " << gaps[i].first;
    }
}

// What the silence watch saw: how often it was told, and how many requests
// the PC had begun by then.
struct SilenceSeen {
    const SimBus* bus = nullptr;
    int told = 0;
    size_t requests_then = 0;
};
SilenceSeen silence_seen;

size_t requests_begun(const SimBus& bus) {
    size_t n = 0;
    for (const WireEvent& e : bus.log())
        if (e.dir == WireDir::PC_SENT && e.ch == RADIO_REQUEST_SOM) ++n;
    return n;
}

// A radio that stops answering altogether part-way (no echo from the tenth
// request on) is told at once, on the first attempt that heard nothing; the
// retries, the switch back and the reset follow as always. A line that never
// echoed has not stopped answering.
TEST_F(AdapterLinkTest, RadioThatStopsAnsweringIsToldAtOnceAndOnce) {
    for (const int silent_from : {10, 1}) {
        SCOPED_TRACE(silent_from);
        restart();
        silence_seen = {&bus(), 0, 0};
        session().silence_watch = [](const BusSession&) {
            ++silence_seen.told;
            silence_seen.requests_then = requests_begun(*silence_seen.bus);
        };
        radio().set_faults({{RadioFault::NO_ECHO, silent_from, 0}});
        CodeplugImage image = counting_image();
        EXPECT_EQ(codeplug_program_radio(session(), settings, image, 0), LINK_NO_ECHO);
        if (silent_from == 1) {
            EXPECT_EQ(silence_seen.told, 0);
            continue;
        }
        EXPECT_EQ(silence_seen.told, 1);
        EXPECT_EQ(silence_seen.requests_then, 10u);
        // Five attempts at the write block, then at the rate request (twice
        // at the codeplug rate and once at the normal rate) and the reset.
        EXPECT_EQ(requests_begun(bus()), 9u + 5 * 5);
    }
}

TEST_F(AdapterLinkTest, EchoLaterThanAnyAllowanceIsToldFromOneThatNeverCame) {
    const int64_t char_us = char_time_ns(1200) / 1000;
    const int64_t window_us = 23 * LINK_UNIT_US;
    // An echo 9 ms after the first one's watch has ended: the wait for a
    // quiet bus before the next attempt still takes it.
    const int64_t past_watch_us =
        (window_us + FIRST_ECHO_CEILING_US + LATE_ECHO_WATCH_US + 9 * MS - char_us) / 2;
    const int64_t pinned_past_watch_us = (window_us + LATE_ECHO_WATCH_US + 9 * MS - char_us) / 2;
    struct Case {
        const char* what;
        int64_t latency_us;
        bool echo;
        int16_t pinned;  // adapter_latency; -1: learnt
        LinkStatus want;
        int64_t late_us;  // -1: it never came
    } cases[] = {
        {"nothing comes back", 0, false, -1, LINK_NO_ECHO, -1},
        // The bus's own 23 units, pinned so: every attempt's first echo,
        // 2 L and a character's time after its character went out, is late.
        {"pinned at none", 60 * MS, true, 0, LINK_NO_ECHO, 2 * 60 * MS + char_us - window_us},
        // Late even for the first echo's ceiling: reported, learnt, and the
        // second attempt allows for it.
        {"past the watch", past_watch_us, true, -1, LINK_OK,
         2 * past_watch_us + char_us - window_us - FIRST_ECHO_CEILING_US},
        // Pinned at none, every attempt's first echo comes after its watch:
        // the last attempt's too is reported late.
        {"past the watch, pinned at none", pinned_past_watch_us, true, 0, LINK_NO_ECHO,
         2 * pinned_past_watch_us + char_us - window_us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        settings.adapter_latency = c.pinned;
        session_configure();
        bus().set_adapter_latency_us(c.latency_us);
        if (!c.echo) radio().set_faults({{RadioFault::NO_ECHO, 1, 0}});
        EXPECT_EQ(radio_begin_transfer(session()), c.want);
        if (c.late_us < 0) {
            EXPECT_EQ(session().learnt.late_echo_us, -1);
        } else {
            EXPECT_NEAR(session().learnt.late_echo_us, c.late_us, 2 * MS);
        }
        if (c.want == LINK_OK) {
            // The first attempt got no further than its first character.
            EXPECT_EQ(frames().size(), 2u);
            EXPECT_EQ(commands().back(), "begin@1200");
        }
    }
}

}  // namespace
}  // namespace hx
