// program-bench: whole-codeplug jobs against hx715-radio over a pty, the way a
// technician or a script runs them: unattended programming (`hx715util NAME`)
// at the default rates (normal 1200, codeplug 9600 bit/s) and with the
// codeplug rate at 1200 bit/s, and the interactive read (F3, F2). The radio is
// started as the end-to-end tests start it and as `make demo` does. With
// --busy a busy loop runs on every CPU meanwhile. Prints for each job the
// failures, min and median wall time, the protocol's minimum on the wire and
// with the radio's reply delay, the ratios to both, and the radio's CPU share.
// It prints figures; it judges nothing.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using namespace hx::bench;

enum class Kind { PROGRAM, READ };

struct Job {
    const char* name;
    Kind kind;
    const char* config_line;  // added to the configuration file
    long normal_baud;
    long codeplug_baud;
};

constexpr Job JOBS[] = {
    {"program", Kind::PROGRAM, "", 1200, 9600},
    {"program cplug 1200", Kind::PROGRAM, "cplug_baud BAUD_1200\n", 1200, 1200},
    {"interactive read", Kind::READ, "", 1200, 9600},
};

int usage() {
    std::fputs(
        "Usage: program-bench [--busy] [--runs N] [--start tests|demo|no-rt|all]\n"
        "                     [--jobs program|read|all] [--radio PATH] [--util PATH]\n"
        "Runs each job N times (default 3; 20 with --busy) against hx715-radio started\n"
        "as the end-to-end tests and as `make demo` start it (idle: also as the demo\n"
        "does without real-time scheduling), and prints failures, min and median wall\n"
        "time and their ratios to the protocol's minimum. --busy runs a busy loop on\n"
        "every CPU meanwhile (ended when the runs end). Failed runs are counted, not\n"
        "judged: the status is 1 only when a job could not be set up.\n",
        stderr);
    return 2;
}

struct Totals {
    int failures = 0;
    int runs = 0;
};

bool run_job(const Job& job, RadioStart start, int runs, bool busy, const std::string& radio,
             const std::string& util, Totals& totals) {
    char tmpl[] = "/tmp/program-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("program-bench: scratch directory");
        return false;
    }
    const std::string dir = tmpl;
    if (!prepare_dir(dir, job.config_line)) {
        std::fprintf(stderr, "program-bench: cannot prepare %s\n", dir.c_str());
        return false;
    }
    const pid_t pid = start_radio(radio, dir, start);
    if (pid <= 0) {
        std::fprintf(stderr, "program-bench: %s did not start\n", radio.c_str());
        return false;
    }
    std::vector<double> times;
    std::vector<std::string> failures;
    double wall = 0;
    const double radio_cpu0 = stat_cpu_seconds(pid);
    for (int r = 1; r <= runs; ++r) {
        const Run run =
            job.kind == Kind::PROGRAM
                ? run_util(util, dir, {"BENCH"}, "BENCH.CPD: Radio successfully programmed")
                : read_once(util, dir);
        wall += run.wall_s;
        if (run.ok) {
            times.push_back(run.wall_s);
        } else {
            failures.push_back("run " + std::to_string(r) + ": " + run.outcome);
        }
    }
    const double radio_cpu1 = stat_cpu_seconds(pid);
    const double radio_cpu = radio_cpu0 >= 0 && radio_cpu1 >= 0 ? radio_cpu1 - radio_cpu0 : 0;
    stop_radio(pid);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    const Minimum m = job.kind == Kind::PROGRAM ? program_minimum(job.normal_baud, job.codeplug_baud)
                                                : read_minimum(job.normal_baud, job.codeplug_baud);
    const double lo = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
    const double med = median(times);
    std::printf("%-19s %-11s %-4s %4d %4zu %9.1f %9.1f %9.1f %9.1f %6.3f %6.3f %6.3f %6.3f %6.2f\n",
                job.name, radio_start_name(start), busy ? "busy" : "idle", runs, failures.size(),
                lo * 1e3, med * 1e3, m.wire_s * 1e3, m.with_delay_s * 1e3, lo / m.wire_s,
                med / m.wire_s, lo / m.with_delay_s, med / m.with_delay_s,
                wall > 0 ? 100 * radio_cpu / wall : 0.0);
    for (const std::string& f : failures) std::printf("    failed %s\n", f.c_str());
    std::fflush(stdout);
    totals.failures += static_cast<int>(failures.size());
    totals.runs += runs;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    bool busy = false;
    std::vector<RadioStart> starts;
    std::string jobs = "all";
    std::string radio = beside_me("hx715-radio");
    std::string util = beside_me("hx715util");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--busy") {
            busy = true;
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 1000) return usage();
        } else if (arg == "--start" && i + 1 < argc) {
            const std::string s = argv[++i];
            if (s == "tests") {
                starts = {RadioStart::TESTS};
            } else if (s == "demo") {
                starts = {RadioStart::DEMO};
            } else if (s == "no-rt") {
                starts = {RadioStart::NO_RT};
            } else if (s == "all") {
                starts = {RadioStart::TESTS, RadioStart::DEMO, RadioStart::NO_RT};
            } else {
                return usage();
            }
        } else if (arg == "--jobs" && i + 1 < argc) {
            jobs = argv[++i];
            if (jobs != "program" && jobs != "read" && jobs != "all") return usage();
        } else if (arg == "--radio" && i + 1 < argc) {
            radio = argv[++i];
        } else if (arg == "--util" && i + 1 < argc) {
            util = argv[++i];
        } else {
            return usage();
        }
    }
    if (runs == 0) runs = busy ? 20 : 3;
    // Under load, 20 runs of each job against the radio as the tests and the
    // demo start it; the fallback without real-time scheduling on request.
    if (starts.empty()) {
        starts = {RadioStart::TESTS, RadioStart::DEMO};
        if (!busy) starts.push_back(RadioStart::NO_RT);
    }
    signal(SIGPIPE, SIG_IGN);

    std::printf("program-bench: whole-codeplug jobs against hx715-radio%s\n",
                busy ? ", a busy loop on every CPU" : "");
    std::printf(
        "minimum: characters x 10 bit-times + 36-unit quiet gaps (wire), and with the\n"
        "radio's reply delay before every reply (+delay); radio cpu: its share of the wall time\n");
    std::printf("%-19s %-11s %-4s %4s %4s %9s %9s %9s %9s %6s %6s %6s %6s %6s\n", "job", "radio",
                "load", "runs", "fail", "min ms", "median", "wire ms", "+delay", "min/w", "med/w",
                "min/d", "med/d", "rcpu%");

    std::vector<pid_t> loops;
    if (busy) loops = start_busy_loops();
    Totals totals;
    bool ok = true;
    for (const Job& job : JOBS) {
        if (jobs == "program" && job.kind != Kind::PROGRAM) continue;
        if (jobs == "read" && job.kind != Kind::READ) continue;
        // Under load the default rates are what the tests use; the slow rate
        // adds minutes and nothing new, and one radio start shows it.
        if (busy && job.codeplug_baud != 9600) continue;
        for (RadioStart start : starts) {
            if (job.codeplug_baud != 9600 && start != starts.front()) continue;
            if (!run_job(job, start, runs, busy, radio, util, totals)) ok = false;
        }
    }
    end_busy_loops(loops);
    std::printf("failures: %d of %d runs%s\n", totals.failures, totals.runs,
                busy ? " on a busy machine" : "");
    // Failed runs are figures like the others; only a job that could not be
    // set up makes the status.
    return ok ? 0 : 1;
}
