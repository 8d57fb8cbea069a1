// shop-bench: what the shop's options cost. Unattended programming into
// hx715-radio over a pty with `--trace FILE` against the same without it
// (runs interleaved, so that both see the same machine), and `--verify`
// against the protocol minimum of the programming plus the read-back. Prints
// min and median wall times, the utility's CPU time and the ratios; it judges
// nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using namespace hx::bench;

constexpr long NORMAL_BAUD = 1200;
constexpr long CODEPLUG_BAUD = 9600;

struct TimedRun {
    double wall_s = -1;  // negative: the outcome was not the one expected
    double cpu_s = 0;
};

// hx715util with the arguments in dir, without a terminal, as a script runs it.
TimedRun run_once(const std::string& util, const std::string& dir,
             const std::vector<std::string>& args, const std::string& expected) {
    TimedRun run;
    const std::string out_path = dir + "/out.txt";
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(util.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(util.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return run;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.str() != expected) {
        std::fprintf(stderr, "shop-bench: %s gave: %s", args.front().c_str(), text.str().c_str());
        return run;
    }
    run.wall_s = wall;
    run.cpu_s = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
                (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return run;
}

struct Figures {
    std::vector<double> walls;
    double cpu_s = 0;  // summed over the runs
    void add(const TimedRun& r) {
        walls.push_back(r.wall_s);
        cpu_s += r.cpu_s;
    }
    double min() const { return *std::min_element(walls.begin(), walls.end()); }
    double med() const { return median(walls); }
    double cpu_mean() const { return cpu_s / static_cast<double>(walls.size()); }
};

void print_row(const char* name, const Figures& f, double minimum) {
    std::printf("%-18s %3zu %9.1f %10.1f %11.1f %7.3f %9.3f %8.2f\n", name, f.walls.size(),
                f.min() * 1e3, f.med() * 1e3, minimum * 1e3, f.min() / minimum,
                f.med() / minimum, f.cpu_mean() * 1e3);
}

int usage() {
    std::fputs(
        "Usage: shop-bench [--runs N] [--radio PATH] [--util PATH]\n"
        "Programs a whole codeplug into hx715-radio N times (default 3) each plain,\n"
        "with --trace and with --verify, and prints min and median wall times, the\n"
        "trace's cost and the verify's ratio to the protocol minimum.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string radio = beside_me("hx715-radio");
    std::string util = beside_me("hx715util");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 100) return usage();
        } else if (arg == "--radio" && i + 1 < argc) {
            radio = argv[++i];
        } else if (arg == "--util" && i + 1 < argc) {
            util = argv[++i];
        } else {
            return usage();
        }
    }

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

    const std::string programmed = "BENCH.CPD: Radio successfully programmed\n";
    const std::string verified = "BENCH.CPD: Radio successfully programmed and verified\n";
    const std::string trace = dir + "/bus.trace";
    Figures plain, traced, verify;
    int status = 0;
    for (int r = 0; r < runs && status == 0; ++r) {
        const TimedRun p = run_once(util, dir, {"BENCH"}, programmed);
        const TimedRun t = run_once(util, dir, {"--trace", trace, "BENCH"}, programmed);
        const TimedRun v = run_once(util, dir, {"--verify", "BENCH"}, verified);
        if (p.wall_s < 0 || t.wall_s < 0 || v.wall_s < 0) {
            status = 1;
            break;
        }
        plain.add(p);
        traced.add(t);
        verify.add(v);
    }
    stop_radio(pid);

    if (status == 0) {
        std::ifstream in(trace);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        const double program_min = program_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s;
        const double verify_min = verified_program_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s;
        std::printf("shop-bench: unattended programming into hx715-radio at %ld/%ld bit/s;\n"
                    "minimum: the protocol's wire time with the radio's reply delay\n",
                    NORMAL_BAUD, CODEPLUG_BAUD);
        std::printf("%-18s %3s %9s %10s %11s %7s %9s %8s\n", "run", "n", "min ms", "median ms",
                    "minimum ms", "min x", "median x", "cpu ms");
        print_row("program", plain, program_min);
        print_row("program --trace", traced, program_min);
        print_row("program --verify", verify, verify_min);
        std::printf("trace cost: %+.2f %% of the wall time (median), %+.2f %% (min), "
                    "%+.2f ms cpu a run (%+.3f %% of the wall time); %zu trace lines in %d runs\n",
                    100 * (traced.med() - plain.med()) / plain.med(),
                    100 * (traced.min() - plain.min()) / plain.min(),
                    (traced.cpu_mean() - plain.cpu_mean()) * 1e3,
                    100 * (traced.cpu_mean() - plain.cpu_mean()) / plain.med(), lines, runs);
        std::printf("verify: %.3f x the protocol minimum of program plus read-back (median), "
                    "%.3f x the plain program's median\n",
                    verify.med() / verify_min, verify.med() / plain.med());
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
