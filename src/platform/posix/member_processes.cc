// A fleet's members on POSIX: each a fork of the parent, its standard output
// and error into pipes the parent polls, the ending signals relayed through a
// pipe of their own, a member stopped by a signal it could not handle tidied
// up after by one more fork.
#include "platform/member_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/clock.h"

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

// The relay's write end while a fleet runs, for the signal handler: it only
// writes the signal's number there, and the parent's loop hands it on.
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

// One member as the parent sees it: its process, the read ends of its
// standard output and error, and how it ended.
struct Member {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    int progress = -1;  // the read end of its progress pipe, when the hooks take one
    bool reaped = false;
    int status = 0;  // member_exit_status once reaped
    int64_t started_us = 0;
    // A signal it could not handle stopped it: a process of its own tidies
    // up after it (wanted, then under way in pid, whose status is not its).
    int stopped_by = 0;
    bool tidy_wanted = false;
    bool tidying = false;
};

// What the parent holds while its members run, and what it puts back after.
struct Fleet {
    const MemberHooks* hooks = nullptr;
    std::vector<Member> members;
    int relay[2] = {-1, -1};
    sigset_t mask_before{};
    struct sigaction actions_before[RELAYED_COUNT] {};
    struct sigaction child_action_before {};
    int ending_signal = 0;  // the first SIGTERM or SIGHUP relayed
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// In the member, right after the fork: its output into its pipes, its own
// process group (a terminal's Ctrl-C or hang-up reaches the parent, which
// hands it on once, never twice), and an end like a single program's when
// the parent dies. Then the run becomes the member's own.
void member_setup(Fleet& fleet, std::size_t index, int out_pipe[2], int err_pipe[2],
                  int progress_pipe[2], pid_t parent, const MemberStopped* stopped) {
    for (std::size_t k = 0; k < fleet.members.size(); ++k) {
        if (k == index) continue;
        close_fd(fleet.members[k].out);
        close_fd(fleet.members[k].err);
        close_fd(fleet.members[k].progress);
    }
    int progress_fd = -1;
    if (progress_pipe != nullptr) {
        ::close(progress_pipe[0]);
        progress_fd = progress_pipe[1];
    }
    close_fd(fleet.relay[0]);
    close_fd(fleet.relay[1]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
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
    fleet.hooks->become(fleet.hooks->context, index, progress_fd, stopped);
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

// What the member's pipe holds now; at its end, the end of that output.
void drain(Fleet& fleet, std::size_t index, int& fd, bool to_error) {
    const MemberHooks& hooks = *fleet.hooks;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            hooks.output(hooks.context, index, buffer, static_cast<std::size_t>(n), to_error,
                         false);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        hooks.output(hooks.context, index, nullptr, 0, to_error, true);
        close_fd(fd);
        return;
    }
}

// The member's progress records now; at the pipe's end, the end of them.
void drain_progress(Fleet& fleet, std::size_t index) {
    const MemberHooks& hooks = *fleet.hooks;
    int& fd = fleet.members[index].progress;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            hooks.progress(hooks.context, index, buffer, static_cast<std::size_t>(n), false);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        hooks.progress(hooks.context, index, nullptr, 0, true);
        close_fd(fd);
        return;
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

void reap(Fleet& fleet, std::size_t index) {
    Member& m = fleet.members[index];
    int wait_status = 0;
    const pid_t done = waitpid(m.pid, &wait_status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return;
    m.reaped = true;
    if (m.tidying) return;  // the member's own status stands
    if (done != m.pid) {
        m.status = MEMBER_NOT_OURS;
        return;
    }
    m.status = member_exit_status(wait_status);
    // A member ended by SIGTERM or SIGHUP has said so itself, as a single
    // program does, and written its shop-log line; for any other signal
    // (SIGKILL, a crash) the fleet says it, and tidies up after it.
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) != SIGTERM &&
        WTERMSIG(wait_status) != SIGHUP) {
        m.stopped_by = WTERMSIG(wait_status);
        fleet.hooks->stopped(fleet.hooks->context, index, m.stopped_by);
        m.tidy_wanted = fleet.ending_signal == 0;
    }
}

// The process that tidies up after a stopped member: on the member's device,
// with its options, it writes the member's shop-log line and puts the radio
// back at the normal rate (as any run finds it). True in that process, made
// the member's own; false in the parent, which watches it as the member (or,
// when it could not start, leaves the member as it ended).
bool tidy_start(Fleet& fleet, std::size_t index) {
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
        const MemberStopped stopped{m.stopped_by, m.status, seconds};
        member_setup(fleet, index, out_pipe, err_pipe, nullptr, parent, &stopped);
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
        m.status = done == m.pid ? member_exit_status(wait_status) : MEMBER_NOT_OURS;
    }
}

// Until every member has ended: their output handed on as it comes, the
// signals handed on, each member reaped once its pipes are closed and a
// stopped one tidied up after. False in the parent; true in a process that
// tidies up after a member.
bool watch(Fleet& fleet) {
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
        if (!running) return false;
        if (poll(fds.data(), fds.size(), closing ? 20 : -1) < 0 && errno != EINTR) {
            wait_for_all(fleet);
            return false;
        }
        relay(fleet);
        for (std::size_t i = 0; i < fleet.members.size(); ++i) {
            Member& m = fleet.members[i];
            if (m.reaped) continue;
            if (m.progress >= 0) drain_progress(fleet, i);
            if (m.out >= 0) drain(fleet, i, m.out, false);
            if (m.err >= 0) drain(fleet, i, m.err, true);
            if (m.out < 0 && m.err < 0 && m.progress < 0) reap(fleet, i);
        }
        if (fleet.hooks->round_over) fleet.hooks->round_over(fleet.hooks->context);
        for (std::size_t i = 0; i < fleet.members.size(); ++i) {
            Member& m = fleet.members[i];
            if (!m.tidy_wanted) continue;
            m.tidy_wanted = false;
            if (tidy_start(fleet, i)) return true;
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

}  // namespace

bool members_run(std::size_t count, const MemberHooks& hooks, MembersOutcome& outcome) {
    Fleet fleet;
    fleet.hooks = &hooks;
    fleet.members.resize(count);
    if (pipe2(fleet.relay, O_CLOEXEC | O_NONBLOCK) != 0) {
        outcome.error = std::strerror(errno);
        return true;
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
        int out_pipe[2], err_pipe[2], progress_pipe[2] = {-1, -1};
        if (pipe2(out_pipe, O_CLOEXEC) != 0) out_pipe[0] = out_pipe[1] = -1;
        if (out_pipe[0] < 0 || pipe2(err_pipe, O_CLOEXEC) != 0) err_pipe[0] = err_pipe[1] = -1;
        bool pipes = err_pipe[0] >= 0;
        if (pipes && hooks.progress && pipe2(progress_pipe, O_CLOEXEC) != 0) pipes = false;
        int* progress = hooks.progress ? progress_pipe : nullptr;
        m.started_us = platform_clock().now_us();
        m.pid = pipes ? fork() : -1;
        if (m.pid == 0) {
            member_setup(fleet, i, out_pipe, err_pipe, progress, parent, nullptr);
            return false;
        }
        if (m.pid < 0) {
            const int why = errno;
            hooks.not_started(hooks.context, i, std::strerror(why));
            for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], progress_pipe[0],
                           progress_pipe[1]}) {
                if (fd >= 0) ::close(fd);
            }
            m.reaped = true;
            m.status = MEMBER_NOT_OURS;
            continue;
        }
        parent_keeps(m, out_pipe, err_pipe, progress);
    }
    relay_install(fleet);
    sigprocmask(SIG_SETMASK, &fleet.mask_before, nullptr);

    if (watch(fleet)) return false;  // this process tidies up after a member
    relay_remove(fleet);

    for (const Member& m : fleet.members) outcome.statuses.push_back(m.status);
    outcome.ending_signal = fleet.ending_signal;
    return true;
}

int member_exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return MEMBER_NOT_OURS;
}

std::string signal_short_name(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? name : "";
}

void end_as_signal(int sig) {
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace hx
