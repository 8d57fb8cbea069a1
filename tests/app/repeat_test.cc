// The production line's loop against a cable played in virtual time: radios
// that come and go, stay, fall silent for a moment or take their line with
// them, stops while waiting and during a radio, and the count it ends with.
#include "app/repeat.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/console.h"

namespace hx {
namespace {

constexpr int64_t S = 1000000;  // a second in microseconds

// What the cable holds from `from` until `to`; silence elsewhere.
struct Span {
    int64_t from;
    int64_t to;
    ProbeResult probe;
};

struct Cable {
    std::vector<Span> spans;
    std::vector<int> statuses;   // of the radios programmed, in turn (then 0)
    int64_t program_us = 4 * S;  // how long a radio takes
    int64_t stop_at = -1;        // when SIGINT comes; -1: never (then a limit)

    int64_t now = 0;
    std::vector<int64_t> programmed_at;
    std::vector<std::string> events;  // what the watch was told, and the stop watch
    int64_t limit = 120 * S;

    ProbeResult probe() {
        now += 100000;  // a probe takes its time
        for (const Span& s : spans) {
            if (now >= s.from && now < s.to) return s.probe;
        }
        return ProbeResult::SILENT;
    }
    int program(int radio) {
        programmed_at.push_back(now);
        events.push_back("program " + std::to_string(radio));
        now += program_us;
        const std::size_t k = programmed_at.size() - 1;
        return k < statuses.size() ? statuses[k] : 0;
    }
    int stopped() const {
        if (stop_at >= 0 && now >= stop_at) return SIGINT;
        return now >= limit ? SIGTERM : 0;
    }
};

class Watch final : public RepeatWatch {
  public:
    explicit Watch(std::vector<std::string>& events) : events_(events) {}
    void waiting_for(int radio) override { events_.push_back("wait " + std::to_string(radio)); }
    void taking_off(int radio) override { events_.push_back("off " + std::to_string(radio)); }
    void radio_over(int status) override { events_.push_back("over " + std::to_string(status)); }
    void idle() override { events_.push_back("idle"); }

  private:
    std::vector<std::string>& events_;
};

struct Outcome {
    int status;
    std::string out;
};

Outcome run_line(Cable& cable) {
    RepeatSteps steps;
    steps.probe = [&cable] { return cable.probe(); };
    steps.program = [&cable](int radio) { return cable.program(radio); };
    steps.stop_requested = [&cable] { return cable.stopped(); };
    steps.stop_watch = [&cable](bool terminate_too) {
        cable.events.push_back(terminate_too ? "term noted" : "term ends");
    };
    steps.now_us = [&cable] { return cable.now; };
    steps.sleep_until_us = [&cable](int64_t deadline) {
        if (deadline > cable.now) cable.now = deadline;
    };
    Watch watch(cable.events);
    std::string out;
    console_capture(&out);
    RepeatRun line("FLEET.CPD", std::move(steps), &watch);
    const int status = line.run();
    console_capture(nullptr);
    return {status, out};
}

TEST(Repeat, EachRadioIsProgrammedOnceHoweverLongItStays) {
    struct Case {
        const char* what;
        std::vector<Span> spans;
        std::vector<int> statuses;
        std::size_t radios;
        int status;
        const char* summary;
    } cases[] = {
        {"a radio left on the cable",
         {{1 * S, 60 * S, ProbeResult::ANSWERS}},
         {},
         1,
         0,
         "FLEET.CPD: 1 radio programmed, 0 failed\n"},
        {"two radios, silence between",
         {{1 * S, 8 * S, ProbeResult::ANSWERS}, {12 * S, 20 * S, ProbeResult::ANSWERS}},
         {},
         2,
         0,
         "FLEET.CPD: 2 radios programmed, 0 failed\n"},
        // A radio silent for a moment (reset after programming) has not gone.
        {"a short silence",
         {{1 * S, 6 * S, ProbeResult::ANSWERS}, {7 * S, 30 * S, ProbeResult::ANSWERS}},
         {},
         1,
         0,
         "FLEET.CPD: 1 radio programmed, 0 failed\n"},
        // A line that went away took its radio: the next on it is new.
        {"the line gone and back at once",
         {{1 * S, 8 * S, ProbeResult::ANSWERS},
          {8 * S, 8 * S + 600000, ProbeResult::NO_LINE},
          {8 * S + 600000, 30 * S, ProbeResult::ANSWERS}},
         {},
         2,
         0,
         "FLEET.CPD: 2 radios programmed, 0 failed\n"},
        // No device for a while before the first radio: waited for.
        {"the device missing at first",
         {{0, 5 * S, ProbeResult::NO_LINE}, {6 * S, 12 * S, ProbeResult::ANSWERS}},
         {},
         1,
         0,
         "FLEET.CPD: 1 radio programmed, 0 failed\n"},
        // The first failure's status is the run's.
        {"failures counted",
         {{1 * S, 6 * S, ProbeResult::ANSWERS},
          {10 * S, 16 * S, ProbeResult::ANSWERS},
          {20 * S, 26 * S, ProbeResult::ANSWERS}},
         {0, 5, 6},
         3,
         5,
         "FLEET.CPD: 1 radio programmed, 2 failed\n"},
        {"no radio at all", {}, {}, 0, 0, "FLEET.CPD: 0 radios programmed, 0 failed\n"},
    };
    for (const Case& c : cases) {
        Cable cable;
        cable.spans = c.spans;
        cable.statuses = c.statuses;
        cable.limit = 40 * S;
        const Outcome o = run_line(cable);
        EXPECT_EQ(cable.programmed_at.size(), c.radios) << c.what;
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.out, c.summary) << c.what;
    }
}

TEST(Repeat, ARadioIsProgrammedAsSoonAsItAnswersAndSeenOffBeforeTheNext) {
    Cable cable;
    cable.spans = {{2 * S, 9 * S, ProbeResult::ANSWERS}, {15 * S, 22 * S, ProbeResult::ANSWERS}};
    cable.stop_at = 30 * S;
    run_line(cable);
    ASSERT_EQ(cable.programmed_at.size(), 2u);
    // Asked every half second: found within one probe of its arrival.
    EXPECT_LE(cable.programmed_at[0] - 2 * S, REPEAT_PROBE_US + 100000);
    EXPECT_LE(cable.programmed_at[1] - 15 * S, REPEAT_PROBE_US + 100000);
    const std::vector<std::string> expected = {
        "wait 1", "idle",   "term ends", "program 1",  "term noted", "over 0",
        "off 1",  "wait 2", "idle",      "term ends",  "program 2",  "term noted",
        "over 0", "off 2",  "wait 3",    "term noted", "idle"};
    EXPECT_EQ(cable.events, expected);
}

TEST(Repeat, AStopDuringARadioLetsItFinishAndEndsTheLine) {
    Cable cable;
    cable.spans = {{1 * S, 30 * S, ProbeResult::ANSWERS}};
    cable.stop_at = 2 * S;  // while radio 1 is programmed (from about 1 s, for 4 s)
    const Outcome o = run_line(cable);
    EXPECT_EQ(cable.programmed_at.size(), 1u);
    EXPECT_EQ(o.out, "FLEET.CPD: 1 radio programmed, 0 failed\n");
    // Its outcome is counted and rung; it is not waited for to be taken off.
    EXPECT_EQ(cable.events.back(), "idle");
    EXPECT_EQ(cable.events[cable.events.size() - 3], "over 0");
}

TEST(Repeat, AStopWhileWaitingIsSeenWithinAFractionOfASecond) {
    for (const int64_t stop_at : {int64_t{3 * S}, int64_t{3 * S + 250000}}) {
        Cable cable;
        cable.stop_at = stop_at;
        const Outcome o = run_line(cable);
        EXPECT_LT(cable.now - stop_at, 200000) << stop_at;
        EXPECT_EQ(o.out, "FLEET.CPD: 0 radios programmed, 0 failed\n");
    }
}

TEST(Repeat, TheSummaryCountsInWords) {
    EXPECT_EQ(repeat_summary("FLEET.CPD", 0, 0), "FLEET.CPD: 0 radios programmed, 0 failed");
    EXPECT_EQ(repeat_summary("FLEET.CPD", 1, 2), "FLEET.CPD: 1 radio programmed, 2 failed");
    EXPECT_EQ(repeat_summary("A\nB.CPD", 40, 0), "A\\nB.CPD: 40 radios programmed, 0 failed");
}

}  // namespace
}  // namespace hx
