// The codeplug file in S-record text: the line reader that turns each line of
// a file into cells of file_image, and the line writer that produces the file
// line by line from file_image, both on the state their caller owns. Opening,
// reading and writing the file itself belong to the file operations; a
// malformed data record refuses the whole file, never a partial image taken
// as good, and the refusal keeps the line and why. The codec draws nothing:
// it says what a load came to, and words its refusals for whoever shows them.
#pragma once

#include <cstdint>
#include <string>

#include "codeplug/codeplug_image.h"
#include "link/link_status.h"

namespace hx {

// What a load came to, for its caller to put into words: the codec itself
// shows nothing.
enum class SrecOutcome : int16_t {
    NONE,             // the load is under way (or none has run)
    LOADED,           // SREC_LOADED_TEXT
    INVALID_RECORD,   // SREC_INVALID_TEXT: the file is refused at that line
    NO_DATA,          // SREC_NO_DATA_TEXT
    CHECKSUMS_WRONG,  // the codeplug's checksum verification failed: srec_verify
};

// Why a data record was refused.
enum class SrecFault : uint8_t {
    NONE,
    NO_BYTE_COUNT,    // the line ends before the byte count
    NOT_HEX,          // a pair that is not two hexadecimal digits
    COUNT_TOO_SMALL,  // no room in the count for the address and the checksum
    COUNT_PAST_LINE,  // the count reaches past the end of the line
    CHECKSUM,         // the record checksum does not fit the bytes before it
};

// The line a load refused, where and why, with what it takes to word it:
// plain values, set once, when the line is refused.
struct SrecRefusal {
    int64_t line = 0;  // the refused line's number, from 1; 0 while none is refused
    SrecFault fault = SrecFault::NONE;
    char type = 0;        // the record type after the "S": '1', '2' or '3'
    uint8_t count = 0;    // the byte count (COUNT_TOO_SMALL, COUNT_PAST_LINE)
    int16_t held = 0;     // COUNT_PAST_LINE: the whole bytes the line holds after the count
    int16_t column = 0;   // NOT_HEX: the column of the pair's first character, from 1
    char pair[2] = {};    // NOT_HEX: the pair as the line has it
    uint8_t carried = 0;  // CHECKSUM: the checksum the line carries
    uint8_t wanted = 0;   // CHECKSUM: the one its bytes call for
};

// The first data record of a load that addressed bytes outside the codeplug
// (those bytes are passed over), and how many records did.
struct SrecOutside {
    int64_t line = 0;      // its line's number, from 1; 0 when no record did
    uint64_t address = 0;  // the first address outside the codeplug it gave a byte
    int64_t records = 0;   // the data records that gave bytes outside it
};

// A codeplug file's load and save state, owned by whoever loads or saves (the
// program's workspace, an unattended run, a backup).
struct SrecState {
    // The target of every load and the source of every save.
    CodeplugImage file_image{};
    // Set after a load that reached the end of its file, found codeplug data in
    // it and passed the checksum verification (or had none).
    bool load_ok = false;
    // Set once the present load has put a data byte into some cell of
    // file_image; it keeps its value after the load until the next
    // srec_load_begin.
    bool srec_data_seen = false;
    // The cells of file_image the present load's records gave a byte; the
    // others hold the zeros the load began with.
    CodeplugCoverage file_filled{};
    // Writer state: restart before each file, the next cell to write, and whether
    // the end record has been produced.
    bool srec_restart = false;
    int16_t srec_offset = 0;
    bool srec_done = false;
    // What the present or last load came to, and the verification's status
    // when its checksums were wrong.
    SrecOutcome srec_outcome = SrecOutcome::NONE;
    LinkStatus srec_verify = LINK_OK;
    // The lines the present load handed to srec_read_line, the line it refused
    // (srec_outcome INVALID_RECORD) and why, and its records that reached
    // outside the codeplug.
    int64_t srec_line = 0;
    SrecRefusal srec_refusal{};
    SrecOutside srec_outside{};
    // Whether a load verifies the codeplug's checksums at its end (the
    // checksums setting), as srec_load_begin was told.
    bool checksums = true;
    // Set when the owner runs the menus and a load's outcome goes to the
    // screen; clear (an unattended run, a backup) when it stays silent. The
    // owner sets it.
    bool interactive = false;

    void reset() { *this = SrecState{}; }
};

// The longest record the format allows: "S", its type, the byte count 0xFF
// and the 255 bytes it counts, two digits each.
constexpr int SREC_LONGEST_RECORD = 4 + 2 * 255;
// A line as srec_read_line works on it: the longest record, CR LF and a zero.
// Of a longer line only its first characters are looked at.
constexpr int SREC_LINE_BUFFER = SREC_LONGEST_RECORD + 3;
constexpr int SREC_WRITE_BUFFER = 150;  // the buffer srec_write_line is given

constexpr const char* SREC_HEADER_RECORD = "S00600004844521B";
constexpr const char* SREC_END_RECORD = "S9030000FC";
constexpr int SREC_DATA_CELLS = 16;  // cells per data record
constexpr int SREC_FILE_LINES = 34;
constexpr int SREC_FILE_BYTES = 1438;

constexpr const char* SREC_LOADED_TEXT = "File successfully read";
constexpr const char* SREC_INVALID_TEXT = "File contents invalid";
constexpr const char* SREC_NO_DATA_TEXT = "File holds no codeplug data";

// Starts a load: file_image all zeros, load_ok clear, no data seen yet, no
// cell filled, no line counted; `checksums` (the setting) says whether the
// codeplug's checksums are verified at its end.
void srec_load_begin(SrecState& file, bool checksums);

// Reads one line into file_image (end_of_file 0), or ends the load
// (end_of_file 1: sets load_ok). The data records are S1, S2 and S3, with
// addresses of 2, 3 and 4 bytes; every other line (S0, S5 to S9, text) is
// passed over. Result 1 to go on; 0 refuses the file: a data record whose
// digits, byte count or record checksum are wrong. A file that
// gave no byte to any codeplug cell (empty, text, only records outside the
// codeplug) ends with load_ok clear and SrecOutcome::NO_DATA: an image of zeros
// has correct checksums and would otherwise pass for a codeplug. srec_outcome
// says what happened once the line is refused or the load has ended;
// srec_refusal says which line was refused and why. Every line handed in
// counts as one line of the file, from 1.
int16_t srec_read_line(SrecState& file, const char* line, int16_t end_of_file);

// The refused line and what is wrong with it, for a technician:
// "line 3: record checksum is 5A, its bytes call for 5B"; "" when no line was
// refused.
std::string srec_refusal_text(const SrecRefusal& refusal);

// The first address outside the codeplug a load's records gave a byte:
// "line 7: address B800 is outside the codeplug B600-B7FF"; "" when none did.
std::string srec_outside_text(const SrecOutside& outside);

// Places the next line of the file, with CR LF and a terminating zero, into
// buffer (SREC_WRITE_BUFFER characters): result 0; 1 when the file is complete
// and nothing was placed. Set srec_restart before each file.
int16_t srec_write_line(SrecState& file, char* buffer);

}  // namespace hx
