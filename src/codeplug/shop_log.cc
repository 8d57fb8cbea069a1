#include "codeplug/shop_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codeplug/codeplug_backup.h"
#include "config/settings.h"
#include "platform/clock.h"
#include "platform/device_names.h"
#include "platform/sha256.h"
#include "serial/serial.h"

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

// ISO 8601 in UTC with milliseconds: 2026-12-26T14:03:07.123Z.
std::string iso_time(int64_t time_ms) {
    int64_t seconds = time_ms / 1000;
    int64_t millis = time_ms % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

int64_t utc_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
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
    out += ",\"status\":" + std::to_string(record.status) + ",\"outcome\":";
    json_string(out, record.outcome);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
    out += std::string(",\"seconds\":") + seconds + "}\n";
    return out;
}

std::string shop_log_append(const std::string& path, const ShopLogRecord& record) {
    const std::string line = shop_log_line(record);
    // Opened without waiting, so that a FIFO nobody reads fails at once
    // instead of holding the run; the write itself then waits as usual.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return std::strerror(errno);
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);

    // One write of the whole line: appends to a file from several processes
    // stay whole lines only so.
    ssize_t written;
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    std::string error;
    if (written < 0) {
        error = std::strerror(errno);
    } else if (static_cast<std::size_t>(written) != line.size()) {
        error = "short write, " + std::to_string(written) + " of " + std::to_string(line.size()) +
                " bytes";
    } else if (regular && fsync(fd) != 0) {  // a terminal or a pipe has nothing to sync
        error = std::strerror(errno);
    }
    if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
    return error;
}

std::string shop_log_outcome(ShopLogRecord& record) {
    if (settings.log_file.empty()) return {};
    record.time_ms = utc_now_ms();
    record.seconds = static_cast<double>(platform_clock().now_us() - record.started_us) / 1e6;
    record.device = serial_port_record().device;
    const std::string by_id = device_by_id(record.device);
    record.device_id = by_id.empty() ? std::nullopt : std::optional<std::string>(by_id);
    const std::string why = shop_log_append(settings.log_file, record);
    if (why.empty()) return {};
    return "log file " + settings.log_file + " not written: " + why;
}

std::string backup_file_path(const std::string& dir, const std::string& name) {
    const char separator = is_dos_path(dir) ? '\\' : '/';
    if (dir.empty() || dir.back() == separator) return dir + name;
    return dir + separator + name;
}

}  // namespace hx
