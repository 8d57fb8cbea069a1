// sim-bench: hx715util's front cover (F5) and keypad (F6) simulators on an
// idle bus (idle_bus.h). It prints the CPU time of ten seconds of the front
// cover waiting for display messages that never come, and for both
// simulators the time from a digit key to its key message's first character
// on the bus. It prints figures; it judges nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "idle_bus.h"

namespace {

using namespace hx::bench;

constexpr double IDLE_SECONDS = 10.0;
constexpr int PRESSES = 5;
constexpr uint8_t KEY_MESSAGE = 0x09;

int fail(const std::string& what) {
    std::fprintf(stderr, "sim-bench: %s\n", what.c_str());
    return 1;
}

// Enters a simulator from the main menu; false when its start byte never came.
bool enter(IdleBusSession& s, const char* key) {
    const size_t seen = s.on_bus().size();
    s.keys(key);
    if (!s.wait_bus(seen, 5)) return false;
    s.pump(1.0);
    return true;
}

// The digit 5 pressed PRESSES times, each on a quiet bus; the key-to-bus
// times, or empty when a key message did not come.
std::vector<double> digit_latencies(IdleBusSession& s) {
    std::vector<double> ms;
    for (int i = 0; i < PRESSES; ++i) {
        const size_t seen = s.on_bus().size();
        const auto pressed = Clock::now();
        s.keys("5");
        const double t = s.key_to_bus_ms(pressed, seen, KEY_MESSAGE, 3);
        if (t < 0) return {};
        ms.push_back(t);
        s.pump(0.5);  // the key release goes out too
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string util = argc > 1 ? argv[1] : beside_me("hx715util");
    IdleBusSession s;
    std::string err;
    if (!s.start(util, err)) return fail(err);
    std::printf("sim-bench: hx715util's simulators on an idle bus\n");

    if (!enter(s, KEY_F5)) return fail("the front cover sent no start byte");
    const IdleCpu idle = idle_cpu(s, IDLE_SECONDS);
    std::printf("idle front cover: %.1f s wall, %.2f ms CPU, %.3f %% of the wall time\n",
                idle.wall_s, idle.cpu_s * 1e3, 100 * idle.cpu_s / idle.wall_s);
    const std::vector<double> cover = digit_latencies(s);
    if (cover.empty()) return fail("a digit in the front cover sent no key message");
    s.keys(KEY_F10);
    s.pump(1.5);

    if (!enter(s, KEY_F6)) return fail("the keypad sent no start byte");
    const std::vector<double> keypad = digit_latencies(s);
    if (keypad.empty()) return fail("a digit in the keypad sent no key message");
    s.keys(KEY_F10);
    s.pump(0.5);

    std::printf(
        "a digit to its key message on the bus (includes the 36-unit wait for a quiet bus, "
        "about 18 ms):\n");
    std::printf("  front cover:%s\n", latency_row(cover).c_str());
    std::printf("  keypad:     %s\n", latency_row(keypad).c_str());
    return 0;
}
