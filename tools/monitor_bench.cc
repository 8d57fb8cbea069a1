// monitor-bench: hx715util's bus monitor on an idle bus (idle_bus.h). It
// prints the CPU time of ten seconds of the monitor listening, and the time
// from F5 in the monitor's message entry to the message's first character on
// the bus. It prints figures; it judges nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "idle_bus.h"

namespace {

using namespace hx::bench;

constexpr double IDLE_SECONDS = 10.0;
constexpr int SENDS = 5;
constexpr uint8_t MESSAGE_SOM = 0x1E;  // a one-byte message nothing answers

int fail(const std::string& what) {
    std::fprintf(stderr, "monitor-bench: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string util = argc > 1 ? argv[1] : beside_me("hx715util");
    IdleBusSession s;
    std::string err;
    if (!s.start(util, err)) return fail(err);
    size_t seen = s.on_bus().size();
    s.keys(KEY_F7);
    if (!s.wait_bus(seen, 5)) return fail("the monitor sent no start byte");
    s.pump(1.0);

    const IdleCpu idle = idle_cpu(s, IDLE_SECONDS);
    std::printf("monitor-bench: hx715util's bus monitor listening on an idle bus\n");
    std::printf("idle monitor: %.1f s wall, %.2f ms CPU, %.3f %% of the wall time\n", idle.wall_s,
                idle.cpu_s * 1e3, 100 * idle.cpu_s / idle.wall_s);

    // F2 is looked at between two receives of up to 0.95 s; the wait is generous.
    std::vector<double> latencies;
    char som[3];
    std::snprintf(som, sizeof som, "%02X", MESSAGE_SOM);
    for (int i = 0; i < SENDS; ++i) {
        s.keys(KEY_F2);
        s.pump(1.5);
        s.keys(som);
        s.pump(0.3);
        seen = s.on_bus().size();
        const auto pressed = Clock::now();
        s.keys(KEY_F5);
        const double ms = s.key_to_bus_ms(pressed, seen, MESSAGE_SOM, 3);
        if (ms < 0) return fail("F5 sent nothing, or another character");
        latencies.push_back(ms);
        s.pump(1.5);  // the wait for a reply that never comes
    }
    std::printf(
        "F5 in message entry to the message on the bus (includes the 36-unit wait for a "
        "quiet bus, about 18 ms):\n %s\n",
        latency_row(latencies).c_str());

    s.keys(KEY_F10);
    s.pump(1.5);
    return 0;
}
