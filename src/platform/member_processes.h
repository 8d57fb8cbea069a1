// A fleet's members as processes of their own: one for each device, each the
// single-radio program on that device, started together. The parent hands on
// what each member writes (through the hooks), hands the ending
// signals (Ctrl-C, a console's close) on to every member, waits for all and
// says how each ended; it never opens a port itself. On POSIX a member is a
// fork of the parent that goes on as the single program; on Windows the
// program is started again with the member's own arguments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hx {

// How a member that a signal stopped (one it could not handle: SIGKILL, a
// crash) had ended, for the process that tidies up after it.
struct MemberStopped {
    int signal = 0;
    int status = 0;  // as member_exit_status says
    double seconds = 0;
};

struct MemberHooks {
    void* context = nullptr;
    // In the member's own process (POSIX): make the run that member's;
    // `progress_fd` is the write end of the pipe its progress records go to
    // the parent over (-1: none); with `stopped`, the run tidies up after the
    // member that a signal stopped.
    void (*become)(void* context, std::size_t index, int progress_fd,
                   const MemberStopped* stopped) = nullptr;
    // The arguments a member is started with, after the program's own name
    // (Windows starts the program again with them).
    std::vector<std::string> (*arguments)(void* context, std::size_t index) = nullptr;
    // Bytes a member wrote to standard output or standard error, as they
    // come; then, once that output has ended, `ended` true (and no bytes).
    void (*output)(void* context, std::size_t index, const char* bytes, std::size_t size,
                   bool to_error, bool ended) = nullptr;
    // Progress records a member wrote on its progress pipe, as they come;
    // then, once the pipe has ended, `ended` true. nullptr: the members get
    // no progress pipe (and on Windows they never do).
    void (*progress)(void* context, std::size_t index, const char* bytes, std::size_t size,
                     bool ended) = nullptr;
    // After each round of output handed on, so that what the parent draws
    // over the lines can be drawn again. nullptr: nothing.
    void (*round_over)(void* context) = nullptr;
    // The member's process could not be started: why.
    void (*not_started)(void* context, std::size_t index, const std::string& why) = nullptr;
    // The member was stopped by `signal`, which it could not handle: the
    // fleet says so itself.
    void (*stopped)(void* context, std::size_t index, int signal) = nullptr;
};

// The status of a member that has none of its own: it could not be started,
// or what ended was not it.
constexpr int MEMBER_NOT_OURS = -1;

struct MembersOutcome {
    std::vector<int> statuses;  // each member's status, as member_exit_status says
    int ending_signal = 0;      // the first ending signal handed on (0: none)
    std::string error;          // the fleet could not start at all: why
};

// Runs `count` members until every one has ended. In the parent: true, with
// `outcome` filled. In a member's (or a tidying) process: false, after
// `become`, to go on as the single program.
bool members_run(std::size_t count, const MemberHooks& hooks, MembersOutcome& outcome);

// How a member ended, as a shell's status: its exit status, or 128 and the
// signal that ended it (from a POSIX wait status; on Windows the exit code);
// MEMBER_NOT_OURS when it says neither.
int member_exit_status(int wait_status);

// A signal's short name, "TERM" for SIGTERM; empty when it has none.
std::string signal_short_name(int signal);

// The end a single program has after an ending signal: ended by it.
[[noreturn]] void end_as_signal(int signal);

}  // namespace hx
