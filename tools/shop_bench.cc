// shop-bench: what the shop's options cost. Unattended programming into
// hx715-radio over a pty with `--trace FILE` and with `--log FILE` against
// the same without them (runs interleaved, so that all see the same
// machine), and `--verify`
// against the protocol minimum of the programming plus the read-back. Prints
// min and median wall times, the utility's CPU time and the ratios of the runs
// that gave the expected outcome, and how many did not; it judges nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using namespace hx::bench;

constexpr long NORMAL_BAUD = 1200;
constexpr long CODEPLUG_BAUD = 9600;

// hx715util with the arguments in dir, as a script runs it; a run whose
// outcome is not the one expected is named on standard error.
Run shop_run(const std::string& util, const std::string& dir, const std::vector<std::string>& args,
             const std::string& expected) {
    const Run run = run_util(util, dir, args, expected);
    if (!run.ok)
        std::fprintf(stderr, "shop-bench: %s gave: %s\n", args.front().c_str(),
                     run.outcome.c_str());
    return run;
}

std::size_t line_count(const std::string& path) {
    std::ifstream in(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

void print_row(const char* name, const RunFigures& f, double minimum) {
    if (f.empty()) {
        std::printf("%-18s %3d %9s %10s %11.1f %7s %9s %8s\n", name, 0, "-", "-", minimum * 1e3,
                    "-", "-", "-");
        return;
    }
    std::printf("%-18s %3zu %9.1f %10.1f %11.1f %7.3f %9.3f %8.2f\n", name, f.walls.size(),
                f.min() * 1e3, f.med() * 1e3, minimum * 1e3, f.min() / minimum, f.med() / minimum,
                f.cpu_mean() * 1e3);
}

// What an option costs against the plain runs, and the lines it wrote.
void print_cost(const char* option, const RunFigures& with, const RunFigures& plain, std::size_t lines,
                int runs) {
    if (plain.empty() || with.empty()) return;
    std::printf(
        "%s cost: %+.2f %% of the wall time (median), %+.2f %% (min), "
        "%+.2f ms cpu a run (%+.3f %% of the wall time); %zu %s lines in %d runs\n",
        option, 100 * (with.med() - plain.med()) / plain.med(),
        100 * (with.min() - plain.min()) / plain.min(), (with.cpu_mean() - plain.cpu_mean()) * 1e3,
        100 * (with.cpu_mean() - plain.cpu_mean()) / plain.med(), lines, option, runs);
}

int usage() {
    std::fputs(
        "Usage: shop-bench [--runs N] [--radio PATH] [--util PATH]\n"
        "Programs a whole codeplug into hx715-radio N times (default 3) each plain,\n"
        "with --trace, with --log and with --verify, and prints min and median wall\n"
        "times, the trace's and the log's cost and the verify's ratio to the protocol\n"
        "minimum. Failed runs are counted, not judged: the status is 1 only when the\n"
        "radio could not be set up.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    BenchArgs args;
    if (!bench_args_parse(argc, argv, args)) return usage();
    const int runs = args.runs;
    const std::string& radio = args.radio;
    const std::string& util = args.util;

    char tmpl[] = "/tmp/shop-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("shop-bench: scratch directory");
        return 1;
    }
    const std::string dir = tmpl;
    if (!prepare_dir(dir, "")) return 1;
    const pid_t pid = start_radio(radio, dir, RadioStart::TESTS);
    if (pid <= 0) {
        std::fprintf(stderr, "shop-bench: %s did not start\n", radio.c_str());
        return 1;
    }

    const std::string programmed = "BENCH.CPD: Radio successfully programmed";
    const std::string verified = "BENCH.CPD: Radio successfully programmed and verified";
    const std::string trace = dir + "/bus.trace";
    const std::string log = dir + "/shop.log";
    RunFigures plain, traced, logged, verify;
    for (int r = 0; r < runs; ++r) {
        plain.add(shop_run(util, dir, {"BENCH"}, programmed));
        traced.add(shop_run(util, dir, {"--trace", trace, "BENCH"}, programmed));
        logged.add(shop_run(util, dir, {"--log", log, "BENCH"}, programmed));
        verify.add(shop_run(util, dir, {"--verify", "BENCH"}, verified));
    }
    stop_radio(pid);

    const double program_min = program_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s;
    const double verify_min = verified_program_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s;
    std::printf(
        "shop-bench: unattended programming into hx715-radio at %ld/%ld bit/s;\n"
        "minimum: the protocol's wire time with the radio's reply delay\n",
        NORMAL_BAUD, CODEPLUG_BAUD);
    std::printf("%-18s %3s %9s %10s %11s %7s %9s %8s\n", "run", "n", "min ms", "median ms",
                "minimum ms", "min x", "median x", "cpu ms");
    print_row("program", plain, program_min);
    print_row("program --trace", traced, program_min);
    print_row("program --log", logged, program_min);
    print_row("program --verify", verify, verify_min);
    print_cost("trace", traced, plain, line_count(trace), runs);
    print_cost("log", logged, plain, line_count(log), runs);
    if (!plain.empty()) {
        std::printf("run-to-run spread of the plain runs: %.2f %% (max over min)\n",
                    100 * (plain.max() / plain.min() - 1));
    }
    if (!plain.empty() && !verify.empty()) {
        std::printf(
            "verify: %.3f x the protocol minimum of program plus read-back (median), "
            "%.3f x the plain program's median\n",
            verify.med() / verify_min, verify.med() / plain.med());
    }
    const int failures = plain.failures + traced.failures + logged.failures + verify.failures;
    std::printf("failures: %d of %d runs\n", failures, 4 * runs);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
