#include "bench_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "codeplug/codeplug_image.h"
#include "codeplug/srec.h"
#include "link/bus_session.h"
#include "link/radio_commands.h"
#include "radio/adapter_delay.h"
#include "radio/radio_model.h"

namespace hx::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int QUIET_UNITS = 36;  // the quiet bus the link waits for before every request
constexpr int CHAR_BITS = 10;    // 7 data bits, parity, start and stop
constexpr int RATE_PAYLOAD = 2;
constexpr int READ_PAD = 1;  // a read reply's payload starts with a pad byte

// Counts two characters per byte, for the payload and 6 bytes more, after one single character: a
// payload of 2 gives 1 + 2 * 8 = 17.
int frame_chars(int payload) {
    return 1 + 2 * (6 + payload);
}

// One framed request and its reply on the wire, with the quiet gap before it;
// the reply delay goes to the second figure only.
void add_transfer(Minimum& m, int request_payload, int reply_payload, long baud) {
    const Transfer t{frame_chars(request_payload), frame_chars(reply_payload), baud};
    const double wire = QUIET_UNITS * LINK_UNIT_US / 1e6 +
                        (t.request_chars + t.reply_chars) * CHAR_BITS / static_cast<double>(baud);
    m.wire_s += wire;
    m.with_delay_s += wire + RADIO_TURNAROUND_NS / 1e9;
    m.transfers.push_back(t);
}

// When each character of a transfer completes at the PC's receiver, counted
// from the PC's first write: the request's characters (their echoes) back to
// back from L on, and the reply's a turnaround after the request's last.
std::vector<int64_t> transfer_completions(const Transfer& t, int64_t char_ns, int64_t latency_ns) {
    std::vector<int64_t> at;
    for (int i = 0; i < t.request_chars; ++i) at.push_back(latency_ns + (i + 1) * char_ns);
    const int64_t request_end = at.back();
    for (int k = 0; k < t.reply_chars; ++k)
        at.push_back(request_end + RADIO_TURNAROUND_NS + (k + 1) * char_ns);
    return at;
}

// When the adapter model hands the last of these characters to the PC.
int64_t last_handover_ns(const std::vector<int64_t>& completions, int64_t latency_ns) {
    AdapterDelay adapter;
    adapter.set_latency_ns(latency_ns);
    for (const int64_t t : completions) adapter.wire_delivered(RxChar{}, t);
    int64_t handover = completions.back();
    std::vector<RxChar> burst;
    while (adapter.next_handover_ns() != NEVER_NS) {
        handover = adapter.next_handover_ns();
        adapter.take_burst(handover, burst);
    }
    return handover;
}

// The earliest the reply's last character can reach the PC, counted from the
// PC's first write. Each burst is handed on L after the character that
// opened it, the first to complete after the burst before was handed on.
// Sent back to back, where the bursts begin is fixed by the request's
// length; the PC can move them only by leaving the wire idle before one of
// its characters, long enough for that character to open a burst of its
// own, and the idle time delays everything after it. So: for each character
// that can open a burst, the least idle time before it that lets it (an
// opener of the same bursts with less idle time before it is always
// better, everything after it being the same but earlier), and the least
// last handover over every way through.
int64_t least_last_handover_ns(const Transfer& t, int64_t char_ns, int64_t latency_ns) {
    const std::vector<int64_t> at = transfer_completions(t, char_ns, latency_ns);
    const int n = static_cast<int>(at.size());
    constexpr int64_t UNREACHED = INT64_MAX;
    std::vector<int64_t> idle(static_cast<size_t>(n), UNREACHED);  // before the opener
    idle[0] = 0;
    int64_t least = UNREACHED;
    for (int a = 0; a < n; ++a) {
        if (idle[a] == UNREACHED) continue;
        const int64_t handover = at[a] + latency_ns;  // relative to the shifted characters
        int next = a + 1;
        while (next < n && at[next] <= handover) ++next;
        if (next == n) {
            least = std::min(least, handover + idle[a]);
            continue;
        }
        idle[next] = std::min(idle[next], idle[a]);
        // A request character inside the burst opens one of its own behind
        // just enough idle time; the radio's reply cannot be held back.
        for (int j = a + 1; j < next && j < t.request_chars; ++j)
            idle[j] = std::min(idle[j], idle[a] + handover - at[j] + 1);
    }
    return least;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

const char* radio_start_name(RadioStart start) {
    switch (start) {
        case RadioStart::TESTS:
            return "as tests";
        case RadioStart::DEMO:
            return "as demo";
        case RadioStart::NO_RT:
            return "demo, no rt";
    }
    return "?";
}

std::string beside_me(const char* program) {
    std::error_code ec;
    // Resolves the running binary itself, so the result does not depend on the current directory.
    // If the link can't be read, the bare name is returned, and execv does not search PATH for it.
    const auto me = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? program : (me.parent_path() / program).string();
}

// A failed run leaves walls and cpu_s alone, so cpu_mean divides a sum by the count of the same
// runs.
bool RunFigures::add(const Run& r) {
    if (!r.ok) {
        ++failures;
        return false;
    }
    walls.push_back(r.wall_s);
    cpu_s += r.cpu_s;
    return true;
}

// min and max dereference the found element, so check empty() first; med returns 0 when there are
// no runs.
double RunFigures::min() const { return *std::min_element(walls.begin(), walls.end()); }
double RunFigures::max() const { return *std::max_element(walls.begin(), walls.end()); }
double RunFigures::med() const { return median(walls); }

// An option without its value fails the i + 1 < argc test and ends in the last branch as an error.
// On false, args may already hold the options read before the bad one.
bool bench_args_parse(int argc, char** argv, BenchArgs& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            args.runs = std::atoi(argv[++i]);
            // atoi gives 0 for text that is no number, which this range also turns away.
            if (args.runs < 1 || args.runs > 100) return false;
        } else if (arg == "--radio" && i + 1 < argc) {
            args.radio = argv[++i];
        } else if (arg == "--util" && i + 1 < argc) {
            args.util = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

bool prepare_dir(const std::string& dir, const std::string& config_extra) {
    std::ofstream(dir + "/K7Q_UTIL.CFG") << "serial_device " << dir << "/link\n" << config_extra;
    SrecState file;
    for (int i = 0; i < CODEPLUG_SIZE; ++i)
        file.file_image[i] = static_cast<uint16_t>((i * 13 + 5) & 0xFF);
    codeplug_fix_checksums(file.file_image);
    std::ofstream out(dir + "/BENCH.CPD", std::ios::binary);
    char line[SREC_WRITE_BUFFER];
    file.srec_restart = true;
    while (srec_write_line(file, line) == 0) out << line;
    return static_cast<bool>(out);
}

pid_t start_radio(const std::string& radio, const std::string& dir, RadioStart start) {
    return start_radio(radio, dir, start, {});
}

pid_t start_radio(const std::string& radio, const std::string& dir, RadioStart start,
                  const std::vector<std::string>& extra) {
    const std::string link = dir + "/link";
    const std::string memory = dir + "/radio-memory.bin";
    std::vector<std::string> args{radio, "--link", link, "--memory", memory};
    if (start == RadioStart::TESTS) {
        args.insert(args.end(), {"--trace", "--realtime"});
    } else if (start == RadioStart::NO_RT) {
        args.emplace_back("--no-realtime");
    }
    // The extra arguments go last, after those the start mode chose.
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not be changed or resized from here
    // until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open((dir + "/radio.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        // The tests' radio traces every character: to its log, not the bench's output.
        if (start == RadioStart::TESTS && fd >= 0) dup2(fd, 1);
        execv(radio.c_str(), argv.data());
        // _exit rather than exit: the child must not flush stdio buffers copied from the bench or
        // run its exit handlers.
        _exit(127);
    }
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to its target. Any symlink of
    // that name ends the wait, so dir should hold none from an earlier radio. A failed fork skips
    // the loop and returns its -1.
    while (pid > 0 && (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))) {
        // The non-blocking waitpid notices a radio that ended early, such as one whose execv
        // failed, and reaps it, so the caller need not wait out the 20 s.
        if (Clock::now() > give_up || waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

void stop_radio(pid_t pid) {
    // Must stay ahead of kill: a pid of 0 would signal the bench's own process group, and -1 every
    // process it may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

pid_t start_relay(const std::string& relay, const std::string& dir, int delay_ms, bool to_radio,
                  const std::string& config_extra) {
    const std::string link = dir + "/relay-link";
    std::vector<std::string> args{relay, "--link", link, "--delay", std::to_string(delay_ms)};
    if (to_radio) args.insert(args.end(), {"--to", dir + "/link"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open((dir + "/relay.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        execv(relay.c_str(), argv.data());
        _exit(127);
    }
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while (pid > 0 && (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))) {
        if (Clock::now() > give_up || waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(dir + "/K7Q_UTIL.CFG") << "serial_device " << link << "\n" << config_extra;
    return pid;
}

Run run_util(const std::string& util, const std::string& dir, const std::vector<std::string>& args,
             const std::string& expected) {
    Run run;
    const std::string out_path = dir + "/out.txt";
    // Taken before the fork, so the wall time includes creating the process and loading the
    // program.
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The directory changes before execv, so a relative util path is looked up from dir, not
        // from where the bench was started.
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        // Truncated for each run, so the text compared with expected can't hold output left by the
        // run before.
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
    // wait4 reaps the child and gives the resource usage of that child, where getrusage would give
    // a total over all children waited for.
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return run;
    run.wall_s = seconds_since(t0);
    run.cpu_s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    run.outcome = text.str();
    while (!run.outcome.empty() && run.outcome.back() == '\n') run.outcome.pop_back();
    // A program killed by a signal fails WIFEXITED, and the child's own 126 and 127 exits fail the
    // status test.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.outcome == expected;
    return run;
}

namespace {

// The screen output of a program in a pseudo-terminal, read as it comes.
class PtyProgram {
  public:
    PtyProgram(const std::string& util, const std::string& dir) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        // The child gets the terminal as its standard input, output and error. When forkpty fails,
        // pid_ is -1 and started() tells the caller.
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(util.c_str(), util.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyProgram() {
        // Ends the program when read_once returns early. After wait_exit has reaped it, pid_ is
        // -1, so a number the system may have reused is not signalled.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }

    void press(const char* keys) {
        const ssize_t n = ::write(master_, keys, std::char_traits<char>::length(keys));
        (void)n;
    }

    // Waits for any of the texts to appear in the output from here on; its
    // index, or -1 on a time-out or the program's end.
    int wait_for(const std::vector<std::string>& texts, double timeout_s) {
        const auto give_up = Clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            // Searches all unread output again after each read, so a text split over two reads is
            // still found. The order of texts decides when several are present: the lower index
            // wins, even if its text came later.
            for (size_t i = 0; i < texts.size(); ++i) {
                const size_t at = seen_.find(texts[i], from_);
                if (at != std::string::npos) {
                    // Moves past the match, so a later wait for the same text, as read_once does
                    // with "Main menu", needs a new appearance.
                    from_ = at + texts[i].size();
                    after_.clear();
                    // Takes at most 12 characters, up to the next escape sequence, and just those
                    // that have already arrived.
                    for (size_t k = from_; k < seen_.size() && after_.size() < 12; ++k) {
                        if (seen_[k] == '\x1b') break;
                        after_ += seen_[k];
                    }
                    return static_cast<int>(i);
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
            // Checked after the search, so text already received counts even when the time is up.
            if (left.count() <= 0) return -1;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            // On Linux, reading the master fails once the program has closed its side, which is
            // how its end shows here.
            if (n <= 0) return -1;
            seen_.append(buf, static_cast<size_t>(n));
        }
    }

    // True when the program ended by itself within the time.
    bool wait_exit(double timeout_s) {
        const auto give_up = Clock::now() + std::chrono::duration<double>(timeout_s);
        char buf[4096];
        while (Clock::now() < give_up) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            pollfd p{master_, POLLIN, 0};
            // Keeps draining the output, so the program can't block on a full terminal while it
            // exits. Once the other side is closed poll returns at once, and the short sleep keeps
            // the loop from spinning.
            if (poll(&p, 1, 20) > 0 && ::read(master_, buf, sizeof buf) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The text written right after the last match.
    const std::string& after() const { return after_; }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
    size_t from_ = 0;
    std::string after_;
};

}  // namespace

Run read_once(const std::string& util, const std::string& dir) {
    Run run;
    PtyProgram p(util, dir);
    if (!p.started()) {
        run.outcome = "cannot start the program in a pseudo-terminal";
        return run;
    }
    if (p.wait_for({"Press Any Key"}, 20) != 0) {
        run.outcome = "no banner";
        return run;
    }
    p.press(" ");
    if (p.wait_for({"Main menu"}, 20) != 0) {
        run.outcome = "no main menu";
        return run;
    }
    p.press("\x1bOR");  // F3
    if (p.wait_for({"Codeplug Functions Menu"}, 20) != 0) {
        run.outcome = "no codeplug functions menu";
        return run;
    }
    // Starts just before the key is sent, leaving program start and menus out of the wall time.
    const auto t0 = Clock::now();
    p.press("\x1bOQ");  // F2
    // The screen is updated by differences: "Radio being read" becomes
    // "Radio successfully read" by its changed part alone.
    const int r = p.wait_for({"successfully read", "Error", "Failed"}, 30);
    run.wall_s = seconds_since(t0);
    run.ok = r == 0;
    // Index 0 is success; both other texts are reported as "Error" with what followed them, and -1
    // means a time-out or an ended program.
    run.outcome = r == 0 ? "Radio successfully read" : r > 0 ? "Error" + p.after() : "no outcome";
    p.press("\x1b[21~");  // F10: back to the main menu
    p.wait_for({"Main menu"}, 10);
    p.press("\x1b[21~");  // F10: the exit question
    p.wait_for({"Exit"}, 10);
    p.press("Y");
    // Overrides a good run alone, so the reason for an earlier failure is kept.
    if (!p.wait_exit(10) && run.ok) {
        run.ok = false;
        run.outcome = "did not exit";
    }
    return run;
}

int64_t adapter_least_added_ns(const Transfer& t, int64_t latency_ns) {
    if (latency_ns <= 0) return 0;
    const int64_t char_ns = char_time_ns(t.baud, CHAR_BITS);
    const int64_t on_wire = (t.request_chars + t.reply_chars) * char_ns + RADIO_TURNAROUND_NS;
    return least_last_handover_ns(t, char_ns, latency_ns) - on_wire;
}

int64_t adapter_back_to_back_added_ns(const Transfer& t, int64_t latency_ns) {
    if (latency_ns <= 0) return 0;
    const int64_t char_ns = char_time_ns(t.baud, CHAR_BITS);
    const int64_t on_wire = (t.request_chars + t.reply_chars) * char_ns + RADIO_TURNAROUND_NS;
    return last_handover_ns(transfer_completions(t, char_ns, latency_ns), latency_ns) - on_wire;
}

double Minimum::with_latency_s(int64_t latency_ns) const {
    int64_t added_ns = 0;
    for (const Transfer& t : transfers) added_ns += adapter_least_added_ns(t, latency_ns);
    return with_delay_s + static_cast<double>(added_ns) / 1e9;
}

double Minimum::back_to_back_s(int64_t latency_ns) const {
    int64_t added_ns = 0;
    for (const Transfer& t : transfers) added_ns += adapter_back_to_back_added_ns(t, latency_ns);
    return with_delay_s + static_cast<double>(added_ns) / 1e9;
}

Minimum program_minimum(long normal_baud, long codeplug_baud) {
    Minimum m;
    add_transfer(m, 0, 0, normal_baud);  // begin transfer
    add_transfer(m, RATE_PAYLOAD, 0, normal_baud);
    for (int offset = 0; offset < CODEPLUG_SIZE; offset += RADIO_BLOCK_BYTES) {
        // The last block is shorter when the size is no multiple of the block size: 100 cells in
        // blocks of 32 would give 32, 32, 32 and 4.
        const int block = std::min(RADIO_BLOCK_BYTES, CODEPLUG_SIZE - offset);
        add_transfer(m, block + 1, 0, codeplug_baud);
    }
    add_transfer(m, RATE_PAYLOAD, 0, codeplug_baud);
    add_transfer(m, 0, 0, normal_baud);  // reset
    return m;
}

Minimum verified_program_minimum(long normal_baud, long codeplug_baud) {
    Minimum m = program_minimum(normal_baud, codeplug_baud);
    // Adds just the read blocks, as the begin, rate and reset transfers are already in m.
    for (int offset = 0; offset < CODEPLUG_SIZE; offset += RADIO_BLOCK_BYTES) {
        const int block = std::min(RADIO_BLOCK_BYTES, CODEPLUG_SIZE - offset);
        add_transfer(m, 0, block + READ_PAD, codeplug_baud);
    }
    return m;
}

Minimum read_minimum(long normal_baud, long codeplug_baud) {
    Minimum m;
    add_transfer(m, 0, 1 + READ_PAD, normal_baud);  // the pass byte
    add_transfer(m, 0, 0, normal_baud);             // begin transfer
    add_transfer(m, RATE_PAYLOAD, 0, normal_baud);
    for (int offset = 0; offset < CODEPLUG_SIZE; offset += RADIO_BLOCK_BYTES) {
        const int block = std::min(RADIO_BLOCK_BYTES, CODEPLUG_SIZE - offset);
        add_transfer(m, 0, block + READ_PAD, codeplug_baud);
    }
    add_transfer(m, RATE_PAYLOAD, 0, codeplug_baud);
    add_transfer(m, 0, 0, normal_baud);  // reset
    return m;
}

std::vector<pid_t> start_busy_loops() {
    std::vector<pid_t> pids;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const pid_t parent = getpid();
    // sysconf returns -1 on failure, so at least one loop is still started.
    for (long i = 0; i < std::max(1L, cpus); ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Covers a parent that ended between fork and prctl, for which no death signal would
            // come. The signal is tied to the thread that forked, so that thread must outlive the
            // measurement.
            if (getppid() != parent) _exit(0);
            // volatile keeps the compiler from removing the loop's work.
            volatile unsigned long spins = 0;
            for (;;) spins = spins + 1;
        }
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

void end_busy_loops(std::vector<pid_t>& pids) {
    // Signals all loops before waiting for the first, and the list is cleared at the end so a
    // second call does nothing.
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    pids.clear();
}

// Sorts its own copy, leaving the caller's order alone: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5, and an
// empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double stat_cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');  // the name may hold spaces and brackets
    // Also the way out for a process that is gone: its file can't be opened, so the text is empty.
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    // Skips the bracket and the space, so fields[0] is the third field of the line and utime lands
    // in fields[11]. With 100 ticks a second, 250 and 50 ticks give 3 s.
    size_t pos = close + 2;
    while (pos < text.size() && fields.size() < 15) {
        const size_t end = text.find(' ', pos);
        fields.push_back(text.substr(pos, end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (fields.size() < 13) return -1;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace hx::bench
