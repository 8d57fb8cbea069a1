/*
 * Programs radios one after another on a single bus until a stop is noted. repeat_program checks
 * the file, binds the bus, clock and signal calls into a step table and hands it to a RepeatRun,
 * whose loop waits for an answer, programs, counts, then waits for the radio to go. Both waits
 * return false on a stop, which leads straight to the summary line. The pass byte travels from the
 * probe step to the program step through a local of repeat_program.
 */
#include "app/repeat.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "app/console.h"
#include "app/exit_status.h"
#include "app/progress_line.h"
#include "app/unattended.h"
#include "codeplug/codeplug_file.h"
#include "codeplug/codeplug_image.h"
#include "link/radio_commands.h"
#include "platform/clock.h"
#include "platform/serial_device.h"
#include "platform/shown_name.h"
#include "platform/stop_request.h"

namespace hx {

namespace {

// The longest a stop waits to be seen while the loop sleeps.
constexpr int64_t STOP_LOOK_US = 50000;
// Between the two bells of a failure, so that they sound as two.
constexpr int64_t SECOND_BELL_US = 250000;

constexpr const char* WAITING_TEXT = "Waiting for radio ";
constexpr const char* DONE_TEXT = " done - take it off the cable";

}  // namespace

std::string repeat_summary(const std::string& file, int programmed, int failed) {
    return shown_name(file) + ": " + std::to_string(programmed) +
           (programmed == 1 ? " radio" : " radios") + " programmed, " + std::to_string(failed) +
           " failed";
}

int RepeatRun::run() {
    for (int radio = 1;; ++radio) {
        if (watch_) watch_->waiting_for(radio);
        if (!wait_for_radio()) break;
        if (watch_) watch_->idle();
        // SIGTERM from here on ends the program as it ends a single run.
        steps_.stop_watch(false);
        // Catches a stop noted between the wait's last look and the switch above, before a radio
        // is touched.
        if (steps_.stop_requested()) break;
        const int status = steps_.program(radio);
        steps_.stop_watch(true);
        count(status);
        if (watch_) watch_->radio_over(status);
        // A SIGINT noted during programming is acted on only here, after that radio has been
        // counted and shown.
        if (steps_.stop_requested()) break;
        if (watch_) watch_->taking_off(radio);
        if (!wait_until_gone()) break;
    }
    // The break just before programming leaves SIGTERM unwatched; this puts it back for the
    // summary.
    steps_.stop_watch(true);
    if (watch_) watch_->idle();
    console_write(repeat_summary(file_, programmed_, failed_) + "\n");
    return first_failure_;
}

bool RepeatRun::wait_for_radio() {
    for (;;) {
        if (steps_.stop_requested()) return false;
        // Taken before the probe, so the probe's own time counts towards the interval: one of 120
        // ms leaves 380 ms to sleep.
        const int64_t next = steps_.now_us() + REPEAT_PROBE_US;
        if (steps_.probe() == ProbeResult::ANSWERS) return true;
        if (!pause_until(next)) return false;
    }
}

// A line that went away took its radio with it; silence counts only once it
// has lasted REPEAT_GONE_US, and an answer meanwhile starts it afresh.
bool RepeatRun::wait_until_gone() {
    // The end of programming counts as an answer, so a radio silent from then on still gets the
    // full REPEAT_GONE_US.
    int64_t last_answer = steps_.now_us();
    for (;;) {
        if (steps_.stop_requested()) return false;
        const int64_t next = steps_.now_us() + REPEAT_PROBE_US;
        switch (steps_.probe()) {
            case ProbeResult::ANSWERS:
                last_answer = steps_.now_us();
                break;
            case ProbeResult::NO_LINE:
                return true;
            case ProbeResult::SILENT:
                // With probes that return at once, at 0, 0.5, 1, 1.5 and 2 s, the fifth silent one
                // is the first to reach the limit.
                if (steps_.now_us() - last_answer >= REPEAT_GONE_US) return true;
                break;
        }
        if (!pause_until(next)) return false;
    }
}

bool RepeatRun::pause_until(int64_t deadline_us) {
    for (;;) {
        if (steps_.stop_requested()) return false;
        const int64_t now = steps_.now_us();
        if (now >= deadline_us) return true;
        // A wait of 120 ms is slept as 50, 50 and 20 ms, with a look for a stop before each.
        steps_.sleep_until_us(std::min(deadline_us, now + STOP_LOOK_US));
    }
}

void RepeatRun::count(int status) {
    if (status == EXIT_NORMAL) {
        ++programmed_;
        return;
    }
    ++failed_;
    // EXIT_NORMAL here means no failure so far; later failures only raise the count.
    if (first_failure_ == EXIT_NORMAL) first_failure_ = status;
}

ProbeResult repeat_probe(BusSession& bus, std::optional<uint8_t>& pass) {
    SerialDevice* device = bus.device;
    if (device == nullptr) return ProbeResult::NO_LINE;
    if (device->is_open() && device->line_lost()) {
        // Reopening is left to the next probe, so a lost line is reported at least once and
        // wait_until_gone sees it.
        bus_close(bus);
        return ProbeResult::NO_LINE;
    }
    if (!device->is_open() && bus_open_normal(bus) != LINK_OK) return ProbeResult::NO_LINE;
    uint8_t read = 0;
    if (radio_probe(bus, PASS_ADDRESS, &read) != LINK_OK) return ProbeResult::SILENT;
    // Set only on an answer: a silent probe leaves the earlier value alone.
    pass = read;
    return ProbeResult::ANSWERS;
}

int repeat_program(BusSession& bus, const Settings& settings, const char* name,
                   RepeatWatch* watch) {
    const int unusable = unattended_program_check(bus, settings, name);
    if (unusable >= 0) return unusable;
    // The probe that found a radio read its pass: the radio's shop-log line
    // carries it.
    std::optional<uint8_t> pass;
    RepeatSteps steps;
    // The steps hold references to this function's locals, which is sound because run() returns
    // before they go.
    steps.probe = [&bus, &pass] { return repeat_probe(bus, pass); };
    steps.program = [&bus, &settings, name, &pass](int radio) {
        return unattended_program(bus, settings, name, radio, pass);
    };
    steps.stop_requested = stop_requested;
    steps.stop_watch = stop_request_watch;
    steps.now_us = [] { return platform_clock().now_us(); };
    steps.sleep_until_us = [](int64_t deadline) { platform_clock().sleep_until_us(deadline); };
    RepeatRun line(unattended_file_name(name, false) + "." + CODEPLUG_FILE_TAG, std::move(steps),
                   watch);
    stop_request_reset();
    // run() turns SIGTERM noting on only after a radio, so the first wait depends on this call.
    stop_request_watch(true);
    const int status = line.run();
    stop_request_end();
    return status;
}

void repeat_bell(int status) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
    if (status == EXIT_NORMAL) return;
    Clock& clock = platform_clock();
    // Blocks the caller for the 250 ms between the bells.
    clock.sleep_until_us(clock.now_us() + SECOND_BELL_US);
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

void TerminalRepeatWatch::waiting_for(int radio) {
    show(WAITING_TEXT + std::to_string(radio));
}

void TerminalRepeatWatch::taking_off(int radio) {
    show("Radio " + std::to_string(radio) + DONE_TEXT);
}

void TerminalRepeatWatch::radio_over(int status) {
    idle();
    repeat_bell(status);
}

void TerminalRepeatWatch::idle() {
    const std::string text = progress_clear(shown_);
    // Zeroed at once, so that a repeated call, as from the destructor, starts from nothing shown.
    shown_ = 0;
    if (text.empty()) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void TerminalRepeatWatch::show(const std::string& line) {
    const ProgressDraw draw = progress_redraw(line, shown_);
    shown_ = draw.shown;
    std::fputs(draw.text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace hx
