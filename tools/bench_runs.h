// What the programming benchmark runs and how it counts: hx715-radio started
// the way the end-to-end tests or `make demo` start it, one unattended
// programming (`hx715util NAME`) or one interactive read (F3, F2 in a
// pseudo-terminal) against it, a busy loop on every CPU, the protocol's
// minimum time for each job, and min and median over runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::bench {

// The radio's command line: as the end-to-end tests start it (memory file,
// trace to its log, --realtime), as `make demo` does (memory file, log,
// nothing else), or as `make demo` does for a user who may not have real-time
// scheduling (--no-realtime: the radio's fallback).
enum class RadioStart { TESTS, DEMO, NO_RT };
const char* radio_start_name(RadioStart start);

// Starts the radio in dir on dir/link, its standard error into dir/radio.log.
// The pid, or -1 when it did not make its link within 20 s.
pid_t start_radio(const std::string& radio, const std::string& dir, RadioStart start);
// The same with extra arguments after the start's own, such as
// {"--latency", "4", "--baud", "9600"}.
pid_t start_radio(const std::string& radio, const std::string& dir, RadioStart start,
                  const std::vector<std::string>& extra);
void stop_radio(pid_t pid);

// delay-relay (tools/delay_relay.cc) in dir, delaying every byte delay_ms
// each way between dir/relay-link and the radio's dir/link (or, without
// the radio, a line nothing answers on), and the utility's configuration
// pointed at it with the extra line given. The pid, or -1 when it did not
// make its link within 20 s. Ended as the radio is, with stop_radio.
pid_t start_relay(const std::string& relay, const std::string& dir, int delay_ms, bool to_radio,
                  const std::string& config_extra);

// A file beside this program, for hx715util and hx715-radio.
std::string beside_me(const char* program);

// What the benches that program the emulated radio are told: how many runs,
// and the two programs (beside the bench unless given).
struct BenchArgs {
    int runs = 3;
    std::string radio = beside_me("hx715-radio");
    std::string util = beside_me("hx715util");
};
// --runs N (1 to 100), --radio PATH, --util PATH; false for anything else.
bool bench_args_parse(int argc, char** argv, BenchArgs& args);

// A codeplug with right checksums in dir/BENCH.CPD, and a configuration
// pointing at dir/link with the extra line given.
bool prepare_dir(const std::string& dir, const std::string& config_extra);

struct Run {
    bool ok = false;
    double wall_s = 0;  // program: the whole run; read: F2 to the outcome on the screen
    double cpu_s = 0;   // the program's user and system time (run_util only)
    std::string outcome;
};

// The runs of one kind that gave the outcome they should: their wall times
// and CPU time; the others are only counted.
struct RunFigures {
    std::vector<double> walls;  // of the runs that gave the expected outcome
    double cpu_s = 0;           // summed over those runs
    int failures = 0;
    // False, the run only counted, when it failed.
    bool add(const Run& r);
    bool empty() const { return walls.empty(); }
    double min() const;
    double max() const;
    double med() const;
    double cpu_mean() const { return cpu_s / static_cast<double>(walls.size()); }
};

// hx715util with args in dir without a terminal, as a script runs it. ok
// when it exits 0 and its output, less trailing newlines, is `expected`;
// the outcome is that output.
Run run_util(const std::string& util, const std::string& dir, const std::vector<std::string>& args,
             const std::string& expected);
// The interactive program in an 80x25 pseudo-terminal: banner, F3, F2, and
// the read's outcome; then F10, F10, Y.
Run read_once(const std::string& util, const std::string& dir);

// One framed transfer of a job: its request's and its reply's characters, at
// one rate.
struct Transfer {
    int request_chars = 0;
    int reply_chars = 0;
    long baud = 0;
};

// The protocol's minimum for a job at the given rates: the characters at ten
// bit-times and the 36-unit quiet gap before every request ("wire"), and the
// same with the radio's reply delay before every reply added. Behind the
// emulated USB serial adapter of latency L each transfer takes what
// adapter_least_added_ns says on top.
struct Minimum {
    double wire_s = 0;
    double with_delay_s = 0;
    std::vector<Transfer> transfers;
    double with_latency_s(int64_t latency_ns) const;
    double back_to_back_s(int64_t latency_ns) const;
};

// The least time the emulated adapter of latency L (radio/adapter_delay.h)
// adds to a transfer: its request reaches the wire L after the PC wrote it,
// and its reply's last character waits in its burst until the burst is
// handed on to the PC, who starts the next quiet gap only then. Where the
// bursts begin moves only with idle time on the wire, which delays what
// follows: the least over every way the PC can pace its request.
int64_t adapter_least_added_ns(const Transfer& t, int64_t latency_ns);
// The same for a request sent back to back, the wire never idle: what a PC
// that cannot know where the adapter's bursts begin can do at best.
int64_t adapter_back_to_back_added_ns(const Transfer& t, int64_t latency_ns);

Minimum program_minimum(long normal_baud, long codeplug_baud);
Minimum read_minimum(long normal_baud, long codeplug_baud);
// A programming with its read-back (--verify): the write blocks, then the
// same cells read back at the codeplug rate.
Minimum verified_program_minimum(long normal_baud, long codeplug_baud);

// One busy loop per CPU (each dies with this program too); ended by their
// ids with end_busy_loops.
std::vector<pid_t> start_busy_loops();
void end_busy_loops(std::vector<pid_t>& pids);

double median(std::vector<double> values);

// The user and system time a process has used, in seconds, from
// /proc/PID/stat (clock-tick steps); negative when unknown.
double stat_cpu_seconds(pid_t pid);

}  // namespace hx::bench
