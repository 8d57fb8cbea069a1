/*
 * Carries progress from a fleet member to its parent as lines of text and folds the members'
 * states into one terminal line. In the member, ProgressRelay turns each event into a RelayRecord
 * and writes it to the pipe. In the parent, FleetProgressLine::take parses the line and replaces
 * that member's last record, but draws nothing; redraw() builds the text from the records of all
 * members. The caller therefore calls clear() before writing other output and redraw() after it.
 */
#include "app/progress_relay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/exit_status.h"
#include "platform/raw_file.h"

namespace hx {

namespace {

// The records' words, by RelayRecord::Kind.
constexpr const char* KIND_WORDS[] = {"idle", "block", "wait", "off", "over"};
// Writing indexes this table by kind and parsing turns the index back into a kind, so the words
// must keep the enum's order; the assertion checks only their number.
static_assert(std::size(KIND_WORDS) == static_cast<std::size_t>(RelayRecord::Kind::RADIO_OVER) + 1);

constexpr int PHASE_COUNT = static_cast<int>(ProgressPhase::READING) + 1;
constexpr const char* FIELD_SEPARATOR = " | ";
// After the fields that fit, when not all do.
constexpr const char* MORE_FIELDS = " | ...";
// By ProgressPhase: the phases' names where the whole names do not fit.
constexpr const char* BRIEF_PHASE_NAMES[] = {"Backup", "Program", "Verify", "Read"};
static_assert(std::size(BRIEF_PHASE_NAMES) == PHASE_COUNT);

// A write that fails means the parent has gone: nobody to show it to.
void write_all(int fd, const std::string& text) {
    raw_write_all(fd, text.data(), text.size());
}

void to_terminal(const std::string& text) {
    if (text.empty()) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string relay_record_text(const RelayRecord& r) {
    const std::string word = KIND_WORDS[static_cast<std::size_t>(r.kind)];
    switch (r.kind) {
        case RelayRecord::Kind::IDLE:
            return word + "\n";
        case RelayRecord::Kind::BLOCK:
            // The phase travels as its enum value: programming block 12 of 35 becomes "block 1 12
            // 35".
            return word + " " + std::to_string(static_cast<int>(r.phase)) + " " +
                   std::to_string(r.block) + " " + std::to_string(r.blocks) + "\n";
        case RelayRecord::Kind::WAITING:
        case RelayRecord::Kind::TAKING_OFF:
        case RelayRecord::Kind::RADIO_OVER:
            return word + " " + std::to_string(r.number) + "\n";
    }
    return word + "\n";
}

bool relay_record_parse(const std::string& line, RelayRecord& record) {
    // The words, one blank between them; every word after the first a
    // whole number.
    std::vector<std::string> words(1);
    // Two blanks in a row, or one at the end, leave an empty word, which the check below refuses.
    // An empty line still yields words[0], which matches no kind.
    for (const char c : line) {
        if (c == ' ') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    std::vector<int> numbers;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Six digits at most keep std::stoi within an int, so it cannot throw. Only numbers from 0
        // to 999999 survive the trip; a sign is refused.
        if (word.empty() || word.size() > 6 ||
            word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        numbers.push_back(std::stoi(word));
    }
    std::size_t kind = 0;
    while (kind < std::size(KIND_WORDS) && words[0] != KIND_WORDS[kind]) ++kind;
    if (kind == std::size(KIND_WORDS)) return false;
    RelayRecord r;
    r.kind = static_cast<RelayRecord::Kind>(kind);
    switch (r.kind) {
        case RelayRecord::Kind::IDLE:
            if (!numbers.empty()) return false;
            break;
        case RelayRecord::Kind::BLOCK:
            // The phase is checked before the cast because it later indexes the tables of phase
            // names; the block must lie between 1 and the number of blocks.
            if (numbers.size() != 3 || numbers[0] >= PHASE_COUNT || numbers[1] < 1 ||
                numbers[2] < numbers[1])
                return false;
            r.phase = static_cast<ProgressPhase>(numbers[0]);
            r.block = numbers[1];
            r.blocks = numbers[2];
            break;
        case RelayRecord::Kind::WAITING:
        case RelayRecord::Kind::TAKING_OFF:
        case RelayRecord::Kind::RADIO_OVER:
            if (numbers.size() != 1) return false;
            r.number = numbers[0];
            break;
    }
    // Assigned only once everything has passed, so a refused line leaves the caller's record as it
    // was.
    record = r;
    return true;
}

std::string relay_field(const std::string& label, const RelayRecord& last, bool brief) {
    switch (last.kind) {
        case RelayRecord::Kind::IDLE:
        case RelayRecord::Kind::RADIO_OVER:
            return "";
        case RelayRecord::Kind::BLOCK:
            return label + " " +
                   (brief ? BRIEF_PHASE_NAMES[static_cast<std::size_t>(last.phase)]
                          : progress_phase_name(last.phase)) +
                   " " + std::to_string(last.block) + "/" + std::to_string(last.blocks);
        case RelayRecord::Kind::WAITING:
            return label + (brief ? " waiting " : " waiting for radio ") +
                   std::to_string(last.number);
        case RelayRecord::Kind::TAKING_OFF:
            return label + (brief ? " off " : " take radio ") + std::to_string(last.number) +
                   (brief ? "" : " off");
    }
    return "";
}

namespace {

// The fields that say something, joined; with `room`, as many whole ones as
// leave room for the mark that more follow.
std::string joined(const std::vector<std::string>& fields, std::size_t room = std::string::npos) {
    std::string text;
    for (const std::string& field : fields) {
        if (field.empty()) continue;
        const std::size_t longer = (text.empty() ? 0 : std::strlen(FIELD_SEPARATOR)) + field.size();
        // The separator counts towards the room too. Without a given room there is no limit, and
        // the mark is never added.
        if (room != std::string::npos && text.size() + longer > room) {
            text += MORE_FIELDS;
            break;
        }
        if (!text.empty()) text += FIELD_SEPARATOR;
        text += field;
    }
    return text;
}

}  // namespace

std::string fleet_progress_text(const std::vector<RelayField>& fields, std::size_t width) {
    std::vector<std::string> full, brief;
    for (const RelayField& f : fields) {
        full.push_back(f.full);
        brief.push_back(f.brief);
    }
    std::string text = joined(full);
    if (text.size() <= width) return text;
    text = joined(brief);
    if (text.size() <= width) return text;
    const std::size_t mark = std::strlen(MORE_FIELDS);
    // Room for the mark is set aside first. At width 40, brief fields of 21 and 19 characters join
    // to 43, too long; with room 34 only the first fits, giving 27 characters with the mark.
    text = joined(brief, width > mark ? width - mark : 0);
    // Matters only below six columns, where the mark alone is already too long.
    if (text.size() > width) text.resize(width);
    return text;
}

void ProgressRelay::send(const RelayRecord& record) {
    if (fd_ >= 0) write_all(fd_, relay_record_text(record));
}

void ProgressRelay::block_starts(TransferWay way, int block, int blocks) {
    // Returns before written_ is touched, so a one-block write does not turn the reads after it
    // into a verify.
    if (blocks <= 1) return;
    RelayRecord r;
    r.kind = RelayRecord::Kind::BLOCK;
    if (way == TransferWay::WRITE) written_ = true;
    r.phase = way == TransferWay::WRITE ? ProgressPhase::PROGRAMMING
              : written_                ? ProgressPhase::VERIFYING
                                        : ProgressPhase::BACKING_UP;
    r.block = block;
    r.blocks = blocks;
    send(r);
}

void ProgressRelay::transfers_over() {
    // Empties the member's field but keeps written_, so reads that follow a programming still
    // count as its verify.
    idle();
}

void ProgressRelay::waiting_for(int radio) {
    // A new radio begins here: without the reset, its backup would be reported as a verify.
    written_ = false;
    RelayRecord r;
    r.kind = RelayRecord::Kind::WAITING;
    r.number = radio;
    send(r);
}

void ProgressRelay::taking_off(int radio) {
    RelayRecord r;
    r.kind = RelayRecord::Kind::TAKING_OFF;
    r.number = radio;
    send(r);
}

void ProgressRelay::radio_over(int status) {
    RelayRecord r;
    r.kind = RelayRecord::Kind::RADIO_OVER;
    r.number = status;
    send(r);
}

void ProgressRelay::idle() {
    send(RelayRecord{});
}

void FleetProgressLine::take(std::size_t member, const std::string& line) {
    RelayRecord r;
    // A line that does not parse is dropped and the member's previous record stands.
    if (member >= last_.size() || !relay_record_parse(line, r)) return;
    last_[member] = r;
    if (r.kind != RelayRecord::Kind::RADIO_OVER) return;
    if (r.number == EXIT_NORMAL) {
        ++programmed_;
    } else {
        ++failed_;
    }
    // The counts above are kept even when no line is drawn; the bell rings only when one is. The
    // line stays cleared until the next redraw().
    if (drawn_) {
        clear();
        repeat_bell(r.number);
    }
}

void FleetProgressLine::member_over(std::size_t member) {
    if (member < last_.size()) last_[member] = RelayRecord{};
}

void FleetProgressLine::clear() {
    // After forsake() this also keeps the destructor silent, so a forked process does not blank
    // the parent's line.
    if (!drawn_) return;
    to_terminal(progress_clear(shown_));
    shown_ = 0;
}

void FleetProgressLine::redraw() {
    if (!drawn_) return;
    std::vector<RelayField> fields;
    for (std::size_t i = 0; i < labels_.size(); ++i)
        fields.push_back({relay_field(labels_[i], last_[i], false),
                          relay_field(labels_[i], last_[i], true)});
    const std::string text = fleet_progress_text(fields, width_);
    // With nothing under way the old line is cleared instead of redrawn empty, which would leave
    // the cursor after the blanks.
    if (text.empty()) {
        clear();
        return;
    }
    const ProgressDraw draw = progress_redraw(text, shown_);
    shown_ = draw.shown;
    to_terminal(draw.text);
}

}  // namespace hx
