// fleet-bench: what programming a fleet at once costs against programming one
// radio. Four hx715-radio started as the end-to-end tests start them, each on
// a link of its own; one unattended programming (`hx715util NAME`) against
// fleets of 1, 2 and 4 of them (`--device` given for each), the runs
// interleaved so that all see the same machine. Prints min and median wall
// times, the CPU time of the whole fleet, and the ratios to the single
// program's; it judges nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using namespace hx::bench;

constexpr int RADIOS = 4;
constexpr int FLEETS[] = {1, 2, 4};
constexpr const char* PROGRAMMED = "BENCH.CPD: Radio successfully programmed";

// A fleet run's output: a line per radio, each behind its device and in any
// order, then the count.
bool fleet_output_good(const std::string& outcome, const std::vector<std::string>& links) {
    std::istringstream in(outcome);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const int n = static_cast<int>(links.size());
    if (lines.size() != links.size() + 1) return false;
    if (lines.back() !=
        "BENCH.CPD: " + std::to_string(n) + " of " + std::to_string(n) + " radios programmed")
        return false;
    for (const std::string& link : links) {
        if (std::count(lines.begin(), lines.end(), link + ": " + PROGRAMMED) != 1) return false;
    }
    return true;
}

// hx715util BENCH with a --device for each link; one link is the single
// program's command line.
Run fleet_run(const std::string& util, const std::string& dir,
              const std::vector<std::string>& links) {
    std::vector<std::string> args;
    for (const std::string& link : links) args.insert(args.end(), {"--device", link});
    args.emplace_back("BENCH");
    if (links.size() == 1) return run_util(util, dir, args, PROGRAMMED);
    Run run = run_util(util, dir, args, "");
    run.ok = fleet_output_good(run.outcome, links);
    return run;
}

// A run into its figures; one that failed is said with what it gave.
void add_run(RunFigures& figures, const Run& run, const char* name) {
    if (!figures.add(run)) std::fprintf(stderr, "fleet-bench: %s gave: %s\n", name, run.outcome.c_str());
}

void print_row(const std::string& name, const RunFigures& f, const RunFigures& single) {
    if (f.empty() || single.empty()) {
        std::printf("%-18s %3d %9s %10s %7s %9s %8s\n", name.c_str(), 0, "-", "-", "-", "-", "-");
        return;
    }
    std::printf("%-18s %3zu %9.1f %10.1f %7.3f %9.3f %8.1f\n", name.c_str(), f.walls.size(),
                f.min() * 1e3, f.med() * 1e3, f.min() / single.min(), f.med() / single.med(),
                f.cpu_mean() * 1e3);
}

int usage() {
    std::fputs(
        "Usage: fleet-bench [--runs N] [--radio PATH] [--util PATH]\n"
        "Programs a whole codeplug N times (default 3) into one hx715-radio as a single\n"
        "program and into fleets of 1, 2 and 4 radios at once (--device for each),\n"
        "and prints min and median wall times, the fleet's CPU time and the ratios to\n"
        "the single program. Failed runs are counted, not judged: the status is 1\n"
        "only when the radios could not be set up.\n",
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

    char tmpl[] = "/tmp/fleet-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("fleet-bench: scratch directory");
        return 1;
    }
    const std::string top = tmpl;
    std::vector<std::string> links;
    std::vector<pid_t> pids;
    bool set_up = true;
    for (int i = 1; i <= RADIOS && set_up; ++i) {
        const std::string dir = top + "/r" + std::to_string(i);
        std::filesystem::create_directory(dir);
        const pid_t pid = prepare_dir(dir, "") ? start_radio(radio, dir, RadioStart::TESTS) : -1;
        if (pid <= 0) {
            std::fprintf(stderr, "fleet-bench: %s did not start in %s\n", radio.c_str(),
                         dir.c_str());
            set_up = false;
            break;
        }
        pids.push_back(pid);
        links.push_back(dir + "/link");
    }
    // Every run starts in the first radio's directory, which holds BENCH.CPD.
    const std::string home = top + "/r1";

    RunFigures single;
    std::vector<RunFigures> fleets(std::size(FLEETS));
    for (int r = 0; r < runs && set_up; ++r) {
        add_run(single, run_util(util, home, {"BENCH"}, PROGRAMMED), "the single program");
        for (std::size_t f = 0; f < std::size(FLEETS); ++f) {
            const std::vector<std::string> members(links.begin(), links.begin() + FLEETS[f]);
            add_run(fleets[f], fleet_run(util, home, members), "a fleet");
        }
    }
    for (pid_t pid : pids) stop_radio(pid);
    std::error_code ignored;
    std::filesystem::remove_all(top, ignored);
    if (!set_up) return 1;

    std::printf(
        "fleet-bench: unattended programming into hx715-radio at 1200/9600 bit/s, one radio\n"
        "against fleets programmed at once (--device for each); ratios to the single\n"
        "program (goal: at most 1.05 x at 4 radios); cpu: the whole fleet's\n");
    std::printf("%-18s %3s %9s %10s %7s %9s %8s\n", "run", "n", "min ms", "median ms", "min x",
                "median x", "cpu ms");
    print_row("single program", single, single);
    int failures = single.failures;
    for (std::size_t f = 0; f < std::size(FLEETS); ++f) {
        print_row("fleet of " + std::to_string(FLEETS[f]), fleets[f], single);
        failures += fleets[f].failures;
    }
    std::printf("failures: %d of %d runs\n", failures,
                runs * static_cast<int>(1 + std::size(FLEETS)));
    return 0;
}
