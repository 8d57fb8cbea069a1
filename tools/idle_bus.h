// The benchmarks' idle bus: hx715util runs in an 80x25 pseudo-terminal with
// its port on a second pseudo-terminal that the benchmark plays as a bus
// where nothing else talks (every character the utility sends comes straight
// back as its echo, nothing else is ever sent). The session records what the
// utility drew and every character it put on the bus, with the time it came.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hx::bench {

using Clock = std::chrono::steady_clock;

// What an xterm sends for the keys the benchmarks press.
constexpr const char* KEY_F2 = "\x1bOQ";
constexpr const char* KEY_F5 = "\x1b[15~";
constexpr const char* KEY_F6 = "\x1b[17~";
constexpr const char* KEY_F7 = "\x1b[18~";
constexpr const char* KEY_F10 = "\x1b[21~";

class IdleBusSession {
  public:
    IdleBusSession() = default;
    ~IdleBusSession();
    IdleBusSession(const IdleBusSession&) = delete;
    IdleBusSession& operator=(const IdleBusSession&) = delete;

    // Starts util in a scratch directory whose configuration points at the
    // bus, waits for its banner and takes it on to the main menu. False with
    // a message in err.
    bool start(const std::string& util, std::string& err);
    // Ends the utility (SIGTERM) and removes the scratch directory.
    void stop();

    // Takes the utility's output and bus characters for `seconds`, echoing
    // every bus character at once.
    void pump(double seconds);
    // Pumps until text has been drawn, at most `seconds`.
    bool wait_screen(const char* text, double seconds);
    // Pumps until a character after the first `since` is on the bus, at most `seconds`.
    bool wait_bus(size_t since, double seconds);
    void keys(const char* text);

    pid_t pid() const { return pid_; }
    const std::vector<std::pair<Clock::time_point, uint8_t>>& on_bus() const { return on_bus_; }

    // The milliseconds from `pressed` to the first character on the bus after
    // the first `since`, when it is `expected`; negative when none came
    // within `seconds` or it was another.
    double key_to_bus_ms(Clock::time_point pressed, size_t since, uint8_t expected, double seconds);

  private:
    int term_ = -1;  // the utility's terminal
    int bus_ = -1;   // the bus the utility's port is on
    pid_t pid_ = -1;
    std::string dir_;
    std::string screen_;  // the latest of what the utility drew
    std::vector<std::pair<Clock::time_point, uint8_t>> on_bus_;
};

// CPU time the process has used, in seconds; negative when unknown.
double process_cpu_seconds(pid_t pid);

// The CPU share of `seconds` of the utility waiting as it is now.
struct IdleCpu {
    double wall_s = 0;
    double cpu_s = 0;
};
IdleCpu idle_cpu(IdleBusSession& s, double seconds);

// "  12.1 ms  ...; median 18.3 ms" for a row of key-to-bus times.
std::string latency_row(std::vector<double> ms);

}  // namespace hx::bench
