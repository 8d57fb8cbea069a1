// wine-bench: the Windows program against the Linux one. Unattended
// programming, --read and --verify into hx715-radio over a pty, each job run
// by hx715util and by hx715util.exe under Wine (COM5 of a Wine prefix linked
// to the radio's pty: the tests' prefix keeps COM1 to COM3 for its own), the
// two interleaved so that both see the same machine.
// Wine's own start (a `hx715util.exe --version` run) is measured beside them,
// since a Windows PC starts the program without it. Prints for each job the
// runs, failures, min and median wall times of both, the Windows program's
// ratio to the Linux one (whole runs, and less Wine's start) and both
// programs' ratio to the protocol's minimum. It judges nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using namespace hx::bench;

constexpr long NORMAL_BAUD = 1200;
constexpr long CODEPLUG_BAUD = 9600;
constexpr const char* WINDOWS_PORT = "COM5";
constexpr const char* WINDOWS_PORT_LINK = "com5";  // its name in the prefix's dosdevices

struct Options {
    BenchArgs base;
    int programs = 40;  // the read and the verify run a quarter as often
    std::string exe;
    std::string wine = "/usr/bin/wine";
    std::string prefix;
};

int usage() {
    std::fputs(
        "Usage: wine-bench --exe PATH [--programs N] [--prefix DIR] [--wine PATH]\n"
        "                  [--radio PATH] [--util PATH]\n"
        "Programs a whole codeplug into hx715-radio N times (default 40) with the\n"
        "Linux hx715util and with the Windows program PATH under Wine, and reads\n"
        "and verifies it N/4 times each, and prints min and median wall times and\n"
        "the Windows program's ratio to the Linux one. The Wine prefix is DIR\n"
        "(default: $WINEPREFIX, else one made in the scratch directory); its COM5\n"
        "is linked to the radio. Failed runs are counted, not judged: the status\n"
        "is 1 only when the radio or Wine could not be set up.\n",
        stderr);
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--exe" && i + 1 < argc) {
            o.exe = argv[++i];
        } else if (arg == "--wine" && i + 1 < argc) {
            o.wine = argv[++i];
        } else if (arg == "--prefix" && i + 1 < argc) {
            o.prefix = argv[++i];
        } else if (arg == "--programs" && i + 1 < argc) {
            o.programs = std::atoi(argv[++i]);
            if (o.programs < 1 || o.programs > 400) return false;
        } else {
            rest.push_back(argv[i]);
        }
    }
    return !o.exe.empty() && bench_args_parse(static_cast<int>(rest.size()), rest.data(), o.base);
}

// The prefix made (its first start takes a while) and its COM1 linked to the
// radio's link; a run then starts in the prefix's running server.
bool wine_prepare(const Options& o, const std::string& link) {
    setenv("WINEPREFIX", o.prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
    const std::string boot = "'" + o.wine + "' wineboot -i >/dev/null 2>&1";
    if (!std::filesystem::exists(o.prefix + "/system.reg") && std::system(boot.c_str()) != 0)
        return false;
    const std::string port = o.prefix + "/dosdevices/" + WINDOWS_PORT_LINK;
    std::error_code ignored;
    std::filesystem::remove(port, ignored);
    std::filesystem::create_directories(o.prefix + "/dosdevices", ignored);
    return symlink(link.c_str(), port.c_str()) == 0;
}

// Windows writes its lines with CR LF; the outcome is compared without the CRs.
Run windows_run(const Options& o, const std::string& dir, std::vector<std::string> args,
                const std::string& expected) {
    std::string with_cr;
    for (char c : expected) {
        if (c == '\n') with_cr += '\r';
        with_cr += c;
    }
    args.insert(args.begin(), {o.exe, "--device", WINDOWS_PORT});
    Run run = run_util(o.wine, dir, args, with_cr + "\r");
    if (!run.ok)
        std::fprintf(stderr, "wine-bench: %s gave: %s\n", args[3].c_str(), run.outcome.c_str());
    return run;
}

Run linux_run(const Options& o, const std::string& dir, const std::vector<std::string>& args,
              const std::string& expected) {
    Run run = run_util(o.base.util, dir, args, expected);
    if (!run.ok)
        std::fprintf(stderr, "wine-bench: %s gave: %s\n", args[0].c_str(), run.outcome.c_str());
    return run;
}

struct Job {
    const char* name;
    std::vector<std::string> args;
    std::string outcome;
    double minimum_s;
    int runs;
    RunFigures linux_figures, windows_figures;
};

// A time in ms, or "-" when no run gave it.
std::string ms(const RunFigures& f, bool median) {
    if (f.empty()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", (median ? f.med() : f.min()) * 1e3);
    return text;
}

void print_job(const Job& job, double wine_start_s) {
    const RunFigures& l = job.linux_figures;
    const RunFigures& w = job.windows_figures;
    std::printf("%-8s %3d %4d/%-4d %9s %9s %9s %9s\n", job.name, job.runs, l.failures, w.failures,
                ms(l, false).c_str(), ms(l, true).c_str(), ms(w, false).c_str(),
                ms(w, true).c_str());
    if (l.empty() || w.empty()) return;
    std::printf(
        "         Windows/Linux (median): %.3f whole runs, %.3f less Wine's start\n"
        "         to the minimum (%.1f ms), median: Linux %.3f, Windows %.3f less Wine's start\n",
        w.med() / l.med(), (w.med() - wine_start_s) / l.med(), job.minimum_s * 1e3,
        l.med() / job.minimum_s, (w.med() - wine_start_s) / job.minimum_s);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    if (access(o.exe.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "wine-bench: no Windows program at %s (make windows)\n",
                     o.exe.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/wine-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("wine-bench: scratch directory");
        return 1;
    }
    const std::string dir = tmpl;
    if (o.prefix.empty()) {
        const char* env = std::getenv("WINEPREFIX");
        o.prefix = env != nullptr && *env != '\0' ? env : dir + "/wine";
    }
    if (!prepare_dir(dir, "")) return 1;
    const pid_t pid = start_radio(o.base.radio, dir, RadioStart::TESTS);
    if (pid <= 0) {
        std::fprintf(stderr, "wine-bench: %s did not start\n", o.base.radio.c_str());
        return 1;
    }
    if (!wine_prepare(o, dir + "/link")) {
        std::fprintf(stderr, "wine-bench: the Wine prefix %s could not be set up\n",
                     o.prefix.c_str());
        stop_radio(pid);
        return 1;
    }

    // Wine's start: the same program doing next to nothing; the first run
    // starts the prefix's server, which the later runs find running.
    RunFigures wine_start;
    run_util(o.wine, dir, {o.exe, "--version"}, "");

    const int others = std::max(1, o.programs / 4);
    std::vector<Job> jobs = {
        {"program",
         {"BENCH"},
         "BENCH.CPD: Radio successfully programmed",
         program_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s,
         o.programs,
         {},
         {}},
        {"read",
         {"--read", "READ", "--force"},
         "READ.CPD: Radio successfully read",
         read_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s,
         others,
         {},
         {}},
        {"verify",
         {"--verify", "BENCH"},
         "BENCH.CPD: Radio successfully programmed and verified",
         verified_program_minimum(NORMAL_BAUD, CODEPLUG_BAUD).with_delay_s,
         others,
         {},
         {}},
    };
    for (Job& job : jobs) {
        for (int r = 0; r < job.runs; ++r) {
            job.linux_figures.add(linux_run(o, dir, job.args, job.outcome));
            job.windows_figures.add(windows_run(o, dir, job.args, job.outcome));
            Run start = run_util(o.wine, dir, {o.exe, "--version"}, "");
            start.ok = start.wall_s > 0;
            wine_start.add(start);
        }
    }
    stop_radio(pid);

    const double wine_start_s = wine_start.empty() ? 0 : wine_start.med();
    std::printf(
        "wine-bench: hx715util and hx715util.exe under Wine into hx715-radio at %ld/%ld bit/s,\n"
        "interleaved; minimum: the protocol's wire time with the radio's reply delay\n",
        NORMAL_BAUD, CODEPLUG_BAUD);
    std::printf(
        "Wine's start (hx715util.exe --version): median %.1f ms, min %.1f ms over %zu runs\n",
        wine_start_s * 1e3, wine_start.empty() ? 0 : wine_start.min() * 1e3,
        wine_start.walls.size());
    std::printf("%-8s %3s %9s %9s %9s %9s %9s\n", "job", "n", "fail L/W", "L min ms", "L med ms",
                "W min ms", "W med ms");
    int failures = 0, runs = 0;
    for (const Job& job : jobs) {
        print_job(job, wine_start_s);
        failures += job.linux_figures.failures + job.windows_figures.failures;
        runs += 2 * job.runs;
    }
    std::printf("failures: %d of %d runs (Windows programs: %d failed of %d)\n", failures, runs,
                jobs[0].windows_figures.failures, jobs[0].runs);
    std::error_code ignored;
    if (o.prefix.rfind(dir, 0) == 0) {
        const std::string stop = "'" + o.wine + "server' -k >/dev/null 2>&1";
        if (std::system(stop.c_str()) != 0) { /* the server ends by itself soon after */
        }
    }
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
