// The production line of --repeat: on one device, one radio after another.
// The loop waits until a radio answers a harmless probe, programs it as a
// single run programs it (its outcome lines numbered "radio N"), and then
// waits until that radio no longer answers before it waits for the next, so
// that a radio left on the cable is never programmed twice. SIGINT or SIGTERM
// while it waits ends it with a count of the radios; SIGINT during a radio
// lets that radio finish first. The loop's state (the radios counted, the
// first failure) is its own object's; what it asks of the bus, the clock and
// the signals comes in a table, so that tests can play radios coming and
// going.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/settings.h"
#include "link/bus_session.h"

namespace hx {

// How often a radio is asked whether it answers.
constexpr int64_t REPEAT_PROBE_US = 500000;
// A radio that has not answered for this long is taken to be off the cable.
// A radio just reset after its programming may be silent for a moment; one
// unanswered probe is not enough.
constexpr int64_t REPEAT_GONE_US = 2000000;

// What a probe found: a radio answering, silence on a line still there, or
// no line (the device is missing, or it went away since the last probe).
enum class ProbeResult { ANSWERS, SILENT, NO_LINE };

// Told what the line is doing, for whoever shows it: a progress line on a
// terminal, or a fleet member's relay to its parent. Every call may draw;
// `idle` clears whatever is shown (before an outcome line is written).
class RepeatWatch {
  public:
    virtual void waiting_for(int radio) = 0;  // radio N is waited for
    virtual void taking_off(int radio) = 0;   // radio N is done, until it is taken off
    virtual void radio_over(int status) = 0;  // a radio ended, its outcome written
    virtual void idle() = 0;

  protected:
    ~RepeatWatch() = default;
};

// What the loop asks of the machine.
struct RepeatSteps {
    std::function<ProbeResult()> probe;
    // Programs radio N (from 1), writing its outcome lines: its exit status.
    std::function<int(int radio)> program;
    // SIGINT or SIGTERM noted (0: none); `terminate_too` says whether SIGTERM
    // is to be noted from now on (while waiting) or left to end the program
    // (while a radio is programmed).
    std::function<int()> stop_requested;
    std::function<void(bool terminate_too)> stop_watch;
    std::function<int64_t()> now_us;
    std::function<void(int64_t deadline_us)> sleep_until_us;
};

// "FLEET.CPD: 2 radios programmed, 0 failed" ("1 radio programmed").
std::string repeat_summary(const std::string& file, int programmed, int failed);

// One production line. `file` names the codeplug file in its summary.
class RepeatRun {
  public:
    RepeatRun(std::string file, RepeatSteps steps, RepeatWatch* watch)
        : file_(std::move(file)), steps_(std::move(steps)), watch_(watch) {}

    // Until stopped: radios waited for, programmed and seen off; then the
    // summary line. The exit status: 0 when none failed, else the first
    // failure's.
    int run();

    int programmed() const { return programmed_; }
    int failed() const { return failed_; }
    int exit_status() const { return first_failure_; }

  private:
    bool wait_for_radio();
    bool wait_until_gone();
    // Sleeps until `deadline_us` in short steps: false as soon as a stop is
    // noted.
    bool pause_until(int64_t deadline_us);
    void count(int status);

    std::string file_;
    RepeatSteps steps_;
    RepeatWatch* watch_;
    int programmed_ = 0;
    int failed_ = 0;
    int first_failure_ = 0;
};

// The production line on the session's device, programming NAME; `watch`
// may be nullptr (nothing shown). A file that cannot be programmed at all
// (missing, wrong checksums, an unusable backup directory or shop log) is
// said at once, as a single run says it, and no radio is waited for. The
// exit status.
int repeat_program(BusSession& bus, const Settings& settings, const char* name,
                   RepeatWatch* watch);

// The probe on the session's device: a lost line is closed, a closed one
// opened again at the normal rate, then one short read of the pass byte,
// kept in `pass` when the radio answers.
ProbeResult repeat_probe(BusSession& bus, std::optional<uint8_t>& pass);

// The watch for a terminal on standard error: "Waiting for radio 3" and
// "Radio 2 done - take it off" as a progress line, cleared before every
// outcome; the bell rung once for a radio programmed, twice for a failure.
class TerminalRepeatWatch final : public RepeatWatch {
  public:
    TerminalRepeatWatch() = default;
    ~TerminalRepeatWatch() { idle(); }
    TerminalRepeatWatch(const TerminalRepeatWatch&) = delete;
    TerminalRepeatWatch& operator=(const TerminalRepeatWatch&) = delete;

    void waiting_for(int radio) override;
    void taking_off(int radio) override;
    void radio_over(int status) override;
    void idle() override;

  private:
    void show(const std::string& line);
    std::size_t shown_ = 0;
};

// The bell on standard error: once, or twice apart for a failure.
void repeat_bell(int status);

}  // namespace hx
