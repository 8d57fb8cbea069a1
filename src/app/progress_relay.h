// The progress of a fleet's members on the fleet's one line. A member cannot
// draw on the terminal itself (its standard error is a pipe to the parent,
// and several members would overwrite each other), so it reports what it
// does over a pipe of its own, one short record a line; the parent keeps the
// last record of each member and draws one line on its standard error when
// that is a terminal, a short field per device ("ttyUSB0 Programming 12/35
// | ttyUSB1 Verifying 3/35"), cleared before any line it writes. The records
// also carry each radio's end, for the parent's bells and counts. Encoding,
// parsing and the line's text are pure functions, tested alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/progress_line.h"
#include "app/repeat.h"
#include "link/bus_session.h"

namespace hx {

// One record of a member.
struct RelayRecord {
    enum class Kind { IDLE, BLOCK, WAITING, TAKING_OFF, RADIO_OVER };
    Kind kind = Kind::IDLE;
    ProgressPhase phase = ProgressPhase::PROGRAMMING;  // BLOCK
    int block = 0;                                     // BLOCK: block of blocks
    int blocks = 0;
    int number = 0;  // WAITING, TAKING_OFF: the radio; RADIO_OVER: its status
};

// The record as one line, '\n' at its end.
std::string relay_record_text(const RelayRecord& record);
// A line (without its '\n') back as a record; false for anything else.
bool relay_record_parse(const std::string& line, RelayRecord& record);

// A member's field of the line: its label and what its last record says
// ("ttyUSB0 Programming 12/35", "ttyUSB0 waiting for radio 3"), or in brief
// ("ttyUSB0 Program 12/35", "ttyUSB0 waiting 3"); "" when it has nothing
// under way.
std::string relay_field(const std::string& label, const RelayRecord& last, bool brief);

// A field both ways.
struct RelayField {
    std::string full;
    std::string brief;
};
// The fields that say something, joined by " | ", in `width` characters at
// most: whole, else in brief, else as many brief ones as fit and " | ...".
std::string fleet_progress_text(const std::vector<RelayField>& fields, std::size_t width);

// The member's side: installed in its bus session for the whole run and
// handed to its production line as the watch. The blocks' phase comes from
// their order, as a programming has them: reads before the first write are
// the backup, writes the programming, reads after them the verify; a
// transfer of one block (the pass byte) is not shown.
class ProgressRelay final : public TransferProgress, public RepeatWatch {
  public:
    explicit ProgressRelay(int fd) : fd_(fd) {}

    void block_starts(TransferWay way, int block, int blocks) override;
    void transfers_over() override;
    void waiting_for(int radio) override;
    void taking_off(int radio) override;
    void radio_over(int status) override;
    void idle() override;

  private:
    void send(const RelayRecord& record);
    int fd_;
    bool written_ = false;
};

// The parent's side: each member's last record, the radios' ends counted,
// the line drawn when it is wanted.
class FleetProgressLine {
  public:
    FleetProgressLine(std::vector<std::string> labels, bool drawn, std::size_t width)
        : labels_(std::move(labels)), last_(labels_.size()), drawn_(drawn), width_(width) {}
    ~FleetProgressLine() { clear(); }
    FleetProgressLine(const FleetProgressLine&) = delete;
    FleetProgressLine& operator=(const FleetProgressLine&) = delete;

    // A line from member `member`'s pipe; a radio's end rings the bell.
    void take(std::size_t member, const std::string& line);
    // The member has ended: its field goes.
    void member_over(std::size_t member);
    // Before a line is written under it: the line cleared.
    void clear();
    // After: the line drawn again as the records say.
    void redraw();
    // In a process forked from the parent (a member, or one that tidies up
    // after a member): the line is the parent's, never drawn or cleared here.
    void forsake() { drawn_ = false; }

    int programmed() const { return programmed_; }
    int failed() const { return failed_; }

  private:
    std::vector<std::string> labels_;
    std::vector<RelayRecord> last_;
    bool drawn_;
    std::size_t width_;
    std::size_t shown_ = 0;
    int programmed_ = 0;
    int failed_ = 0;
};

}  // namespace hx
