#include "codeplug/srec.h"

#include <cstdio>
#include <cstring>


namespace hx {

namespace {

constexpr uint8_t DATA_RECORD_COUNT = 3 + SREC_DATA_CELLS;  // address, data, checksum
constexpr int RECORD_PREFIX_CHARS = 4;                      // "S", the type and the byte count
constexpr uint32_t CODEPLUG_LAST = CODEPLUG_BASE + CODEPLUG_SIZE - 1;

// The data records: the type character after the "S", and how many bytes
// of the record its address takes.
struct DataRecordType {
    char type;
    int address_bytes;
};
constexpr DataRecordType DATA_RECORD_TYPES[] = {{'1', 2}, {'2', 3}, {'3', 4}};

// One hexadecimal digit of either case; -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pair k of the line: characters 2k and 2k + 1; -1 when either is no digit.
int pair_value(const char* line, int k) {
    int high = hex_digit(line[2 * k]);
    int low = hex_digit(line[2 * k + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The bytes of the address of a data record of the type; 0 for a type that
// is no data record.
int type_address_bytes(char type) {
    for (const DataRecordType& t : DATA_RECORD_TYPES) {
        if (type == t.type) return t.address_bytes;
    }
    return 0;
}

// The bytes of the address of the data record the line begins with; 0 when
// it begins with no data record.
int data_address_bytes(const char* line) {
    return line[0] == 'S' ? type_address_bytes(line[1]) : 0;
}

// The line's length without its line end and trailing blanks.
int record_length(const char* line) {
    int length = static_cast<int>(std::strlen(line));
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n' ||
                          line[length - 1] == ' ' || line[length - 1] == '\t')) {
        --length;
    }
    return length;
}

// A pair that is not two digits, as the refusal names it.
SrecFault not_hex(SrecRefusal& refusal, const char* line, int k) {
    refusal.column = static_cast<int16_t>(2 * k + 1);
    refusal.pair[0] = line[2 * k];
    refusal.pair[1] = line[2 * k + 1];
    return SrecFault::NOT_HEX;
}

// A data record is taken only whole: every pair a pair of digits, the byte
// count within the line and large enough for the address and the checksum,
// and the checksum the ones' complement of the sum of count, address and data.
// What is wrong, with the values that say so in the refusal; NONE for a
// record that is whole.
SrecFault data_record_fault(const char* line, int length, int address_bytes, SrecRefusal& refusal) {
    refusal.type = line[1];
    if (length < RECORD_PREFIX_CHARS) return SrecFault::NO_BYTE_COUNT;
    const int count = pair_value(line, 1);
    if (count < 0) return not_hex(refusal, line, 1);
    refusal.count = static_cast<uint8_t>(count);
    if (count < address_bytes + 1) return SrecFault::COUNT_TOO_SMALL;
    if (RECORD_PREFIX_CHARS + 2 * count > length) {
        refusal.held = static_cast<int16_t>((length - RECORD_PREFIX_CHARS) / 2);
        return SrecFault::COUNT_PAST_LINE;
    }
    unsigned sum = 0;
    for (int k = 1; k <= count; ++k) {
        const int value = pair_value(line, k);
        if (value < 0) return not_hex(refusal, line, k);
        sum += static_cast<unsigned>(value);
    }
    const int checksum = pair_value(line, count + 1);
    if (checksum < 0) return not_hex(refusal, line, count + 1);
    refusal.carried = static_cast<uint8_t>(checksum);
    refusal.wanted = static_cast<uint8_t>(~sum & 0xFFu);
    return refusal.carried == refusal.wanted ? SrecFault::NONE : SrecFault::CHECKSUM;
}

// A record that gave a byte outside the codeplug: the first is kept, the
// others counted.
void outside_note(SrecOutside& outside, int64_t line, uint64_t address) {
    if (outside.records++ > 0) return;
    outside.line = line;
    outside.address = address;
}

// Pairs 2 on hold the address, most significant byte first, then the data.
// The address is held wide enough that a record running past the top of its
// address space never wraps round into the codeplug.
void data_record_take(SrecState& file, const char* line, int address_bytes) {
    int count = pair_value(line, 1);
    uint64_t address = 0;
    for (int k = 2; k < 2 + address_bytes; ++k) {
        address = address * 256 + static_cast<uint64_t>(pair_value(line, k));
    }
    bool outside = false;
    for (int k = 2 + address_bytes; k <= count; ++k, ++address) {
        if (address >= CODEPLUG_BASE && address <= CODEPLUG_LAST) {
            const auto cell = static_cast<std::size_t>(address - CODEPLUG_BASE);
            file.file_image[cell] = static_cast<uint16_t>(pair_value(line, k));
            file.file_filled.set(cell);
            file.srec_data_seen = true;
        } else if (!outside) {
            outside = true;
            outside_note(file.srec_outside, file.srec_line, address);
        }
    }
}

int16_t srec_end_of_file(SrecState& file) {
    if (!file.srec_data_seen) {
        file.srec_outcome = SrecOutcome::NO_DATA;
        file.load_ok = false;
        return 1;
    }
    file.load_ok = true;
    file.srec_outcome = SrecOutcome::LOADED;
    if (file.checksums) {
        file.srec_verify = codeplug_verify(file.file_image);
        if (file.srec_verify != LINK_OK) {
            file.srec_outcome = SrecOutcome::CHECKSUMS_WRONG;
            file.load_ok = false;
        }
    }
    return 1;
}

void hex_put(char*& out, unsigned value, int digits) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    for (int d = digits - 1; d >= 0; --d) *out++ = DIGITS[(value >> (4 * d)) & 0xF];
}

// One data record of SREC_DATA_CELLS cells from srec_offset on.
void data_record_format(const SrecState& file, char* out) {
    unsigned address = CODEPLUG_BASE + static_cast<unsigned>(file.srec_offset);
    unsigned sum = DATA_RECORD_COUNT + (address >> 8) + (address & 0xFF);
    *out++ = 'S';
    *out++ = '1';
    hex_put(out, DATA_RECORD_COUNT, 2);
    hex_put(out, address, 4);
    for (int i = 0; i < SREC_DATA_CELLS; ++i) {
        unsigned value = file.file_image[file.srec_offset + i] & 0xFFu;
        sum += value;
        hex_put(out, value, 2);
    }
    hex_put(out, ~sum & 0xFFu, 2);
    *out = '\0';
}

// A character of a refused pair as a line of text can show it: itself when
// it is printable, a tab as "\t", anything else by its code, "\x0C".
std::string shown_char(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F) return std::string(1, c);
    if (c == '\t') return "\\t";
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(code));
    return text;
}

// What is wrong with the refused record, without its line number.
std::string refusal_reason(const SrecRefusal& refusal) {
    const unsigned count = refusal.count;
    char text[128] = "";
    switch (refusal.fault) {
        case SrecFault::NONE:
            return "";
        case SrecFault::NO_BYTE_COUNT:
            std::snprintf(text, sizeof text, "the S%c record ends before its byte count",
                          refusal.type);
            break;
        case SrecFault::NOT_HEX: {
            const std::string pair = shown_char(refusal.pair[0]) + shown_char(refusal.pair[1]);
            std::snprintf(text, sizeof text, "\"%s\" at column %d is not a hexadecimal digit pair",
                          pair.c_str(), refusal.column);
            break;
        }
        case SrecFault::COUNT_TOO_SMALL:
            std::snprintf(text, sizeof text,
                          "byte count %02X is too small: an S%c record needs at least %02X for its "
                          "address and checksum",
                          count, refusal.type,
                          static_cast<unsigned>(type_address_bytes(refusal.type) + 1));
            break;
        case SrecFault::COUNT_PAST_LINE:
            std::snprintf(
                text, sizeof text,
                "byte count %02X runs past the end of the line: it counts %u bytes, the line "
                "holds %d",
                count, count, refusal.held);
            break;
        case SrecFault::CHECKSUM:
            std::snprintf(text, sizeof text, "record checksum is %02X, its bytes call for %02X",
                          static_cast<unsigned>(refusal.carried),
                          static_cast<unsigned>(refusal.wanted));
            break;
    }
    return text;
}

}  // namespace

std::string srec_refusal_text(const SrecRefusal& refusal) {
    const std::string reason = refusal_reason(refusal);
    if (refusal.line == 0 || reason.empty()) return "";
    return "line " + std::to_string(refusal.line) + ": " + reason;
}

std::string srec_outside_text(const SrecOutside& outside) {
    if (outside.line == 0) return "";
    char text[96];
    std::snprintf(text, sizeof text, "address %04llX is outside the codeplug %04X-%04X",
                  static_cast<unsigned long long>(outside.address),
                  static_cast<unsigned>(CODEPLUG_BASE), static_cast<unsigned>(CODEPLUG_LAST));
    std::string said = "line " + std::to_string(outside.line) + ": " + text;
    if (outside.records > 1)
        said += " (" + std::to_string(outside.records - 1) +
                (outside.records == 2 ? " more record reaches" : " more records reach") +
                " outside it)";
    return said;
}

void srec_load_begin(SrecState& file, bool checksums) {
    file.checksums = checksums;
    file.file_image.fill(0);
    file.load_ok = false;
    file.srec_data_seen = false;
    file.file_filled.reset();
    file.srec_outcome = SrecOutcome::NONE;
    file.srec_verify = LINK_OK;
    file.srec_line = 0;
    file.srec_refusal = SrecRefusal{};
    file.srec_outside = SrecOutside{};
}

int16_t srec_read_line(SrecState& file, const char* line, int16_t end_of_file) {
    if (end_of_file) return srec_end_of_file(file);
    ++file.srec_line;
    if (line == nullptr) return 1;

    // The record is worked on in a buffer of our own. A line too long for it
    // is cut there, after the longest record's characters: what lies past
    // them is never part of a record.
    char buffer[SREC_LINE_BUFFER];
    std::strncpy(buffer, line, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    const int address_bytes = data_address_bytes(buffer);
    if (address_bytes == 0) return 1;

    SrecRefusal refusal;
    refusal.fault = data_record_fault(buffer, record_length(buffer), address_bytes, refusal);
    if (refusal.fault != SrecFault::NONE) {
        refusal.line = file.srec_line;
        file.srec_refusal = refusal;
        file.srec_outcome = SrecOutcome::INVALID_RECORD;
        file.load_ok = false;
        return 0;
    }
    data_record_take(file, buffer, address_bytes);
    return 1;
}

int16_t srec_write_line(SrecState& file, char* buffer) {
    char line[64];  // the longest record, a data record, has 42 characters
    if (file.srec_restart) {
        file.srec_restart = false;
        file.srec_offset = 0;
        file.srec_done = false;
        std::strcpy(line, SREC_HEADER_RECORD);
    } else if (file.srec_done) {
        return 1;
    } else if (file.srec_offset < 0 || file.srec_offset > CODEPLUG_SIZE - SREC_DATA_CELLS) {
        std::strcpy(line, SREC_END_RECORD);
        file.srec_done = true;
    } else {
        data_record_format(file, line);
        file.srec_offset = static_cast<int16_t>(file.srec_offset + SREC_DATA_CELLS);
    }
    std::snprintf(buffer, SREC_WRITE_BUFFER, "%s\r\n", line);
    return 0;
}

}  // namespace hx
