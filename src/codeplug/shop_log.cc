#include "codeplug/shop_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/device_names.h"
#include "platform/hash.h"
#include "platform/raw_file.h"
#include "platform/shown_name.h"

namespace hx {

namespace {

constexpr const char* OPERATION_NAMES[] = {"program", "part-program", "read", "compare"};

// The well-formed UTF-8 sequences by their first byte: the range of that
// byte, the range its second byte must be in (the later ones are all 80-BF),
// and the sequence's length. Anything else (overlong forms, surrogates, code
// points above 10FFFF, bytes cut off) is not UTF-8.
struct Utf8Lead {
    uint8_t first_low, first_high, second_low, second_high;
    std::size_t length;
};
constexpr Utf8Lead UTF8_LEADS[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// The length of the UTF-8 sequence at text[at], 0 when none begins there.
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    for (const Utf8Lead& lead : UTF8_LEADS) {
        if (byte(at) < lead.first_low || byte(at) > lead.first_high) continue;
        if (at + lead.length > text.size()) return 0;
        if (byte(at + 1) < lead.second_low || byte(at + 1) > lead.second_high) return 0;
        for (std::size_t i = 2; i < lead.length; ++i) {
            if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
        }
        return lead.length;
    }
    return 0;
}

void escaped_byte(std::string& out, uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", byte);
    out += text;
}

// A JSON string of bytes from outside: UTF-8 passes as it is, control
// characters and every byte that is not part of UTF-8 are escaped (the
// latter read as Latin-1), so the line is always valid JSON.
void json_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8_length(text, i);
            if (n > 0) {
                out.append(text, i, n);
                i += n;
                continue;
            }
            escaped_byte(out, c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escaped_byte(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

void json_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        json_string(out, *text);
    } else {
        out += "null";
    }
}

// Days since 1970-01-01 as a civil date in the proleptic Gregorian calendar,
// by arithmetic alone, so that a signal's handler may use it too.
void civil_from_days(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;  // from 0000-03-01
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
    day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

void digits_put(char* out, int64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// ISO 8601 in UTC with milliseconds, ISO_TIME_CHARS characters:
// 2026-12-26T14:03:07.123Z. Async-signal-safe.
constexpr std::size_t ISO_TIME_CHARS = 24;
void iso_time_put(int64_t time_ms, char* out) {
    int64_t seconds = time_ms / 1000;
    int64_t millis = time_ms % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    int64_t days = seconds / 86400;
    int64_t of_day = seconds % 86400;
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    civil_from_days(days, year, month, day);
    if (year < 0 || year > 9999) year = 0;  // never outside four digits
    std::memcpy(out, "0000-00-00T00:00:00.000Z", ISO_TIME_CHARS);
    digits_put(out, year, 4);
    digits_put(out + 5, month, 2);
    digits_put(out + 8, day, 2);
    digits_put(out + 11, of_day / 3600, 2);
    digits_put(out + 14, of_day / 60 % 60, 2);
    digits_put(out + 17, of_day % 60, 2);
    digits_put(out + 20, millis, 3);
}

std::string iso_time(int64_t time_ms) {
    char text[ISO_TIME_CHARS];
    iso_time_put(time_ms, text);
    return std::string(text, ISO_TIME_CHARS);
}

int64_t utc_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The line from its start to the status's value, which follows.
std::string line_until_status(const ShopLogRecord& record) {
    std::string out = "{\"time\":\"" + iso_time(record.time_ms) + "\",\"device\":";
    json_string(out, record.device);
    out += ",\"device_id\":";
    json_optional(out, record.device_id);
    out += ",\"operation\":\"";
    out += OPERATION_NAMES[static_cast<int>(record.operation)];
    out += "\",\"file\":";
    json_optional(out, record.file);
    out += ",\"sha256\":";
    json_optional(out, record.sha256);
    out += ",\"backup\":";
    json_optional(out, record.backup);
    out += ",\"verified\":";
    out += !record.verified ? "null" : *record.verified ? "true" : "false";
    return out + ",\"status\":";
}

// The line after the status's value to the seconds' value, which follows.
std::string line_after_status(const ShopLogRecord& record) {
    std::string out = ",\"outcome\":";
    json_string(out, record.outcome);
    return out + ",\"seconds\":";
}

// The line after the seconds' value to its end: what the run learnt of the
// radio itself.
std::string line_after_seconds(const ShopLogRecord& record) {
    std::string out = ",\"pass\":";
    if (record.pass) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\"%02x\"", static_cast<unsigned>(*record.pass));
        out += hex;
    } else {
        out += "null";
    }
    out += ",\"before_sha256\":";
    json_optional(out, record.before_sha256);
    return out + "}\n";
}

// Room for the seconds as the signal's handler writes them: the whole
// seconds of a 64-bit count of ms (16 digits at most), the point and three
// more.
constexpr std::size_t SECONDS_ROOM = 24;

// Where the time's characters begin in a line.
constexpr std::size_t TIME_AT = 9;  // after {"time":"

// The log at `path` opened for appending, made when missing: the descriptor,
// or -1 with errno set. Opened without waiting, so that a FIFO nobody reads
// fails at once instead of holding the run; writes then wait as usual.
int log_open(const std::string& path) {
    return raw_append_open(path, 0666, true);
}

// The device and its by-id name, as the log names them.
void device_stamp(ShopLogRecord& record, const std::string& device) {
    record.device = device;
    const std::string by_id = device_by_id(record.device);
    record.device_id = by_id.empty() ? std::nullopt : std::optional<std::string>(by_id);
}

}  // namespace

ShopLogRecord shop_log_begin(ShopOperation operation) {
    ShopLogRecord record;
    record.operation = operation;
    record.started_us = platform_clock().now_us();
    return record;
}

std::string shop_log_image_sha256(const CodeplugImage& image) {
    uint8_t bytes[CODEPLUG_SIZE];
    for (int i = 0; i < CODEPLUG_SIZE; ++i) bytes[i] = static_cast<uint8_t>(image[i] & 0xFF);
    return sha256_hex(bytes, sizeof bytes);
}

std::string shop_log_line(const ShopLogRecord& record) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
    return line_until_status(record) + std::to_string(record.status) + line_after_status(record) +
           seconds + line_after_seconds(record);
}

std::string shop_log_append(const std::string& path, const ShopLogRecord& record) {
    const std::string line = shop_log_line(record);
    const int fd = log_open(path);
    if (fd < 0) return std::strerror(errno);

    // One write of the whole line: appends to a file from several processes
    // stay whole lines only so.
    const long written = raw_write(fd, line.data(), line.size());
    std::string error;
    if (written < 0) {
        error = std::strerror(errno);
    } else if (static_cast<std::size_t>(written) != line.size()) {
        error = "short write, " + std::to_string(written) + " of " + std::to_string(line.size()) +
                " bytes";
    } else if (const int sync_error = raw_sync(fd)) {  // a terminal or a pipe has nothing to sync
        error = std::strerror(sync_error);
    }
    if (raw_close(fd) != 0 && error.empty()) error = std::strerror(errno);
    return error;
}

std::string shop_log_outcome(const std::string& log_file, ShopLogRecord& record,
                             const std::string& device) {
    if (log_file.empty()) return {};
    record.time_ms = utc_now_ms();
    record.seconds = static_cast<double>(platform_clock().now_us() - record.started_us) / 1e6;
    device_stamp(record, device);
    const std::string why = shop_log_append(log_file, record);
    if (why.empty()) return {};
    return "log file " + shown_name(log_file) + " not written: " + why;
}

int shop_log_open(const std::string& log_file) {
    if (log_file.empty()) {
        errno = 0;
        return -1;
    }
    return log_open(log_file);
}

void shop_log_ending_prepare(ShopLogEnding& ending, const ShopLogRecord& record,
                             const std::string& device, const std::string& outcome) {
    ShopLogRecord stamped = record;
    device_stamp(stamped, device);
    stamped.outcome = outcome;
    ending.line = line_until_status(stamped);
    ending.status_at = ending.line.size();
    ending.line += "000" + line_after_status(stamped);
    ending.tail = line_after_seconds(stamped);
    ending.scratch.assign(ending.line.size() + SECONDS_ROOM + ending.tail.size(), '\0');
    ending.started_us = record.started_us;
}

void shop_log_ending_write(int fd, const ShopLogEnding& ending, int status) {
    if (fd < 0 || ending.line.empty() ||
        ending.scratch.size() < ending.line.size() + SECONDS_ROOM + ending.tail.size())
        return;
    char* out = ending.scratch.data();
    std::memcpy(out, ending.line.data(), ending.line.size());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    iso_time_put(static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000, out + TIME_AT);
    digits_put(out + ending.status_at, status < 100 || status > 999 ? 999 : status, 3);

    // The seconds as "%.3f" would write them, from the program's clock.
    int64_t ms = (platform_clock().now_us() - ending.started_us) / 1000;
    if (ms < 0) ms = 0;
    char number[24];
    int length = 0;
    for (int64_t whole = ms / 1000; length == 0 || whole > 0; whole /= 10) {
        number[length++] = static_cast<char>('0' + whole % 10);
    }
    std::size_t at = ending.line.size();
    while (length > 0) out[at++] = number[--length];
    out[at++] = '.';
    digits_put(out + at, ms % 1000, 3);
    at += 3;
    std::memcpy(out + at, ending.tail.data(), ending.tail.size());
    at += ending.tail.size();

    const int saved = errno;
    if (raw_write(fd, out, at) > 0) raw_sync(fd);
    errno = saved;
}

}  // namespace hx
