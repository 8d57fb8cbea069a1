// A run's search for a radio left at another rate, against the emulated radio
// on the simulated bus: a radio powered up away from the normal rate is found,
// brought back and read or programmed; one at the normal rate sees exactly
// the traffic of a run without the search; no radio at all still ends in
// LINK_NO_REPLY, after one more request at each other rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "codeplug/codeplug_radio.h"
#include "radio_fixture.h"

namespace hx {
namespace {

// What the runs of one case do with the radio.
enum class Job { READ, PASS_THEN_READ, PROGRAM };

class RateSearchRadioTest : public RadioTest {
  protected:
    // The run handed `search` (nullptr: none); the image is what the radio
    // was programmed with or read into.
    LinkStatus run(Job what, RateSearch* search, CodeplugImage& image) {
        switch (what) {
            case Job::READ:
                return codeplug_read_radio(session(), settings, image, nullptr, search);
            case Job::PASS_THEN_READ: {
                uint16_t pass = 0;
                const LinkStatus status = codeplug_read_pass(session(), settings, pass, search);
                if (status != LINK_OK) return status;
                return codeplug_read_radio(session(), settings, image, nullptr, search);
            }
            case Job::PROGRAM:
                return codeplug_program_radio(session(), settings, image, 0, search);
        }
        return -1;
    }

    // A search that keeps what it was told.
    RateSearch search_told(std::vector<int16_t>& told) {
        RateSearch search;
        search.found = [&told](int16_t code) { told.push_back(code); };
        return search;
    }

    // Both ends at the normal rate.
    void expect_back_at_normal_rate(long normal_baud) {
        EXPECT_EQ(session().current_rate, session().baud_rate);
        EXPECT_EQ(bus().line().baud, normal_baud);
        EXPECT_EQ(radio().baud_at(bus().now_ns()), normal_baud);
    }
};

TEST_F(RateSearchRadioTest, RadioLeftAtAnotherRateIsFoundThenReadOrProgrammed) {
    // Normal 1200, codeplug 9600. The search runs at 9600, 600, 300 (1200 is
    // the normal rate) and stops where the radio answers; the first request
    // is made again and the run goes on.
    const Commands at_9600 = {"rate3@9600"};
    const Commands at_300 = {"rate3@9600", "rate3@600", "rate3@300"};
    const Commands read = {"begin@1200", "rate0@1200", "read@9600 x35", "rate3@9600", "reset@1200"};
    const Commands program = {"begin@1200", "rate0@1200", "write@9600 x35", "rate3@9600",
                              "reset@1200"};
    const Commands pass = {"read@1200"};
    auto then = [](Commands head, std::initializer_list<Commands> tails) {
        for (const Commands& tail : tails) head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const struct {
        const char* name;
        long radio_baud;
        Job job;
        int64_t adapter_ms;         // a USB adapter's latency (0: none)
        const char* first_request;  // its attempts
        Commands from_search;
        int16_t found;
    } cases[] = {
        {"at 9600, read", 9600, Job::READ, 0, "begin@1200 x5", then(at_9600, {read}), RATE_9600},
        {"at 9600, pass then read", 9600, Job::PASS_THEN_READ, 0, "read@1200 x5",
         then(at_9600, {pass, read}), RATE_9600},
        {"at 9600, program", 9600, Job::PROGRAM, 0, "begin@1200 x5", then(at_9600, {program}),
         RATE_9600},
        {"at 300, read", 300, Job::READ, 0, "begin@1200 x5", then(at_300, {read}), RATE_300},
        {"at 300, pass then read", 300, Job::PASS_THEN_READ, 0, "read@1200 x5",
         then(at_300, {pass, read}), RATE_300},
        {"at 300, program", 300, Job::PROGRAM, 0, "begin@1200 x5", then(at_300, {program}),
         RATE_300},
        // The adapter's delay comes on top of the short wait for the answer.
        {"at 9600 behind a 16 ms adapter, program", 9600, Job::PROGRAM, 16, "begin@1200 x5",
         then(at_9600, {program}), RATE_9600},
    };
    const CodeplugImage wanted = counting_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        radio().set_baud(c.radio_baud);
        bus().set_adapter_latency_us(c.adapter_ms * 1000);
        if (c.job != Job::PROGRAM) radio_codeplug_set(wanted);
        std::vector<int16_t> told;
        RateSearch search = search_told(told);
        CodeplugImage image = c.job == Job::PROGRAM ? wanted : CodeplugImage{};

        EXPECT_EQ(run(c.job, &search, image), LINK_OK);
        const Commands sent = commands();
        const auto search_start = std::find(sent.begin(), sent.end(), "rate3@9600");
        EXPECT_EQ(Commands(sent.begin(), search_start), Commands{c.first_request});
        EXPECT_EQ(Commands(search_start, sent.end()), c.from_search);
        EXPECT_EQ(image, wanted);
        EXPECT_EQ(radio_codeplug(), wanted);
        EXPECT_TRUE(search.done);
        EXPECT_EQ(search.found_code, c.found);
        EXPECT_EQ(told, std::vector<int16_t>{c.found});
        expect_back_at_normal_rate(1200);
    }
}

// A radio at 300 takes the PC's characters at 1200 for the simulators' start
// byte and sends its front cover, at 300, for a while. Behind a slow USB
// adapter that traffic garbles the echoes of the first request's later
// attempts (it ends with LINK_LINE_ERROR, not LINK_NO_REPLY) and may spoil
// some of the search's requests; the radio is found at 300 all the same.
TEST_F(RateSearchRadioTest, RadioSendingAtItsOwnRateIsFoundThroughItsTraffic) {
    radio().set_baud(300);
    bus().set_adapter_latency_us(16'000);
    std::vector<int16_t> told;
    RateSearch search = search_told(told);
    CodeplugImage image = counting_image();

    EXPECT_EQ(run(Job::PROGRAM, &search, image), LINK_OK);
    EXPECT_EQ(told, std::vector<int16_t>{RATE_300});
    EXPECT_EQ(radio_codeplug(), image);
    const Commands sent = commands();
    const Commands program = {"begin@1200", "rate0@1200", "write@9600 x35", "rate3@9600",
                              "reset@1200"};
    ASSERT_GE(sent.size(), program.size() + 1);
    EXPECT_EQ(sent[sent.size() - program.size() - 1], "rate3@300");
    EXPECT_EQ(Commands(sent.end() - program.size(), sent.end()), program);
    expect_back_at_normal_rate(1200);
}

TEST_F(RateSearchRadioTest, NormalRateOf9600FindsARadioAt1200) {
    settings.baud_rate = RATE_9600;
    session_configure();
    ASSERT_EQ(bus_open_normal(session()), LINK_OK);
    radio().set_baud(1200);
    bus().clear_log();
    std::vector<int16_t> told;
    RateSearch search = search_told(told);
    CodeplugImage image = counting_image();

    EXPECT_EQ(run(Job::PROGRAM, &search, image), LINK_OK);
    // The codeplug rate is the normal one: only 1200 is left to look at, and
    // 600 and 300 are not tried once the radio has answered there.
    EXPECT_EQ(commands(), (Commands{"begin@9600 x5", "rate0@1200", "begin@9600", "rate0@9600",
                                    "write@9600 x35", "rate0@9600", "reset@9600"}));
    EXPECT_EQ(radio_codeplug(), image);
    EXPECT_EQ(told, std::vector<int16_t>{RATE_1200});
    expect_back_at_normal_rate(9600);
}

// A radio at the normal rate never sees the search: with it or without it,
// every character on the wire is the same, at the same time.
TEST_F(RateSearchRadioTest, RadioAtTheNormalRateSeesTheTrafficOfARunWithoutTheSearch) {
    for (Job what : {Job::READ, Job::PASS_THEN_READ, Job::PROGRAM}) {
        SCOPED_TRACE(static_cast<int>(what));
        std::vector<std::vector<WireEvent>> logs;
        for (bool with_search : {false, true}) {
            restart();
            std::vector<int16_t> told;
            RateSearch search = search_told(told);
            CodeplugImage image = counting_image();
            EXPECT_EQ(run(what, with_search ? &search : nullptr, image), LINK_OK);
            logs.push_back(bus().log());
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(search.found_code, RATE_NOT_FOUND);
            EXPECT_EQ(search.done, with_search);
        }
        ASSERT_EQ(logs[0].size(), logs[1].size());
        for (size_t i = 0; i < logs[0].size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(logs[0][i].start_ns, logs[1][i].start_ns);
            EXPECT_EQ(logs[0][i].dir, logs[1][i].dir);
            EXPECT_EQ(logs[0][i].ch, logs[1][i].ch);
            EXPECT_EQ(logs[0][i].errors, logs[1][i].errors);
            EXPECT_EQ(logs[0][i].baud, logs[1][i].baud);
        }
    }
}

// Seconds of virtual time.
double seconds(int64_t ns) {
    return static_cast<double>(ns) / 1e9;
}

// A run of characters the PC sent at one rate: from the first one's start to
// the last one's end.
struct SentRun {
    long baud = 0;
    int64_t from_ns = 0;
    int64_t to_ns = 0;
};

std::vector<SentRun> sent_runs(const std::vector<WireEvent>& log) {
    std::vector<SentRun> runs;
    for (const WireEvent& e : log) {
        if (e.dir != WireDir::PC_SENT) continue;
        if (runs.empty() || runs.back().baud != e.baud) runs.push_back({e.baud, e.start_ns, 0});
        runs.back().to_ns = e.end_ns;
    }
    return runs;
}

// Without a radio the search adds one request at each other rate and the
// run's failure stays LINK_NO_REPLY. How long the run takes to give up,
// without and with the search, is printed for the record, with the time the
// search's requests take on the wire.
TEST_F(RateSearchRadioTest, NoRadioAtAllStillFailsWithNoReplyAfterOneRequestPerOtherRate) {
    for (int64_t adapter_ms : {0, 16}) {
        SCOPED_TRACE(adapter_ms);
        int64_t give_up_ns[2] = {};
        std::vector<SentRun> search_runs;
        for (bool with_search : {false, true}) {
            SCOPED_TRACE(with_search);
            restart();
            bus().attach(nullptr);  // nothing on the bus but the PC's own echo
            bus().set_adapter_latency_us(adapter_ms * 1000);
            std::vector<int16_t> told;
            RateSearch search = search_told(told);
            CodeplugImage image = counting_image();
            const int64_t start = bus().now_ns();
            EXPECT_EQ(run(Job::PROGRAM, with_search ? &search : nullptr, image), LINK_NO_REPLY);
            give_up_ns[with_search] = bus().now_ns() - start;
            const Commands today = {"begin@1200 x5"};
            const Commands searched = {"begin@1200 x5", "rate3@9600", "rate3@600", "rate3@300"};
            EXPECT_EQ(commands(), with_search ? searched : today);
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(search.done, with_search);
            EXPECT_EQ(session().current_rate, session().baud_rate);
            EXPECT_EQ(bus().line().baud, 1200);
            if (with_search) search_runs = sent_runs(bus().log());
        }
        std::printf("[ figures  ] no radio, normal 1200, codeplug 9600, adapter %lld ms:\n",
                    static_cast<long long>(adapter_ms));
        for (const SentRun& r : search_runs) {
            if (r.baud == 1200) continue;
            std::printf("[ figures  ]   the request at %4ld bit/s: %.3f s on the wire\n", r.baud,
                        seconds(r.to_ns - r.from_ns));
        }
        std::printf("[ figures  ]   give-up: today %.3f s, with the search %.3f s (%.3f s more)\n",
                    seconds(give_up_ns[0]), seconds(give_up_ns[1]),
                    seconds(give_up_ns[1] - give_up_ns[0]));
    }
}

// The failures a radio at another rate causes start the search; those of a
// radio that heard the request, or of a line that does not carry the PC's
// characters, do not. A radio found nowhere leaves the first failure.
TEST_F(RateSearchRadioTest, OnlyFailuresOfARadioAtAnotherRateStartTheSearch) {
    const Commands search = {"rate3@9600", "rate3@600", "rate3@300"};
    const struct {
        RadioFault fault;  // on the first request's five attempts
        LinkStatus expected;
        const char* attempts;
        bool searched;
    } cases[] = {
        {RadioFault::NO_REPLY, LINK_NO_REPLY, "begin@1200 x5", true},
        {RadioFault::WRONG_ECHO, LINK_LINE_ERROR, "op0@1200 x5", true},
        {RadioFault::REFUSE, LINK_REFUSED, "begin@1200 x5", false},
        {RadioFault::BAD_CHECKSUM, LINK_BAD_CHECKSUM, "begin@1200 x5", false},
        {RadioFault::NO_ECHO, LINK_NO_ECHO, "op0@1200 x5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(radio_fault_name(c.fault));
        restart();
        radio().set_faults({{c.fault, 1, 5}});
        std::vector<int16_t> told;
        RateSearch rate_search = search_told(told);
        CodeplugImage image = counting_image();
        EXPECT_EQ(run(Job::PROGRAM, &rate_search, image), c.expected);
        Commands expected = {c.attempts};
        if (c.searched) expected.insert(expected.end(), search.begin(), search.end());
        EXPECT_EQ(commands(), expected);
        EXPECT_EQ(rate_search.done, c.searched);
        EXPECT_TRUE(told.empty());
        expect_back_at_normal_rate(1200);
    }
}

// The search runs once in a run: after a first request that was answered, or
// after a search that found nothing, a later unanswered request fails as it
// always has.
TEST_F(RateSearchRadioTest, SearchRunsAtMostOnceInARun) {
    // Requests as the radio counts them: the pass read 1, the begin 2 on.
    restart();
    radio().set_faults({{RadioFault::NO_REPLY, 2, 0}});
    std::vector<int16_t> told;
    RateSearch search = search_told(told);
    CodeplugImage image{};
    EXPECT_EQ(run(Job::PASS_THEN_READ, &search, image), LINK_NO_REPLY);
    EXPECT_EQ(commands(), (Commands{"read@1200", "begin@1200 x5"}));
    EXPECT_TRUE(search.done);

    restart();
    bus().attach(nullptr);
    search = search_told(told);
    EXPECT_EQ(run(Job::READ, &search, image), LINK_NO_REPLY);
    bus().clear_log();
    EXPECT_EQ(run(Job::PROGRAM, &search, image), LINK_NO_REPLY);
    EXPECT_EQ(commands(), (Commands{"begin@1200 x5"}));
    EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace hx
