/*
 * Builds the text that rewrites one terminal line in place and keeps the state this needs. For
 * each block, ProgressPhases settles the phase and the time since it began, progress_rewrite turns
 * that into a line with the time left, and TerminalProgress writes it to standard error. The
 * length last drawn is passed in with the next call, because the blanks that cover a longer old
 * line are counted from it.
 */
#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/clock.h"

namespace hx {

namespace {

// By ProgressPhase.
constexpr const char* PHASE_NAMES[] = {"Backing up", "Programming", "Verifying", "Reading"};
static_assert(std::size(PHASE_NAMES) == static_cast<std::size_t>(ProgressPhase::READING) + 1);

constexpr int64_t US_PER_SECOND = 1000000;

// The whole seconds the rest of the phase needs at the pace of the blocks
// done so far, rounded up; -1 before the first block is done.
int64_t seconds_left(const BlockProgress& progress) {
    // The block now starting is not done, so it counts as left. At block 9 of 35 after 600000 us,
    // 8 are done and 27 left: 16200000 / 8000000 rounds up to 3 seconds.
    const int64_t done = progress.block - 1;
    if (done <= 0) return -1;
    const int64_t left = std::max<int64_t>(0, progress.blocks - done);
    const int64_t elapsed = std::max<int64_t>(0, progress.elapsed_us);
    const int64_t per_second = done * US_PER_SECOND;
    return (elapsed * left + per_second - 1) / per_second;
}

void write_out(const std::string& text) {
    if (text.empty()) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

const char* progress_phase_name(ProgressPhase phase) {
    return PHASE_NAMES[static_cast<std::size_t>(phase)];
}

ProgressDraw progress_rewrite(const BlockProgress& progress, std::size_t shown) {
    char line[80];
    const char* phase = progress_phase_name(progress.phase);
    const int64_t seconds = seconds_left(progress);
    if (seconds < 0) {
        std::snprintf(line, sizeof line, "%s: block %d of %d", phase, progress.block,
                      progress.blocks);
    } else {
        std::snprintf(line, sizeof line, "%s: block %d of %d, %lld s left", phase, progress.block,
                      progress.blocks, static_cast<long long>(seconds));
    }
    return progress_redraw(line, shown);
}

ProgressDraw progress_redraw(const std::string& line, std::size_t shown) {
    ProgressDraw draw;
    draw.shown = line.size();
    draw.text = '\r' + line;
    if (shown > draw.shown) draw.text.append(shown - draw.shown, ' ');
    return draw;
}

std::string progress_clear(std::size_t shown) {
    if (shown == 0) return "";
    // The blanks stand between two carriage returns: the first moves to the start of the line, the
    // last goes back there once it is blank.
    std::string text(shown + 2, ' ');
    text.front() = text.back() = '\r';
    return text;
}

BlockProgress ProgressPhases::block_starts(TransferWay way, int block, int blocks,
                                           int64_t now_us) {
    const ProgressPhase phase = way == TransferWay::WRITE ? ProgressPhase::PROGRAMMING : reads_;
    // Block 1 restarts the clock even when the phase is unchanged, so a second transfer the same
    // way does not count the time of the first.
    if (!begun_ || phase != phase_ || block <= 1) {
        begun_ = true;
        phase_ = phase;
        phase_start_us_ = now_us;
    }
    return BlockProgress{phase, block, blocks, now_us - phase_start_us_};
}

void TerminalProgress::block_starts(TransferWay way, int block, int blocks) {
    const ProgressDraw draw =
        progress_rewrite(phases_.block_starts(way, block, blocks, platform_clock().now_us()), shown_);
    write_out(draw.text);
    shown_ = draw.shown;
}

void TerminalProgress::clear() {
    write_out(progress_clear(shown_));
    shown_ = 0;
}

}  // namespace hx
