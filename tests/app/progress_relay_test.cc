// A fleet member's progress records and the fleet's one line made of them:
// the records as written and read back, what is refused, each device's
// field, the line cut to the terminal, and the phases a member tells from
// the order of its blocks.
#include "app/progress_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/fleet.h"

namespace hx {
namespace {

using Kind = RelayRecord::Kind;

// The number stays 0 for a kind that carries none, such as IDLE; the block fields keep their
// defaults.
RelayRecord record(Kind kind, int number = 0) {
    RelayRecord r;
    r.kind = kind;
    r.number = number;
    return r;
}

RelayRecord block(ProgressPhase phase, int b, int blocks) {
    RelayRecord r;
    r.kind = Kind::BLOCK;
    r.phase = phase;
    r.block = b;
    r.blocks = blocks;
    return r;
}

// Records are compared by their text, so the check covers what is written for each kind and not
// fields that kind leaves out.
TEST(ProgressRelay, RecordsReadBackAsWritten) {
    const RelayRecord records[] = {
        record(Kind::IDLE),
        block(ProgressPhase::BACKING_UP, 1, 35),
        block(ProgressPhase::VERIFYING, 35, 35),
        record(Kind::WAITING, 3),
        record(Kind::TAKING_OFF, 12),
        record(Kind::RADIO_OVER, 6),
    };
    for (const RelayRecord& r : records) {
        std::string text = relay_record_text(r);
        ASSERT_EQ(text.back(), '\n');
        // The writer ends a record with a newline, while the parser wants the line without it.
        text.pop_back();
        RelayRecord back;
        ASSERT_TRUE(relay_record_parse(text, back)) << text;
        EXPECT_EQ(relay_record_text(back), relay_record_text(r));
    }
}

// The near misses mark the limits: blocks count from 1 and may not pass their total, so 0 and 36
// of 35 both fail. Exactly one blank separates the words, none may trail, and a number of seven
// digits is refused.
TEST(ProgressRelay, AnythingElseIsRefused) {
    for (const char* line :
         {"", "block", "block 1 0 35", "block 1 36 35", "block 4 1 35", "block -1 1 35",
          "block 1 1 35 9", "blockx 1 1 35", "wait", "wait -1", "wait 3 4", "wait 3 ", "wait  3",
          "wait 1234567", "idle x", "idle ", "over", "offx 2", "FLEET.CPD: x"}) {
        // The 99 is set beforehand so that a parser which stores anything before it has accepted
        // the whole line is caught.
        RelayRecord r = record(Kind::WAITING, 99);
        EXPECT_FALSE(relay_record_parse(line, r)) << line;
        EXPECT_EQ(r.number, 99) << line;  // left as it was
    }
}

// A device that is idle or whose radio is over has an empty field in both forms.
TEST(ProgressRelay, EachDeviceHasAShortField) {
    struct Case {
        RelayRecord last;
        const char* full;
        const char* brief;
    } cases[] = {
        {block(ProgressPhase::PROGRAMMING, 12, 35), "ttyUSB0 Programming 12/35",
         "ttyUSB0 Program 12/35"},
        {block(ProgressPhase::BACKING_UP, 1, 35), "ttyUSB0 Backing up 1/35",
         "ttyUSB0 Backup 1/35"},
        {block(ProgressPhase::VERIFYING, 3, 35), "ttyUSB0 Verifying 3/35", "ttyUSB0 Verify 3/35"},
        {record(Kind::WAITING, 3), "ttyUSB0 waiting for radio 3", "ttyUSB0 waiting 3"},
        {record(Kind::TAKING_OFF, 2), "ttyUSB0 take radio 2 off", "ttyUSB0 off 2"},
        {record(Kind::IDLE), "", ""},
        {record(Kind::RADIO_OVER, 0), "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relay_field("ttyUSB0", c.last, false), c.full);
        EXPECT_EQ(relay_field("ttyUSB0", c.last, true), c.brief);
    }
}

// The full fields take 25, 22 and 27 characters and two separators of 3, which makes 80 and fits
// in 81. At 70 the brief ones are used: 21, 19 and 17 with separators make 63. At 50 the third no
// longer fits, and the first two with " | ..." make 49. A field is dropped whole; only the closing
// " | ..." is itself cut, as at width 3.
TEST(ProgressRelay, TheLineFitsItsWidthWithWholeFields) {
    const std::vector<RelayField> fields = {
        {"ttyUSB0 Programming 12/35", "ttyUSB0 Program 12/35"},
        {"", ""},
        {"ttyUSB2 Verifying 3/35", "ttyUSB2 Verify 3/35"},
        {"ttyUSB3 waiting for radio 4", "ttyUSB3 waiting 4"},
    };
    struct Case {
        std::size_t width;
        const char* line;
    } cases[] = {
        {81, "ttyUSB0 Programming 12/35 | ttyUSB2 Verifying 3/35 | ttyUSB3 waiting for radio 4"},
        {70, "ttyUSB0 Program 12/35 | ttyUSB2 Verify 3/35 | ttyUSB3 waiting 4"},
        {50, "ttyUSB0 Program 12/35 | ttyUSB2 Verify 3/35 | ..."},
        {30, "ttyUSB0 Program 12/35 | ..."},
        {10, " | ..."},
        {3, " | "},
    };
    for (const Case& c : cases) {
        const std::string line = fleet_progress_text(fields, c.width);
        EXPECT_EQ(line, c.line) << c.width;
        EXPECT_LE(line.size(), c.width);
    }
    // With nothing to show there is no separator either.
    EXPECT_EQ(fleet_progress_text({{"", ""}, {"", ""}}, 79), "");
}

// What the relay wrote into the pipe, as lines.
std::vector<std::string> lines_of(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The loop ends at 0, when the write end is closed, or at -1, when a non-blocking pipe is
    // empty.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by a newline counts as a line; an unfinished tail is left out.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(ProgressRelay, APhaseIsToldByTheOrderOfTheBlocks) {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
    {
        // The inner scope ends the relay before the descriptor it writes to is closed.
        ProgressRelay relay(pipe_fds[1]);
        relay.waiting_for(1);
        relay.block_starts(TransferWay::READ, 1, 1);  // the pass byte: not shown
        // No write has been seen for this radio, so the read is a backup, phase 0. The write that
        // follows is phase 1, and the read after it is a verify, phase 2.
        relay.block_starts(TransferWay::READ, 1, 35);
        relay.block_starts(TransferWay::WRITE, 1, 35);
        relay.block_starts(TransferWay::READ, 2, 35);
        relay.transfers_over();
        relay.radio_over(0);
        relay.taking_off(1);
        relay.waiting_for(2);  // a new radio: its reads are a backup again
        relay.block_starts(TransferWay::READ, 1, 35);
    }
    ::close(pipe_fds[1]);
    // The first number of a block record is its phase. The read of a single block leaves no line
    // between "wait 1" and "block 0 1 35".
    const std::vector<std::string> expected = {"wait 1",       "block 0 1 35", "block 1 1 35",
                                               "block 2 2 35", "idle",         "over 0",
                                               "off 1",        "wait 2",       "block 0 1 35"};
    EXPECT_EQ(lines_of(pipe_fds[0]), expected);
    ::close(pipe_fds[0]);
}

// "over 0" counts as programmed and any other number as failed. Member 0 ends with 0, 6 and 0 and
// member 1 with 5, which gives 2 and 2; the garbage and the unknown member 7 change nothing.
TEST(ProgressRelay, TheFleetCountsEachRadiosEnd) {
    FleetProgressLine line({"a", "b"}, false, 79);
    for (const char* r : {"wait 1", "over 0", "over 6", "garbage", "over 0"}) line.take(0, r);
    line.take(1, "over 5");
    line.take(7, "over 0");  // no such member
    EXPECT_EQ(line.programmed(), 2);
    EXPECT_EQ(line.failed(), 2);
}

// Names grow from the end of the path only where they clash: "/x/a/link" and "/y/a/link" are still
// alike at "a/link" and need three parts, while ttyS0 beside them keeps one. A newline in a name
// is shown as a backslash and "n", so it cannot break the line.
TEST(FleetShortNames, TheFewestLastPartsThatTellTheDevicesApart) {
    struct Case {
        std::vector<std::string> devices;
        std::vector<std::string> names;
    } cases[] = {
        {{"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"ttyUSB0", "ttyUSB1"}},
        {{"a/radio-link", "b/radio-link"}, {"a/radio-link", "b/radio-link"}},
        {{"/x/a/link", "/y/a/link", "/dev/ttyS0"}, {"x/a/link", "y/a/link", "ttyS0"}},
        {{"link", "/tmp/link"}, {"link", "tmp/link"}},
        {{"/dev/odd\nname", "/dev/ttyS1"}, {"odd\\nname", "ttyS1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fleet_short_names(c.devices), c.names) << c.devices[0];
}

}  // namespace
}  // namespace hx
