// adapter-bench: whole-codeplug jobs through a USB serial adapter's latency.
// hx715-radio plays an adapter of L ms (--latency L) and the utility runs an
// unattended programming (`hx715util NAME`), a read (`--read NAME --force`)
// and a programming with its read-back (`--verify NAME`) at the rates
// normal/codeplug 1200/9600 and 9600/9600, with the send-ahead window learnt
// from the echoes and pinned to one character at a time (`--send-ahead 1`).
// Prints for each job the failures, min and median wall time, and their
// ratios to the latency-aware minimum: the protocol's wire time, the radio's
// reply delay before every reply, and what the radio's adapter model adds to
// every framed transfer at the least (adapter_least_added_ns). With
// --busy a busy loop runs on every CPU while unattended programmings run at
// L = 0 and L = 4. With --relay the radio plays no adapter: delay-relay, a
// plain delay line sharing none of the link's or the adapter model's code,
// delays every byte L ms each way (16 and 100 by default), with the delay
// learnt and with --adapter-latency L; then a dead line (the relay with
// nothing behind it) shows how long the utility takes to give up. It prints
// figures; it judges nothing.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using namespace hx::bench;

enum class Kind { PROGRAM, READ, VERIFY };

struct JobKind {
    Kind kind;
    const char* name;  // as --jobs names it
    const char* expected;
};

constexpr JobKind KINDS[] = {
    {Kind::PROGRAM, "program", "BENCH.CPD: Radio successfully programmed"},
    {Kind::READ, "read", "READ.CPD: Radio successfully read"},
    {Kind::VERIFY, "verify", "BENCH.CPD: Radio successfully programmed and verified"},
};

struct Rates {
    const char* name;         // as --rates names it
    const char* config_line;  // added to the configuration file
    long normal_baud;
    long codeplug_baud;
};

constexpr Rates RATES[] = {
    {"1200/9600", "", 1200, 9600},
    {"9600/9600", "baud_rate BAUD_9600\ncplug_baud BAUD_9600\n", 9600, 9600},
};

constexpr int DEFAULT_LATENCIES_MS[] = {0, 1, 4, 16};
constexpr int BUSY_LATENCIES_MS[] = {0, 4};
constexpr int LATENCY_MAX_MS = 100;  // the radio's --latency range

// The send-ahead window: learnt from the echoes (no option), or pinned.
struct Window {
    const char* name;
    int send_ahead;  // 0: learnt
};

constexpr Window WINDOWS[] = {{"learnt", 0}, {"1", 1}};

struct Row {
    const JobKind* job;
    const Rates* rates;
    int latency_ms;
    const Window* window;
};

std::vector<std::string> util_args(const Row& row) {
    std::vector<std::string> args;
    if (row.window->send_ahead > 0)
        args.insert(args.end(), {"--send-ahead", std::to_string(row.window->send_ahead)});
    switch (row.job->kind) {
        case Kind::PROGRAM:
            args.emplace_back("BENCH");
            break;
        case Kind::READ:
            // Into a file of its own, so that the codeplug to program stays.
            args.insert(args.end(), {"--read", "READ", "--force"});
            break;
        case Kind::VERIFY:
            args.insert(args.end(), {"--verify", "BENCH"});
            break;
    }
    return args;
}

Minimum job_minimum(const Row& row) {
    const long normal = row.rates->normal_baud;
    const long codeplug = row.rates->codeplug_baud;
    switch (row.job->kind) {
        case Kind::PROGRAM:
            return program_minimum(normal, codeplug);
        case Kind::READ:
            return read_minimum(normal, codeplug);
        case Kind::VERIFY:
            return verified_program_minimum(normal, codeplug);
    }
    return {};
}

// A run's outcome on one line: the utility's lines joined, its
// explanation on standard error included.
std::string one_line(const std::string& text) {
    std::string line;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part);) {
        if (part.empty()) continue;
        if (!line.empty()) line += " | ";
        line += part;
    }
    return line.empty() ? "(no output)" : line;
}

struct Totals {
    int failures = 0;
    int runs = 0;
};

// Runs one row against a radio of its own; false when it could not be set up.
bool run_row(const Row& row, int runs, bool busy, const std::string& radio, const std::string& util,
             Totals& totals) {
    char tmpl[] = "/tmp/adapter-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("adapter-bench: scratch directory");
        return false;
    }
    const std::string dir = tmpl;
    std::error_code ignored;
    if (!prepare_dir(dir, row.rates->config_line)) {
        std::fprintf(stderr, "adapter-bench: cannot prepare %s\n", dir.c_str());
        std::filesystem::remove_all(dir, ignored);
        return false;
    }
    // The radio powers up at the normal rate the utility is configured for.
    const pid_t pid = start_radio(radio, dir, RadioStart::DEMO,
                                  {"--latency", std::to_string(row.latency_ms), "--baud",
                                   std::to_string(row.rates->normal_baud)});
    if (pid <= 0) {
        std::fprintf(stderr, "adapter-bench: %s did not start\n", radio.c_str());
        std::filesystem::remove_all(dir, ignored);
        return false;
    }
    const std::vector<std::string> args = util_args(row);
    std::vector<double> times;
    std::vector<std::string> failures;
    for (int r = 1; r <= runs; ++r) {
        const Run run = run_util(util, dir, args, row.job->expected);
        if (run.ok) {
            times.push_back(run.wall_s);
        } else {
            failures.push_back("run " + std::to_string(r) + ": " + one_line(run.outcome));
        }
    }
    stop_radio(pid);
    std::filesystem::remove_all(dir, ignored);

    const Minimum m = job_minimum(row);
    const double minimum = m.with_latency_s(int64_t{row.latency_ms} * 1'000'000);
    const double back_to_back = m.back_to_back_s(int64_t{row.latency_ms} * 1'000'000);
    const double lo = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
    const double med = median(times);
    std::printf("%-8s %-9s %4d %-6s %-4s %4d %4zu ", row.job->name, row.rates->name, row.latency_ms,
                row.window->name, busy ? "busy" : "idle", runs, failures.size());
    if (times.empty()) {
        std::printf("%9s %9s %9.1f %9.1f %6s %6s %9.1f %6s\n", "-", "-", m.wire_s * 1e3,
                    minimum * 1e3, "-", "-", back_to_back * 1e3, "-");
    } else {
        std::printf("%9.1f %9.1f %9.1f %9.1f %6.3f %6.3f %9.1f %6.3f\n", lo * 1e3, med * 1e3,
                    m.wire_s * 1e3, minimum * 1e3, lo / minimum, med / minimum, back_to_back * 1e3,
                    lo / back_to_back);
    }
    for (const std::string& f : failures) std::printf("    failed %s\n", f.c_str());
    std::fflush(stdout);
    totals.failures += static_cast<int>(failures.size());
    totals.runs += runs;
    return true;
}

// Through delay-relay: the delay learnt, or pinned with --adapter-latency L.
struct Setting {
    const char* name;
    bool pinned;
};

constexpr Setting SETTINGS[] = {{"learnt", false}, {"pinned", true}};
constexpr int RELAY_LATENCIES_MS[] = {16, 100};

struct RelayRow {
    const JobKind* job;
    const Rates* rates;
    int latency_ms;
    const Setting* setting;
};

// Scratch directory with the codeplug and a radio behind the relay (or
// none); false when any of it could not be set up.
struct Bench {
    std::string dir;
    pid_t radio = -1;
    pid_t relay = -1;
    ~Bench() {
        stop_radio(relay);
        stop_radio(radio);
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

bool bench_up(Bench& b, const Rates& rates, int latency_ms, bool with_radio,
              const std::string& radio, const std::string& relay) {
    char tmpl[] = "/tmp/adapter-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("adapter-bench: scratch directory");
        return false;
    }
    b.dir = tmpl;
    if (!prepare_dir(b.dir, rates.config_line)) {
        std::fprintf(stderr, "adapter-bench: cannot prepare %s\n", b.dir.c_str());
        return false;
    }
    if (with_radio) {
        b.radio = start_radio(radio, b.dir, RadioStart::DEMO,
                              {"--baud", std::to_string(rates.normal_baud)});
        if (b.radio <= 0) {
            std::fprintf(stderr, "adapter-bench: %s did not start\n", radio.c_str());
            return false;
        }
    }
    b.relay = start_relay(relay, b.dir, latency_ms, with_radio, rates.config_line);
    if (b.relay <= 0) {
        std::fprintf(stderr, "adapter-bench: %s did not start\n", relay.c_str());
        return false;
    }
    return true;
}

// One job through the relay. Its minimum is the protocol's with the radio's
// reply delay, and 2 L for every transfer: the request reaches the radio L
// after it was written, the reply's last character the utility L after it
// was sent.
bool run_relay_row(const RelayRow& row, int runs, const std::string& radio,
                   const std::string& relay, const std::string& util, Totals& totals) {
    Bench b;
    if (!bench_up(b, *row.rates, row.latency_ms, true, radio, relay)) return false;
    std::vector<std::string> args = util_args({row.job, row.rates, row.latency_ms, &WINDOWS[0]});
    if (row.setting->pinned)
        args.insert(args.begin(), {"--adapter-latency", std::to_string(row.latency_ms)});
    RunFigures figures;
    std::vector<std::string> failures;
    for (int r = 1; r <= runs; ++r) {
        const Run run = run_util(util, b.dir, args, row.job->expected);
        if (!figures.add(run))
            failures.push_back("run " + std::to_string(r) + ": " + one_line(run.outcome));
    }
    const Minimum m = job_minimum({row.job, row.rates, row.latency_ms, &WINDOWS[0]});
    const double minimum =
        m.with_delay_s + 2e-3 * row.latency_ms * static_cast<double>(m.transfers.size());
    std::printf("%-8s %-9s %4d %-6s %4d %4zu ", row.job->name, row.rates->name, row.latency_ms,
                row.setting->name, runs, failures.size());
    if (figures.empty()) {
        std::printf("%9s %9s %9.1f %6s %6s\n", "-", "-", minimum * 1e3, "-", "-");
    } else {
        std::printf("%9.1f %9.1f %9.1f %6.3f %6.3f\n", figures.min() * 1e3, figures.med() * 1e3,
                    minimum * 1e3, figures.min() / minimum, figures.med() / minimum);
    }
    for (const std::string& f : failures) std::printf("    failed %s\n", f.c_str());
    std::fflush(stdout);
    totals.failures += static_cast<int>(failures.size());
    totals.runs += runs;
    return true;
}

// A programming on a line that echoes nothing: how long until it gives up.
bool run_dead_line(int runs, const std::string& relay, const std::string& util, Totals& totals) {
    Bench b;
    if (!bench_up(b, RATES[0], 0, false, "", relay)) return false;
    RunFigures figures;
    std::vector<std::string> failures;
    for (int r = 1; r <= runs; ++r) {
        Run run = run_util(util, b.dir, {"BENCH"}, "");
        run.ok = run.outcome.find("did not come back") != std::string::npos;
        if (!figures.add(run))
            failures.push_back("run " + std::to_string(r) + ": " + one_line(run.outcome));
    }
    std::printf("dead line (nothing echoes): %d runs, %zu not given up as expected", runs,
                failures.size());
    if (!figures.empty())
        std::printf(", given up after min %.1f ms, median %.1f ms, max %.1f ms",
                    figures.min() * 1e3, figures.med() * 1e3, figures.max() * 1e3);
    std::printf("\n");
    for (const std::string& f : failures) std::printf("    %s\n", f.c_str());
    totals.failures += static_cast<int>(failures.size());
    totals.runs += runs;
    return true;
}

int relay_bench(int runs, const std::vector<int>& latencies,
                const std::vector<const JobKind*>& jobs, const std::vector<const Rates*>& rates,
                const std::string& radio, const std::string& relay, const std::string& util) {
    std::printf(
        "adapter-bench --relay: whole-codeplug jobs against hx715-radio (no adapter of its own)\n"
        "through delay-relay, which delays every byte L ms each way\n"
        "minimum: characters x 10 bit-times + 36-unit quiet gaps, the radio's reply delay,\n"
        "and 2 L for every request and its reply; setting: the delay learnt, or pinned\n"
        "with --adapter-latency L\n");
    std::printf("%-8s %-9s %4s %-6s %4s %4s %9s %9s %9s %6s %6s\n", "job", "rates", "L ms", "set",
                "runs", "fail", "min ms", "median", "minimum", "min x", "med x");
    Totals totals;
    bool ok = true;
    for (const JobKind* job : jobs)
        for (const Rates* rate : rates)
            for (int latency : latencies)
                for (const Setting& setting : SETTINGS)
                    if (!run_relay_row({job, rate, latency, &setting}, runs, radio, relay, util,
                                       totals))
                        ok = false;
    if (!run_dead_line(runs, relay, util, totals)) ok = false;
    std::printf("failures: %d of %d runs\n", totals.failures, totals.runs);
    return ok ? 0 : 1;
}

int usage() {
    std::fputs(
        "Usage: adapter-bench [--busy | --relay] [--runs N] [--latency LIST] [--jobs LIST]\n"
        "                     [--rates LIST] [--window LIST] [--radio PATH] [--util PATH]\n"
        "                     [--relay-program PATH]\n"
        "Runs each job N times (default 3; 40 with --busy) against hx715-radio playing a\n"
        "USB serial adapter of each latency, and prints failures, min and median wall\n"
        "time and their ratios to the latency-aware minimum. LISTs are comma-separated:\n"
        "  --latency  milliseconds, 0 to 100 (default 0,1,4,16; with --busy 0,4)\n"
        "  --jobs     program, read, verify (default all; with --busy program)\n"
        "  --rates    1200/9600, 9600/9600 (default both; with --busy 1200/9600)\n"
        "  --window   learnt, 1: the send-ahead window (default both; with --busy learnt)\n"
        "--busy runs a busy loop on every CPU meanwhile (ended when the runs end).\n"
        "--relay runs the jobs through delay-relay instead, L ms each way (default\n"
        "16,100), the delay learnt and pinned, then a line that echoes nothing.\n"
        "Failed runs are counted, not judged: the status is 1 only when a job could not\n"
        "be set up.\n",
        stderr);
    return 2;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

// The table entries a list names, in the table's order; false when the list
// names something the table does not hold.
template <typename T, size_t N>
bool pick(const std::string& list, const T (&table)[N], std::vector<const T*>& picked) {
    const std::vector<std::string> names = split(list);
    if (names.empty()) return false;
    for (const std::string& name : names) {
        if (std::none_of(std::begin(table), std::end(table),
                         [&](const T& t) { return name == t.name; }))
            return false;
    }
    picked.clear();
    for (const T& t : table) {
        if (std::find(names.begin(), names.end(), t.name) != names.end()) picked.push_back(&t);
    }
    return true;
}

bool pick_latencies(const std::string& list, std::vector<int>& latencies) {
    latencies.clear();
    for (const std::string& item : split(list)) {
        char* end = nullptr;
        const long ms = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || ms < 0 || ms > LATENCY_MAX_MS) return false;
        latencies.push_back(static_cast<int>(ms));
    }
    return !latencies.empty();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    bool busy = false;
    bool relay_mode = false;
    std::string latency_list, job_list, rate_list, window_list;
    std::string radio = beside_me("hx715-radio");
    std::string util = beside_me("hx715util");
    std::string relay = beside_me("delay-relay");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--busy") {
            busy = true;
        } else if (arg == "--relay") {
            relay_mode = true;
        } else if (arg == "--relay-program" && i + 1 < argc) {
            relay = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 1000) return usage();
        } else if (arg == "--latency" && i + 1 < argc) {
            latency_list = argv[++i];
        } else if (arg == "--jobs" && i + 1 < argc) {
            job_list = argv[++i];
        } else if (arg == "--rates" && i + 1 < argc) {
            rate_list = argv[++i];
        } else if (arg == "--window" && i + 1 < argc) {
            window_list = argv[++i];
        } else if (arg == "--radio" && i + 1 < argc) {
            radio = argv[++i];
        } else if (arg == "--util" && i + 1 < argc) {
            util = argv[++i];
        } else {
            return usage();
        }
    }
    // Under load the unattended programming at the default rates, the window
    // learnt, without an adapter and behind a typical one.
    if (busy && relay_mode) return usage();
    if (runs == 0) runs = busy ? 40 : 3;
    std::vector<int> latencies;
    if (latency_list.empty()) {
        if (relay_mode) {
            latencies.assign(std::begin(RELAY_LATENCIES_MS), std::end(RELAY_LATENCIES_MS));
        } else if (busy) {
            latencies.assign(std::begin(BUSY_LATENCIES_MS), std::end(BUSY_LATENCIES_MS));
        } else {
            latencies.assign(std::begin(DEFAULT_LATENCIES_MS), std::end(DEFAULT_LATENCIES_MS));
        }
    } else if (!pick_latencies(latency_list, latencies)) {
        return usage();
    }
    std::vector<const JobKind*> jobs;
    std::vector<const Rates*> rates;
    std::vector<const Window*> windows;
    if (!pick(job_list.empty() ? (busy ? "program" : "program,read,verify") : job_list, KINDS,
              jobs) ||
        !pick(rate_list.empty() ? (busy ? "1200/9600" : "1200/9600,9600/9600") : rate_list, RATES,
              rates) ||
        !pick(window_list.empty() ? (busy ? "learnt" : "learnt,1") : window_list, WINDOWS, windows))
        return usage();
    signal(SIGPIPE, SIG_IGN);
    if (relay_mode) return relay_bench(runs, latencies, jobs, rates, radio, relay, util);

    std::printf(
        "adapter-bench: whole-codeplug jobs against hx715-radio behind an adapter's "
        "latency L%s\n",
        busy ? ", a busy loop on every CPU" : "");
    std::printf(
        "minimum: characters x 10 bit-times + 36-unit quiet gaps (wire), with the radio's\n"
        "reply delay before every reply and, for every request and its reply, what the\n"
        "adapter adds at the least: L before the request reaches the wire, and the wait\n"
        "of the reply's last character in its burst (each burst handed on L after the\n"
        "character that opened it) before the next quiet gap can begin, the least over\n"
        "every way of pacing the request, idle time on the wire counted (minimum);\n"
        "b2b: the same with every request sent back to back (the least a PC that cannot\n"
        "know where the adapter's bursts begin can take), and the min's ratio to it;\n"
        "rates: normal/codeplug bit/s; W: the send-ahead window\n");
    std::printf("%-8s %-9s %4s %-6s %-4s %4s %4s %9s %9s %9s %9s %6s %6s %9s %6s\n", "job", "rates",
                "L ms", "W", "load", "runs", "fail", "min ms", "median", "wire ms", "minimum",
                "min x", "med x", "b2b ms", "b2b x");

    std::vector<pid_t> loops;
    if (busy) loops = start_busy_loops();
    Totals totals;
    bool ok = true;
    for (const JobKind* job : jobs)
        for (const Rates* rate : rates)
            for (int latency : latencies)
                for (const Window* window : windows)
                    if (!run_row({job, rate, latency, window}, runs, busy, radio, util, totals))
                        ok = false;
    end_busy_loops(loops);
    std::printf("failures: %d of %d runs%s\n", totals.failures, totals.runs,
                busy ? " on a busy machine" : "");
    // Failed runs are figures like the others; only a job that could not be
    // set up makes the status.
    return ok ? 0 : 1;
}
