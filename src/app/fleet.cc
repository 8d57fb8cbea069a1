#include "app/fleet.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/console.h"
#include "app/exit_status.h"
#include "app/progress_relay.h"
#include "app/repeat.h"
#include "app/unattended.h"
#include "codeplug/codeplug_file.h"
#include "platform/clock.h"
#include "platform/shown_name.h"

namespace hx {

namespace {

// The signals a fleet hands on to every member. A single program ends on
// SIGTERM and SIGHUP once its bus is back at the normal rate, and ignores
// SIGINT and SIGQUIT (its break trap): each member does the same with what
// it is handed, and the parent ends as the first two would end it.
constexpr int RELAYED_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::size_t RELAYED_COUNT = std::size(RELAYED_SIGNALS);

bool ends_program(int sig) {
    return sig == SIGTERM || sig == SIGHUP;
}

// The relay's write end while a fleet runs, program-wide for the signal
// handler, which has no other way to it: it only writes the signal's number
// there, and the parent's loop hands it on.
volatile sig_atomic_t relay_fd = -1;

void on_relayed_signal(int sig) {
    const int saved_errno = errno;
    const unsigned char number = static_cast<unsigned char>(sig);
    if (relay_fd >= 0) {
        const ssize_t ignored = write(relay_fd, &number, 1);  // a full pipe is awake anyway
        (void)ignored;
    }
    errno = saved_errno;
}

bool label_char_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("._+,:=@-", c) != nullptr;
}

bool same_device(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One member as the parent sees it: its process, the read ends of its
// standard output and error, and how it ended.
struct Member {
    std::string device;
    std::string trace_file;
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    int progress = -1;  // the relay's records (app/progress_relay.h)
    LineSplitter out_lines;
    LineSplitter err_lines;
    LineSplitter progress_lines;
    bool reaped = false;
    int status = 0;  // fleet_member_status once reaped
    int64_t started_us = 0;
    // A signal it could not handle stopped it: a process of its own tidies
    // up after it (wanted, then under way in pid, whose status is not its).
    int stopped_by = 0;
    bool tidy_wanted = false;
    bool tidying = false;
};

// What the parent holds while its members run, and what it puts back after.
struct Fleet {
    std::vector<Member> members;
    std::string file;  // NAME.CPD, as the members' outcome lines name it
    int relay[2] = {-1, -1};
    sigset_t mask_before{};
    struct sigaction actions_before[RELAYED_COUNT] {};
    struct sigaction child_action_before {};
    int ending_signal = 0;  // the first SIGTERM or SIGHUP relayed
    FleetProgressLine* line = nullptr;  // the members' progress, drawn over their lines
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// In the member, right after the fork: its output into its pipes, its own
// process group (a terminal's Ctrl-C or hang-up reaches the parent, which
// hands it on once, never twice), and an end like a single program's when
// the parent dies. Then `options` become the device's own.
void member_setup(Fleet& fleet, std::size_t index, int out_pipe[2], int err_pipe[2],
                  int progress_pipe[2], pid_t parent, ProgramOptions& options) {
    for (std::size_t k = 0; k < fleet.members.size(); ++k) {
        if (k == index) continue;
        close_fd(fleet.members[k].out);
        close_fd(fleet.members[k].err);
        close_fd(fleet.members[k].progress);
    }
    options.progress_fd = -1;
    if (progress_pipe != nullptr) {
        ::close(progress_pipe[0]);
        options.progress_fd = progress_pipe[1];
    }
    close_fd(fleet.relay[0]);
    close_fd(fleet.relay[1]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    console_capture(nullptr);
    console_error_capture(nullptr);
    setpgid(0, 0);
    // Before the break trap is installed, a Ctrl-C handed on must not end it.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    // A write after the parent has gone must not end a transfer half-way:
    // the parent's death is a SIGTERM, which waits for the normal rate.
    signal(SIGPIPE, SIG_IGN);
    sigaction(SIGCHLD, &fleet.child_action_before, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigprocmask(SIG_SETMASK, &fleet.mask_before, nullptr);
    if (getppid() != parent) raise(SIGTERM);

    const Member& me = fleet.members[index];
    options.device = me.device;
    options.devices = {me.device};
    if (!options.trace_file.empty()) options.trace_file = me.trace_file;
}

// The parent's end of a fork: the write ends closed, the read ends polled.
void parent_keeps(Member& m, int out_pipe[2], int err_pipe[2], int progress_pipe[2]) {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    m.out = out_pipe[0];
    m.err = err_pipe[0];
    fcntl(m.out, F_SETFL, O_NONBLOCK);
    fcntl(m.err, F_SETFL, O_NONBLOCK);
    if (progress_pipe != nullptr) {
        ::close(progress_pipe[1]);
        m.progress = progress_pipe[0];
        fcntl(m.progress, F_SETFL, O_NONBLOCK);
    }
}

void write_lines(const Fleet& fleet, const Member& m, const std::vector<std::string>& lines,
                 bool to_error) {
    for (const std::string& line : lines) {
        const std::string text = fleet_line(m.device, line);
        if (text.empty()) continue;
        if (fleet.line) fleet.line->clear();
        if (to_error) {
            console_error(text);
        } else {
            console_write(text);
        }
    }
}

// What the member's pipe holds now; at its end, the last unfinished line.
// True when anything came.
bool drain(Fleet& fleet, Member& m, int& fd, LineSplitter& lines, bool to_error) {
    char buffer[4096];
    bool came = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            write_lines(fleet, m,
                        lines.feed(std::string_view(buffer, static_cast<std::size_t>(n))),
                        to_error);
            came = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return came;
        write_lines(fleet, m, {lines.rest()}, to_error);
        close_fd(fd);
        return true;
    }
}

// The member's progress records as they come. True when anything came.
bool drain_progress(Fleet& fleet, std::size_t index) {
    Member& m = fleet.members[index];
    char buffer[1024];
    bool came = false;
    for (;;) {
        const ssize_t n = ::read(m.progress, buffer, sizeof buffer);
        if (n > 0) {
            for (const std::string& line :
                 m.progress_lines.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                if (fleet.line) fleet.line->take(index, line);
            }
            came = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return came;
        m.progress_lines.rest();
        close_fd(m.progress);
        if (fleet.line) fleet.line->member_over(index);
        return true;
    }
}

void relay(Fleet& fleet) {
    unsigned char signals[16];
    ssize_t n;
    while ((n = ::read(fleet.relay[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = signals[i];
            for (const Member& m : fleet.members) {
                if (!m.reaped && m.pid > 0) kill(m.pid, sig);
            }
            if (ends_program(sig) && fleet.ending_signal == 0) fleet.ending_signal = sig;
        }
    }
}

void reap(Fleet& fleet, Member& m) {
    int wait_status = 0;
    const pid_t done = waitpid(m.pid, &wait_status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return;
    m.reaped = true;
    if (m.tidying) return;  // the member's own status stands
    if (done != m.pid) {
        m.status = EXIT_ABORTED;  // not ours to wait for after all: never counted as programmed
        return;
    }
    m.status = fleet_member_status(wait_status);
    // A member ended by SIGTERM or SIGHUP has said so itself, as a single
    // program does, and written its shop-log line; for any other signal
    // (SIGKILL, a crash) the fleet says it, and tidies up after it.
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) != SIGTERM &&
        WTERMSIG(wait_status) != SIGHUP) {
        m.stopped_by = WTERMSIG(wait_status);
        if (fleet.line) fleet.line->clear();
        console_write(fleet_line(m.device, fleet.file + ": " + fleet_stopped_text(m.stopped_by)));
        m.tidy_wanted = fleet.ending_signal == 0;
    }
}

// The process that tidies up after a stopped member: on the member's device,
// with its options, it writes the member's shop-log line and puts the radio
// back at the normal rate (as any run finds it). True in that process, its
// options made the device's own; false in the parent, which watches it as the
// member (or, when it could not start, leaves the member as it ended).
bool tidy_start(Fleet& fleet, std::size_t index, ProgramOptions& options) {
    Member& m = fleet.members[index];
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return false;
    }
    const double seconds = static_cast<double>(platform_clock().now_us() - m.started_us) / 1e6;
    // The relayed signals wait while the process starts: it must not take
    // one with the parent's handler.
    sigset_t relayed{}, before{};
    sigemptyset(&relayed);
    for (int sig : RELAYED_SIGNALS) sigaddset(&relayed, sig);
    sigprocmask(SIG_BLOCK, &relayed, &before);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        relay_fd = -1;
        for (std::size_t i = 0; i < RELAYED_COUNT; ++i)
            sigaction(RELAYED_SIGNALS[i], &fleet.actions_before[i], nullptr);
        member_setup(fleet, index, out_pipe, err_pipe, nullptr, parent, options);
        options.stopped = StoppedMember{fleet_stopped_text(m.stopped_by), m.status, seconds};
        return true;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
        return false;
    }
    parent_keeps(m, out_pipe, err_pipe, nullptr);
    m.pid = pid;
    m.reaped = false;
    m.tidying = true;
    return false;
}

// When the pipes can no longer be watched: each member waited for as it is.
void wait_for_all(Fleet& fleet) {
    for (Member& m : fleet.members) {
        if (m.reaped) continue;
        close_fd(m.out);
        close_fd(m.err);
        close_fd(m.progress);
        int wait_status = 0;
        pid_t done;
        while ((done = waitpid(m.pid, &wait_status, 0)) < 0 && errno == EINTR) {
        }
        m.reaped = true;
        m.status = done == m.pid ? fleet_member_status(wait_status) : EXIT_ABORTED;
    }
}

// Until every member has ended: their lines written as they come, the
// signals handed on, each member reaped once its pipes are closed and a
// stopped one tidied up after. -1 in the parent; in a process that tidies up
// after a member, that member's index.
int watch(Fleet& fleet, ProgramOptions& options) {
    for (;;) {
        std::vector<pollfd> fds{{fleet.relay[0], POLLIN, 0}};
        bool running = false;
        bool closing = false;  // a member whose pipes are closed, not yet reaped
        for (const Member& m : fleet.members) {
            if (m.reaped) continue;
            running = true;
            if (m.out >= 0) fds.push_back({m.out, POLLIN, 0});
            if (m.err >= 0) fds.push_back({m.err, POLLIN, 0});
            if (m.progress >= 0) fds.push_back({m.progress, POLLIN, 0});
            if (m.out < 0 && m.err < 0 && m.progress < 0) closing = true;
        }
        if (!running) return -1;
        if (poll(fds.data(), fds.size(), closing ? 20 : -1) < 0 && errno != EINTR) {
            wait_for_all(fleet);
            return -1;
        }
        relay(fleet);
        bool changed = false;
        for (std::size_t i = 0; i < fleet.members.size(); ++i) {
            Member& m = fleet.members[i];
            if (m.reaped) continue;
            if (m.progress >= 0) changed = drain_progress(fleet, i) || changed;
            if (m.out >= 0) changed = drain(fleet, m, m.out, m.out_lines, false) || changed;
            if (m.err >= 0) changed = drain(fleet, m, m.err, m.err_lines, true) || changed;
            if (m.out < 0 && m.err < 0 && m.progress < 0) reap(fleet, m);
        }
        if (changed && fleet.line) fleet.line->redraw();
        for (std::size_t i = 0; i < fleet.members.size(); ++i) {
            Member& m = fleet.members[i];
            if (!m.tidy_wanted) continue;
            m.tidy_wanted = false;
            if (tidy_start(fleet, i, options)) return static_cast<int>(i);
        }
    }
}

void relay_install(Fleet& fleet) {
    struct sigaction action {};
    action.sa_handler = on_relayed_signal;
    // The parent's writes go on; its poll still wakes.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    relay_fd = fleet.relay[1];
    for (std::size_t i = 0; i < RELAYED_COUNT; ++i)
        sigaction(RELAYED_SIGNALS[i], &action, &fleet.actions_before[i]);
}

void relay_remove(Fleet& fleet) {
    sigaction(SIGCHLD, &fleet.child_action_before, nullptr);
    for (std::size_t i = 0; i < RELAYED_COUNT; ++i)
        sigaction(RELAYED_SIGNALS[i], &fleet.actions_before[i], nullptr);
    relay_fd = -1;
    close_fd(fleet.relay[0]);
    close_fd(fleet.relay[1]);
}

// Columns the fleet's line may take on standard error: one short of the
// terminal's, so that it never wraps.
std::size_t terminal_width() {
    struct winsize ws {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col < 2) return 79;
    return static_cast<std::size_t>(ws.ws_col - 1);
}

// The end a single program has after the signal: killed by it.
[[noreturn]] void end_by_signal(int sig) {
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace

bool fleet_wanted(const ProgramOptions& options) {
    return options.devices.size() > 1 && options.operands.size() == 1;
}

std::string fleet_same_device(const std::vector<std::string>& devices) {
    for (std::size_t i = 1; i < devices.size(); ++i) {
        struct stat a {};
        if (stat(devices[i].c_str(), &a) != 0) continue;
        for (std::size_t k = 0; k < i; ++k) {
            struct stat b {};
            if (stat(devices[k].c_str(), &b) == 0 && same_device(a, b))
                return "'" + devices[k] + "' and '" + devices[i] + "' are the same device";
        }
    }
    return "";
}

std::string fleet_device_label(const std::string& device) {
    std::string path = device;
    if (path.rfind("/dev/", 0) == 0) path.erase(0, 5);
    std::string label;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") label += (label.empty() ? "" : "-") + part;
        start = end + 1;
    }
    for (char& c : label) {
        if (!label_char_safe(c)) c = '_';
    }
    if (label.size() > FLEET_LABEL_MAX) label.erase(0, label.size() - FLEET_LABEL_MAX);
    return label.empty() ? "device" : label;
}

namespace {

// The last `parts` parts of the path, '/' between them.
std::string last_parts(const std::string& path, std::size_t parts) {
    std::size_t start = path.size();
    while (parts > 0 && start > 0) {
        const std::size_t slash = path.rfind('/', start - 1);
        if (slash == std::string::npos) return path;
        start = slash;
        if (--parts > 0 && start == 0) return path;
    }
    return start < path.size() && path[start] == '/' ? path.substr(start + 1) : path.substr(start);
}

}  // namespace

std::vector<std::string> fleet_short_names(const std::vector<std::string>& devices) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::string name;
        for (std::size_t parts = 1;; ++parts) {
            name = last_parts(devices[i], parts);
            bool shared = false;
            for (std::size_t k = 0; k < devices.size() && !shared; ++k)
                shared = k != i && last_parts(devices[k], parts) == name;
            if (!shared || name == devices[i]) break;
        }
        names.push_back(shown_name(name));
    }
    return names;
}

std::string fleet_trace_file(const std::string& trace_file, const std::string& label) {
    const std::size_t slash = trace_file.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = trace_file.rfind('.');
    // No extension, or a name whose only dot begins it (".trace").
    if (dot == std::string::npos || dot <= name_start) dot = trace_file.size();
    return trace_file.substr(0, dot) + "-" + label + trace_file.substr(dot);
}

std::vector<std::string> fleet_trace_files(const std::string& trace_file,
                                           const std::vector<std::string>& devices) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::string label = fleet_device_label(devices[i]);
        std::string file = fleet_trace_file(trace_file, label);
        while (std::find(files.begin(), files.end(), file) != files.end()) {
            label += '-';
            label += std::to_string(i + 1);
            file = fleet_trace_file(trace_file, label);
        }
        files.push_back(file);
    }
    return files;
}

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c != '\n') {
            pending_ += c;
            continue;
        }
        lines.push_back(std::move(pending_));
        pending_.clear();
    }
    return lines;
}

std::string LineSplitter::rest() {
    std::string last = std::move(pending_);
    pending_.clear();
    return last;
}

std::string fleet_line(const std::string& device, const std::string& line) {
    if (line.empty()) return "";
    return shown_name(device) + ": " + line + "\n";
}

int fleet_member_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return EXIT_ABORTED;
}

std::string fleet_stopped_text(int signal) {
    const char* name = sigabbrev_np(signal);
    const std::string shown =
        name ? std::string("SIG") + name : std::string("signal ") + std::to_string(signal);
    return "Stopped by " + shown + " - program it again";
}

std::string fleet_summary(const std::string& file, const std::vector<std::string>& devices,
                          const std::vector<int>& statuses) {
    std::size_t programmed = 0;
    std::string failed;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i < statuses.size() && statuses[i] == EXIT_NORMAL) {
            ++programmed;
            continue;
        }
        failed += (failed.empty() ? "" : ", ") + shown_name(devices[i]);
    }
    return shown_name(file) + ": " + std::to_string(programmed) + " of " + std::to_string(devices.size()) +
           " radios programmed" + (failed.empty() ? "" : "; failed: " + failed);
}

int fleet_exit_status(const std::vector<int>& statuses) {
    for (int status : statuses) {
        if (status != EXIT_NORMAL) return status;
    }
    return EXIT_NORMAL;
}

int fleet_run(ProgramOptions& options) {
    Fleet fleet;
    fleet.file = unattended_file_name(options.operands[0], false) + "." + CODEPLUG_FILE_TAG;
    const std::vector<std::string> traces =
        options.trace_file.empty() ? std::vector<std::string>(options.devices.size())
                                   : fleet_trace_files(options.trace_file, options.devices);
    for (std::size_t i = 0; i < options.devices.size(); ++i) {
        Member m;
        m.device = options.devices[i];
        m.trace_file = traces[i];
        fleet.members.push_back(std::move(m));
    }
    if (pipe2(fleet.relay, O_CLOEXEC | O_NONBLOCK) != 0) {
        console_error(std::string(PROGRAM_NAME) +
                      ": cannot start the fleet: " + std::strerror(errno) + "\n");
        return EXIT_ABORTED;
    }

    // The relayed signals wait until every member runs and the relay is in
    // place; each member puts the mask back as it was.
    sigset_t relayed{};
    sigemptyset(&relayed);
    for (int sig : RELAYED_SIGNALS) sigaddset(&relayed, sig);
    sigprocmask(SIG_BLOCK, &relayed, &fleet.mask_before);
    // An ignored SIGCHLD, inherited from whoever started the program, would
    // have the members reaped unseen and their statuses lost.
    struct sigaction child_default {};
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    sigaction(SIGCHLD, &child_default, &fleet.child_action_before);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    for (std::size_t i = 0; i < fleet.members.size(); ++i) {
        Member& m = fleet.members[i];
        int out_pipe[2], err_pipe[2], progress_pipe[2];
        if (pipe2(out_pipe, O_CLOEXEC) != 0) out_pipe[0] = out_pipe[1] = -1;
        if (out_pipe[0] < 0 || pipe2(err_pipe, O_CLOEXEC) != 0) err_pipe[0] = err_pipe[1] = -1;
        if (err_pipe[0] < 0 || pipe2(progress_pipe, O_CLOEXEC) != 0)
            progress_pipe[0] = progress_pipe[1] = -1;
        m.started_us = platform_clock().now_us();
        m.pid = progress_pipe[0] < 0 ? -1 : fork();
        if (m.pid == 0) {
            member_setup(fleet, i, out_pipe, err_pipe, progress_pipe, parent, options);
            return -1;
        }
        if (m.pid < 0) {
            const int why = errno;
            console_error(fleet_line(
                m.device,
                std::string(PROGRAM_NAME) + ": cannot start its process: " + std::strerror(why)));
            for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], progress_pipe[0],
                           progress_pipe[1]}) {
                if (fd >= 0) ::close(fd);
            }
            m.reaped = true;
            m.status = EXIT_ABORTED;
            continue;
        }
        parent_keeps(m, out_pipe, err_pipe, progress_pipe);
    }
    relay_install(fleet);
    sigprocmask(SIG_SETMASK, &fleet.mask_before, nullptr);

    FleetProgressLine line(fleet_short_names(options.devices), isatty(STDERR_FILENO) != 0,
                           terminal_width());
    fleet.line = &line;
    if (watch(fleet, options) >= 0) return -1;  // this process tidies up after a member
    relay_remove(fleet);
    line.clear();
    fleet.line = nullptr;

    std::vector<int> statuses;
    for (const Member& m : fleet.members) statuses.push_back(m.status);
    if (options.repeat) {
        console_write(repeat_summary(fleet.file, line.programmed(), line.failed()) + "\n");
    } else {
        console_write(fleet_summary(fleet.file, options.devices, statuses) + "\n");
    }
    // SIGTERM is how a production line is ended, its members' summaries
    // said: the fleet then ends with their statuses, as they do.
    const bool ended_as_asked = options.repeat && fleet.ending_signal == SIGTERM;
    if (fleet.ending_signal != 0 && !ended_as_asked) end_by_signal(fleet.ending_signal);
    return fleet_exit_status(statuses);
}

}  // namespace hx
