// The shop log: one line of JSON for every outcome of a radio read or
// programming, whether unattended or from the codeplug menu, appended to the
// configured file with one write(2) on a file opened for appending, so that
// programs working on several radios at once never interleave their lines.
// Writing the log never changes an outcome: a failure comes back as text for
// the caller to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codeplug/codeplug_image.h"

namespace hx {

enum class ShopOperation { PROGRAM, PART_PROGRAM, READ, COMPARE };

// What an outcome came to, as far as an unattended run's exit status tells
// it. The codeplug menu logs its outcomes with the statuses the same outcome
// has there; the program's exit status table holds the same numbers (the
// program checks them against it when it is compiled).
enum class ShopResult {
    DONE,
    NO_CODEPLUG_DATA,
    PROGRAMMING_FAILED,
    VERIFY_FAILED,
    READ_FAILED,
    SAVE_FAILED,
};

struct ShopResultStatus {
    ShopResult result;
    int status;
};

constexpr ShopResultStatus SHOP_RESULT_STATUSES[] = {
    {ShopResult::DONE, 0},
    {ShopResult::NO_CODEPLUG_DATA, 3},
    {ShopResult::PROGRAMMING_FAILED, 5},
    {ShopResult::VERIFY_FAILED, 6},
    {ShopResult::READ_FAILED, 7},
    {ShopResult::SAVE_FAILED, 9},
};

constexpr int shop_result_status(ShopResult result) {
    for (const ShopResultStatus& row : SHOP_RESULT_STATUSES) {
        if (row.result == result) return row.status;
    }
    return -1;
}

// One outcome as the log records it; an empty optional is written as null.
struct ShopLogRecord {
    int64_t time_ms = 0;                   // when the outcome was reached: UTC, ms since 1970
    std::string device;                    // the serial device as it was opened
    std::optional<std::string> device_id;  // its name under /dev/serial/by-id
    ShopOperation operation = ShopOperation::PROGRAM;
    std::optional<std::string> file;    // the codeplug file the outcome concerns
    std::optional<std::string> sha256;  // of the 512 bytes programmed or read
    std::optional<std::string> backup;  // the backup written before programming
    std::optional<bool> verified;       // null: no verify asked, or not reached
    int status = 0;                     // the exit status of the outcome
    std::string outcome;                // the outcome's text
    double seconds = 0;                 // how long the operation took
    std::optional<uint8_t> pass;        // the radio's pass byte, when the run read it
    std::optional<std::string> before_sha256;  // of the 512 bytes a backup read from the radio
    int64_t started_us = 0;             // on the program's clock; not logged
};

// A record of an operation that begins now.
ShopLogRecord shop_log_begin(ShopOperation operation);

// The SHA-256 of an image's 512 bytes, each cell's low byte, as the log
// writes it.
std::string shop_log_image_sha256(const CodeplugImage& image);

// The record as one line of JSON ending in "\n": its keys always in the same
// order, every string escaped (bytes that are not UTF-8 as \u00XX), the pass
// as two lower-case hexadecimal digits ("2a").
std::string shop_log_line(const ShopLogRecord& record);

// Appends the record's line to the file at `path` (made when missing) with a
// single write, then syncs it: "" when that worked, else why not.
std::string shop_log_append(const std::string& path, const ShopLogRecord& record);

// A run's line made ready before its work goes on, for when a signal ends
// the run before its outcome: the line whole but for its time, status and
// seconds, which shop_log_ending_write fills in from the signal's handler and
// appends with one write to the log the run opened when it began.
struct ShopLogEnding {
    std::string line;           // the line up to the seconds' value
    std::string tail;           // the line after the seconds' value, to its "}\n"
    std::size_t status_at = 0;  // where the three digits of the status go
    mutable std::vector<char> scratch;  // room for the line as written, made beforehand
    int64_t started_us = 0;
};

// The configured log (the log_file setting) opened for appending as every
// line opens it (without waiting, so a FIFO nobody reads fails at once): -1,
// errno set, when none is configured (errno 0) or it did not open.
int shop_log_open(const std::string& log_file);
// Makes the line of `record` as it stands, stamped with the device its port
// opened, with `outcome` as its outcome.
void shop_log_ending_prepare(ShopLogEnding& ending, const ShopLogRecord& record,
                             const std::string& device, const std::string& outcome);
// Writes the prepared line to `fd` with the time now, `status` (100 to 999)
// and the seconds since the record began, then syncs it. Async-signal-safe;
// nothing when fd is -1.
void shop_log_ending_write(int fd, const ShopLogEnding& ending, int status);

// The one call after an outcome: when a log file is configured (log_file,
// the setting), stamps the record (the time, the device its port opened and
// its by-id name, the seconds since it began) and appends it there. "" or the warning, such as
// "log file /srv/shop.log not written: Permission denied".
std::string shop_log_outcome(const std::string& log_file, ShopLogRecord& record,
                             const std::string& device);

}  // namespace hx
