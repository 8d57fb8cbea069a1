#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hx {
namespace {

using P = ProgressPhase;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(ProgressLineTest, RewriteSaysPhaseBlockAndTimeLeftAndBlanksTheRest) {
    struct Case {
        BlockProgress progress;
        std::size_t shown;
        std::string text;
    };
    const Case cases[] = {
        // Nothing about time until a block is done.
        {{P::BACKING_UP, 1, 35, 0}, 0, "\rBacking up: block 1 of 35"},
        {{P::READING, 1, 35, 900000}, 0, "\rReading: block 1 of 35"},
        // 8 blocks in 0.5 s, 27 to go: 1.69 s, said as 2.
        {{P::PROGRAMMING, 9, 35, 500000}, 0, "\rProgramming: block 9 of 35, 2 s left"},
        // Whole seconds stay as they are; any part of one counts as one.
        {{P::VERIFYING, 2, 35, 1000000}, 0, "\rVerifying: block 2 of 35, 34 s left"},
        {{P::VERIFYING, 2, 2, 1}, 0, "\rVerifying: block 2 of 2, 1 s left"},
        // A shorter line blanks what the longer one left ("Reading: block 10 of
        // 35, 10 s left" before it); one as long needs no blanks.
        {{P::READING, 11, 35, 3600000}, 34, "\rReading: block 11 of 35, 9 s left" + blanks(1)},
        {{P::READING, 11, 35, 3600000}, 33, "\rReading: block 11 of 35, 9 s left"},
        {{P::VERIFYING, 1, 35, 0}, 38, "\rVerifying: block 1 of 35" + blanks(14)},
        // A longer one covers it all.
        {{P::PROGRAMMING, 35, 35, 0}, 10, "\rProgramming: block 35 of 35, 0 s left"},
    };
    for (const Case& c : cases) {
        const ProgressDraw draw = progress_rewrite(c.progress, c.shown);
        EXPECT_EQ(draw.text, c.text) << c.text;
        EXPECT_EQ(draw.shown, c.text.find_last_not_of(' ')) << c.text;  // without the "\r"
    }
}

TEST(ProgressLineTest, ClearBlanksTheLineAndReturnsToItsStart) {
    EXPECT_EQ(progress_clear(0), "");
    EXPECT_EQ(progress_clear(24), "\r" + blanks(24) + "\r");
}

TEST(ProgressLineTest, PhasesFollowTheWayOfTheBlocksAndTimeEachFromItsFirstBlock) {
    struct Step {
        TransferWay way;
        int block;
        int64_t now_us;
        ProgressPhase phase;
        int64_t elapsed_us;
    };
    const auto R = TransferWay::READ, W = TransferWay::WRITE;
    struct Case {
        ProgressPhase reads;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // A programming with its verify: the writes, then the reads of as many blocks.
        {P::VERIFYING,
         {{W, 1, 100, P::PROGRAMMING, 0},
          {W, 2, 150, P::PROGRAMMING, 50},
          {W, 3, 210, P::PROGRAMMING, 110},
          {R, 1, 300, P::VERIFYING, 0},
          {R, 2, 320, P::VERIFYING, 20}}},
        // A backup's reads; a second transfer starts its count and its time afresh.
        {P::BACKING_UP,
         {{R, 1, 0, P::BACKING_UP, 0},
          {R, 2, 70, P::BACKING_UP, 70},
          {R, 1, 500, P::BACKING_UP, 0},
          {R, 2, 540, P::BACKING_UP, 40}}},
        {P::READING, {{R, 1, 5, P::READING, 0}, {R, 3, 25, P::READING, 20}}},
    };
    for (const Case& c : cases) {
        ProgressPhases phases(c.reads);
        for (const Step& s : c.steps) {
            const BlockProgress p = phases.block_starts(s.way, s.block, 3, s.now_us);
            EXPECT_EQ(p.phase, s.phase) << s.now_us;
            EXPECT_EQ(p.elapsed_us, s.elapsed_us) << s.now_us;
            EXPECT_EQ(p.block, s.block);
            EXPECT_EQ(p.blocks, 3);
        }
    }
}

// One line of a terminal: the characters written, a carriage return back to
// its start.
std::string on_terminal(const std::string& line, const std::string& written) {
    std::string cells = line;
    std::size_t at = 0;
    for (char ch : written) {
        if (ch == '\r') {
            at = 0;
            continue;
        }
        if (at < cells.size()) cells[at] = ch;
        else cells += ch;
        ++at;
    }
    return cells;
}

std::string trimmed(const std::string& cells) {
    const std::size_t end = cells.find_last_not_of(' ');
    return end == std::string::npos ? "" : cells.substr(0, end + 1);
}

// A programming whose blocks speed up and whose verify starts shorter: at
// every moment the terminal's line is exactly the newest text, and nothing
// once cleared.
TEST(ProgressLineTest, NoStaleTextAtAnyMoment) {
    ProgressPhases phases(P::VERIFYING);
    std::string cells;
    std::size_t shown = 0;
    int64_t now = 0;
    for (TransferWay way : {TransferWay::WRITE, TransferWay::READ}) {
        for (int block = 1; block <= 35; ++block) {
            const ProgressDraw draw =
                progress_rewrite(phases.block_starts(way, block, 35, now), shown);
            cells = on_terminal(cells, draw.text);
            shown = draw.shown;
            EXPECT_EQ(trimmed(cells), draw.text.substr(1, shown));
            now += block < 4 ? 900000 : 40000;
        }
    }
    EXPECT_EQ(trimmed(on_terminal(cells, progress_clear(shown))), "");
}

}  // namespace
}  // namespace hx
