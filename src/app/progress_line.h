// The progress line of an unattended run whose standard error is a terminal:
// one line saying what the run does, which block of how many is on the bus
// and how long the rest of that phase will take, such as "Programming: block
// 9 of 35, 2 s left". It is rewritten in place as each block starts, every
// rewrite blanking what the new text does not cover, and cleared before the
// run's outcome is written, so that no stale text stays on the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/bus_session.h"

namespace hx {

// What the blocks on the bus are for.
enum class ProgressPhase { BACKING_UP, PROGRAMMING, VERIFYING, READING };

// Where a run stands as a block starts: its phase, block (from 1) of blocks,
// and the time since the phase's first block started.
struct BlockProgress {
    ProgressPhase phase = ProgressPhase::READING;
    int block = 0;
    int blocks = 0;
    int64_t elapsed_us = 0;
};

// What goes to the terminal to make the line `progress` says of a line of
// `shown` characters, and how long the new line is.
struct ProgressDraw {
    std::string text;
    std::size_t shown = 0;
};

// The phase's name, as the line begins: "Programming".
const char* progress_phase_name(ProgressPhase phase);

// A carriage return, the line for `progress`, and blanks over whatever the
// line of `shown` characters had beyond it. The time left is the time per
// block done so far in the phase times the blocks left (the one starting
// among them), in whole seconds rounded up; it is said once a block is done.
ProgressDraw progress_rewrite(const BlockProgress& progress, std::size_t shown);

// A carriage return, `line`, and blanks over whatever the line of `shown`
// characters had beyond it.
ProgressDraw progress_redraw(const std::string& line, std::size_t shown);

// Blanks over a line of `shown` characters, the cursor back at its start:
// nothing when no line shows.
std::string progress_clear(std::size_t shown);

// Which phase each block of a run belongs to, and when the phase began. The
// run's owner names what its reads are (a backup, the verify of a
// programming, a read); its writes are the programming. A phase begins
// afresh at its first block, and whenever the blocks change way.
class ProgressPhases {
  public:
    explicit ProgressPhases(ProgressPhase reads) : reads_(reads) {}

    BlockProgress block_starts(TransferWay way, int block, int blocks, int64_t now_us);

  private:
    ProgressPhase reads_;
    bool begun_ = false;
    ProgressPhase phase_ = ProgressPhase::PROGRAMMING;
    int64_t phase_start_us_ = 0;
};

// The progress line on standard error, while installed in a session: the
// line is cleared when it ends (or `clear` is called).
class TerminalProgress final : public TransferProgress {
  public:
    explicit TerminalProgress(ProgressPhase reads) : phases_(reads) {}
    ~TerminalProgress() { clear(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void block_starts(TransferWay way, int block, int blocks) override;
    void clear();

  private:
    ProgressPhases phases_;
    std::size_t shown_ = 0;
};

}  // namespace hx
