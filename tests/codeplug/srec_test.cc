#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "codeplug/srec.h"
#include "codeplug_fixture.h"

namespace hx {
namespace {

using SrecTest = CodeplugTest;

// The file srec_write_line produces for srec.file_image, as the file operations
// would write it.
std::vector<std::string> saved_lines(SrecState& srec) {
    std::vector<std::string> lines;
    char buffer[SREC_WRITE_BUFFER];
    srec.srec_restart = true;
    while (srec_write_line(srec, buffer) == 0) {
        lines.emplace_back(buffer);
        if (lines.size() > 100) break;  // a writer that never ends
    }
    return lines;
}

// Feeds lines to the reader as the file operations do: each line, then the
// end call when every line was taken. The reader's last result.
int16_t load_lines(SrecState& srec, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        int16_t result = srec_read_line(srec, line.c_str(), 0);
        if (result != 1) return result;
    }
    return srec_read_line(srec, "", 1);
}

// A record of type S1, S2 or S3 (an address of 2, 3 or 4 bytes) with a
// correct checksum for the data bytes from address, ended by CR LF.
std::string typed_record(char type, uint32_t address, const std::vector<unsigned>& bytes) {
    const int address_bytes = type - '0' + 1;
    unsigned count = static_cast<unsigned>(bytes.size() + address_bytes) + 1;
    std::string record = {'S', type};
    char text[8];
    std::snprintf(text, sizeof text, "%02X", count);
    record += text;
    unsigned sum = count;
    for (int i = address_bytes - 1; i >= 0; --i) {
        unsigned byte = (address >> (8 * i)) & 0xFF;
        std::snprintf(text, sizeof text, "%02X", byte);
        record += text;
        sum += byte;
    }
    for (unsigned b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        record += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
    return record + text + "\r\n";
}

// An S1 record with a correct checksum for `count` data bytes from address.
std::string data_record(unsigned address, const std::vector<unsigned>& bytes) {
    return typed_record('1', address, bytes);
}

// Bytes first, first + 1, ... (modulo 256), so that each cell shows which byte it got.
std::vector<unsigned> numbered_bytes(int n, unsigned first = 1) {
    std::vector<unsigned> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back((first + static_cast<unsigned>(i)) & 0xFF);
    return bytes;
}

// A codeplug file as another S-record tool writes it: a header of its own,
// data records of the given type and length from 0xB600, a record count (S5)
// and the end record that goes with the type (S9, S8, S7), every line ended
// by line_end.
std::vector<std::string> tool_file(const CodeplugImage& image, char type, int per_record,
                                   const std::string& line_end) {
    const char* const end_records[] = {"S9030000FC", "S804000000FB", "S70500000000FA"};
    std::vector<std::string> lines = {"S00F000068656C6C6F202020202000003C"};
    for (int offset = 0; offset < CODEPLUG_SIZE; offset += per_record) {
        std::vector<unsigned> bytes;
        for (int i = offset; i < std::min(CODEPLUG_SIZE, offset + per_record); ++i)
            bytes.push_back(image[i]);
        std::string record = typed_record(type, CODEPLUG_BASE + offset, bytes);
        lines.push_back(record.substr(0, record.size() - 2));
    }
    char count[16];
    const unsigned records = static_cast<unsigned>(lines.size() - 1);
    std::snprintf(count, sizeof count, "S503%04X%02X", records,
                  ~(3 + (records >> 8) + (records & 0xFF)) & 0xFF);
    lines.push_back(count);
    lines.push_back(end_records[type - '1']);
    for (std::string& line : lines) line += line_end;
    return lines;
}

TEST_F(SrecTest, ZerosImageGivesTheFixedHeaderDataAndEndRecords) {
    std::vector<std::string> lines = saved_lines(srec);
    ASSERT_EQ(lines.size(), static_cast<size_t>(SREC_FILE_LINES));
    EXPECT_EQ(lines[0], "S00600004844521B\r\n");
    EXPECT_EQ(lines[1], "S113B600" + std::string(32, '0') + "36\r\n");
    EXPECT_EQ(lines[2].substr(0, 8), "S113B610");
    EXPECT_EQ(lines[32], "S113B7F0" + std::string(32, '0') + "45\r\n");
    EXPECT_EQ(lines[33], "S9030000FC\r\n");
    size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size();
    EXPECT_EQ(bytes, static_cast<size_t>(SREC_FILE_BYTES));
}

TEST_F(SrecTest, WriterStaysFinishedUntilRestarted) {
    saved_lines(srec);
    char buffer[SREC_WRITE_BUFFER] = "untouched";
    EXPECT_EQ(srec_write_line(srec, buffer), 1);
    EXPECT_EQ(srec_write_line(srec, buffer), 1);
    EXPECT_STREQ(buffer, "untouched");
    // A restart part-way through a file begins the next file from its header.
    srec.srec_restart = true;
    srec_write_line(srec, buffer);
    srec_write_line(srec, buffer);
    srec.srec_restart = true;
    ASSERT_EQ(srec_write_line(srec, buffer), 0);
    EXPECT_STREQ(buffer, "S00600004844521B\r\n");
    ASSERT_EQ(srec_write_line(srec, buffer), 0);
    EXPECT_EQ(std::string(buffer).substr(0, 8), "S113B600");
}

TEST_F(SrecTest, WriterUsesUpperCaseDigitsAndLowBytesOfCells) {
    srec.file_image[0] = 0xAB;
    srec.file_image[1] = 0x1CD;  // only the low byte is a codeplug byte
    std::vector<std::string> lines = saved_lines(srec);
    EXPECT_EQ(lines[1].substr(8, 4), "ABCD");
    // Count, address, data and checksum add up to 0xFF modulo 256.
    EXPECT_EQ(lines[1], data_record(0xB600, {0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SrecTest, SaveThenLoadGivesTheSameImage) {
    const CodeplugImage original = counting_image();
    srec.file_image = original;
    std::vector<std::string> lines = saved_lines(srec);
    srec.file_image.fill(0);
    EXPECT_EQ(load_lines(srec, lines), 1);
    EXPECT_TRUE(srec.load_ok);
    EXPECT_EQ(srec.file_image, original);
    EXPECT_EQ(srec.srec_outcome, SrecOutcome::LOADED);
    EXPECT_EQ(message_line(), "");  // the codec says what happened; it draws nothing
}

TEST_F(SrecTest, UpperAndLowerCaseDigitsReadAlike) {
    std::string upper = data_record(0xB600, {0xAB, 0xCD, 0xEF});
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower[0] = 'S';  // the record type stays upper case: "s1" is no data record
    EXPECT_EQ(srec_read_line(srec, upper.c_str(), 0), 1);
    CodeplugImage from_upper = srec.file_image;
    srec.file_image.fill(0);
    EXPECT_EQ(srec_read_line(srec, lower.c_str(), 0), 1);
    EXPECT_EQ(srec.file_image, from_upper);
    EXPECT_EQ(srec.file_image[2], 0xEF);
}

TEST_F(SrecTest, BytesOutsideTheCodeplugAreSkippedSilently) {
    std::vector<unsigned> eight(8, 0x5A);
    std::vector<unsigned> sixteen(16, 0x77);
    EXPECT_EQ(srec_read_line(srec, data_record(0xB5F8, sixteen).c_str(), 0), 1);  // straddles the start
    EXPECT_EQ(srec_read_line(srec, data_record(0xB7F8, sixteen).c_str(), 0), 1);  // straddles the end
    EXPECT_EQ(srec_read_line(srec, data_record(0x0000, eight).c_str(), 0), 1);
    EXPECT_EQ(srec_read_line(srec, data_record(0xFFF8, sixteen).c_str(), 0), 1);  // runs past 0xFFFF
    CodeplugImage expected{};
    for (int i = 0; i < 8; ++i) expected[i] = 0x77;
    for (int i = 0x1F8; i < 0x200; ++i) expected[i] = 0x77;
    EXPECT_EQ(srec.file_image, expected);
    EXPECT_EQ(srec.srec_outcome, SrecOutcome::NONE);
    // The first byte passed over is there to be noted, with how many more
    // records reached outside.
    EXPECT_EQ(
        srec_outside_text(srec.srec_outside),
        "line 1: address B5F8 is outside the codeplug B600-B7FF (3 more records reach outside it)");
}

TEST_F(SrecTest, OtherLinesAreIgnored) {
    // The count and end records are passed over unread, a wrong checksum and
    // all, as is an S4 (no record of the format) and an "s1" in lower case.
    const char* lines[] = {"S00600004844521B\r\n", "S9030000FC\r\n",   "S5030001FB\r\n",
                           "S604000001FA\n",       "S70500000000FA\n", "S804000000FB\n",
                           "S70500000000FF\r\n",   "S9030000FF\r\n",   "S5FF\r\n",
                           "S40300B6FF\r\n",       "s113B600FFFF\r\n", "\r\n",
                           "",                     "S",                "any text\r\n"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(srec_read_line(srec, line, 0), 1);
    }
    EXPECT_EQ(srec.file_image, CodeplugImage{});
}

TEST_F(SrecTest, PartialFileLoadsItsCellsAndLeavesTheRest) {
    srec_load_begin(srec, false);  // checksums off
    EXPECT_EQ(load_lines(srec, {data_record(0xB620, {1, 2, 3}), "S9030000FC\r\n"}), 1);
    EXPECT_TRUE(srec.load_ok);
    CodeplugImage expected{};
    expected[0x20] = 1;
    expected[0x21] = 2;
    expected[0x22] = 3;
    EXPECT_EQ(srec.file_image, expected);
}

TEST_F(SrecTest, RecordsWithoutLineEndOrWithTrailingBlanksAreRead) {
    std::string record = data_record(0xB600, {9});
    std::string bare = record.substr(0, record.size() - 2);
    EXPECT_EQ(srec_read_line(srec, bare.c_str(), 0), 1);
    EXPECT_EQ(srec_read_line(srec, (bare + "  \n").c_str(), 0), 1);
    EXPECT_EQ(srec.file_image[0], 9);
}

// Byte count FF, 514 characters: S1 with 252 data bytes, S3 with 250. A
// longer line is cut after the longest record's characters; a record at its
// start is read all the same and the rest of the line is never looked at.
TEST_F(SrecTest, TheLongestRecordIsReadWhole) {
    const std::string s1 = data_record(0xB600, numbered_bytes(252));
    const std::string s3 = typed_record('3', 0xB604, numbered_bytes(250));
    ASSERT_EQ(s1.size(), 516u);
    ASSERT_EQ(s3.size(), 516u);
    const std::string s1_bare = s1.substr(0, 514);
    const struct {
        const char* name;
        std::string line;
        int first_cell;
        int cells;
    } cases[] = {
        {"S1 with CR LF", s1, 0, 252},
        {"S1 with LF", s1_bare + "\n", 0, 252},
        {"S1 without a line end", s1_bare, 0, 252},
        {"S3 with CR LF", s3, 4, 250},
        {"longer: S1 with blanks after it", s1_bare + std::string(300, ' ') + "\r\n", 0, 252},
        {"longer: S3 with text after it", s3.substr(0, 514) + std::string(300, 'Z'), 4, 250},
        {"longer: a text line", std::string(1000, 'S'), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        srec_load_begin(srec, settings.checksums != 0);
        EXPECT_EQ(srec_read_line(srec, c.line.c_str(), 0), 1);
        CodeplugImage expected{};
        for (int i = 0; i < c.cells; ++i) expected[c.first_cell + i] = static_cast<uint16_t>(i + 1);
        EXPECT_EQ(srec.file_image, expected);
        EXPECT_EQ(srec.srec_data_seen, c.cells > 0);
    }
}

// S2 and S3 records go by the same rules as S1 records: only the bytes at
// 0xB600 to 0xB7FF of their wider address space reach the image.
TEST_F(SrecTest, S2AndS3RecordsFillTheCodeplugCellsTheyAddress) {
    const struct {
        const char* name;
        char type;
        uint32_t address;
        int bytes;
        int first_cell;  // the cell the first byte taken goes to
        int cells;       // how many bytes are taken
        int first_byte;  // the index of the first byte taken
    } cases[] = {
        {"S1 inside", '1', 0xB620, 16, 0x20, 16, 0},
        {"S2 inside", '2', 0x00B620, 16, 0x20, 16, 0},
        {"S3 inside", '3', 0x0000B620, 16, 0x20, 16, 0},
        {"S2 the last cell", '2', 0x00B7FF, 1, 0x1FF, 1, 0},
        {"S2 straddles the start", '2', 0x00B5F8, 16, 0, 8, 8},
        {"S3 straddles the end", '3', 0x0000B7F8, 16, 0x1F8, 8, 0},
        {"S3 of 250 bytes across the start", '3', 0x0000B5F0, 250, 0, 234, 16},
        {"S2 below", '2', 0x00B5F0, 16, 0, 0, 0},
        {"S2 just above", '2', 0x00B800, 16, 0, 0, 0},
        {"S2 in another 64 KiB", '2', 0x01B600, 16, 0, 0, 0},
        {"S3 with a high byte set", '3', 0x8000B600, 16, 0, 0, 0},
        {"S3 past the top of its addresses", '3', 0xFFFFFFF8, 250, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        srec_load_begin(srec, settings.checksums != 0);
        EXPECT_EQ(srec_read_line(
                      srec, typed_record(c.type, c.address, numbered_bytes(c.bytes)).c_str(), 0),
                  1);
        CodeplugImage expected{};
        for (int i = 0; i < c.cells; ++i)
            expected[c.first_cell + i] = static_cast<uint16_t>(c.first_byte + i + 1);
        EXPECT_EQ(srec.file_image, expected);
        EXPECT_EQ(srec.srec_data_seen, c.cells > 0);
        EXPECT_EQ(srec.srec_outcome, SrecOutcome::NONE);
    }
}

// What other tools write for the same codeplug (their own header, S1, S2 or
// S3 records of any length up to the longest, a record count, the end
// record of the type, LF, CR LF or CR alone) loads as the same image. The
// file operations end a line at CR alone as at LF (file_ops_test), so a file
// of CR-ended lines reaches the reader as these lines do.
TEST_F(SrecTest, FilesOfOtherToolsLoadTheSameImage) {
    const CodeplugImage original = counting_image();
    const struct {
        char type;
        int per_record;
        const char* line_end;
    } cases[] = {
        {'1', 16, "\r\n"}, {'1', 32, "\n"},  {'1', 252, "\r\n"}, {'2', 16, "\n"},
        {'2', 21, "\r\n"}, {'2', 251, "\n"}, {'3', 32, "\r\n"},  {'3', 250, "\n"},
        {'1', 16, "\r"},   {'2', 21, "\r"},  {'3', 250, "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "S" << c.type << ", " << c.per_record << " a record, "
                                        << testing::PrintToString(std::string(c.line_end)));
        settings.checksums = 1;
        srec_load_begin(srec, settings.checksums != 0);
        EXPECT_EQ(load_lines(srec, tool_file(original, c.type, c.per_record, c.line_end)), 1);
        EXPECT_TRUE(srec.load_ok);
        EXPECT_EQ(srec.srec_outcome, SrecOutcome::LOADED);
        EXPECT_EQ(srec.file_image, original);
    }
}

// A refused record names its line, every line of the file counted (header,
// blank and text lines too), and what is wrong with it.
TEST_F(SrecTest, MalformedDataRecordRefusesTheFileNamingLineAndReason) {
    const std::string good = data_record(0xB600, {0x11, 0x22, 0x33, 0x44});  // S107B600...98
    ASSERT_EQ(good, "S107B6001122334498\r\n");
    std::string bad_checksum = good;
    bad_checksum[bad_checksum.size() - 3] ^= 0x01;
    std::string bad_digit = good;
    bad_digit[10] = 'G';
    std::string tab_in_data = good;
    tab_in_data[12] = '\t';
    const std::string s3 = typed_record('3', 0xB600, {0x11, 0x22});         // S3070000B60011220F
    std::string s2_bad_checksum = typed_record('2', 0xB600, {0x11, 0x22});  // S20600B600112210
    s2_bad_checksum[s2_bad_checksum.size() - 3] ^= 0x01;
    std::string s3_bad_checksum = s3;
    s3_bad_checksum[12] = '3';  // a data digit changed: the checksum no longer fits
    const struct {
        std::string line;
        const char* reason;
    } cases[] = {
        {bad_checksum, "record checksum is 99, its bytes call for 98"},
        {s2_bad_checksum, "record checksum is 11, its bytes call for 10"},
        {s3_bad_checksum, "record checksum is 0F, its bytes call for EF"},
        {bad_digit, "\"G2\" at column 11 is not a hexadecimal digit pair"},
        {tab_in_data, "\"\\t3\" at column 13 is not a hexadecimal digit pair"},
        {"S1G7B6001122334498\r\n", "\"G7\" at column 3 is not a hexadecimal digit pair"},
        {good.substr(0, good.size() - 4) + "\r\n",
         "byte count 07 runs past the end of the line: it counts 7 bytes, the line holds 6"},
        {"S1FFB600" + std::string(140, '0') + "\r\n",
         "byte count FF runs past the end of the line: it counts 255 bytes, the line holds 72"},
        {"S1" + std::string(300, 'F'),  // a count of FF on a line of 302
         "byte count FF runs past the end of the line: it counts 255 bytes, the line holds 149"},
        {s3.substr(0, s3.size() - 6) + "\r\n",
         "byte count 07 runs past the end of the line: it counts 7 bytes, the line holds 5"},
        {"S102B6FF\r\n",
         "byte count 02 is too small: an S1 record needs at least 03 for its address and checksum"},
        {"S20300B6FF\r\n",
         "byte count 03 is too small: an S2 record needs at least 04 for its address and checksum"},
        {"S3040000B6FF\r\n",
         "byte count 04 is too small: an S3 record needs at least 05 for its address and checksum"},
        {"S1\r\n", "the S1 record ends before its byte count"},
        {"S2\r\n", "the S2 record ends before its byte count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        srec_load_begin(srec, settings.checksums != 0);
        srec.load_ok = true;
        EXPECT_EQ(load_lines(srec, {SREC_HEADER_RECORD + std::string("\r\n"), "\r\n", "fleet 1\r\n",
                                    c.line, good}),
                  0);
        EXPECT_FALSE(srec.load_ok);
        EXPECT_EQ(srec.file_image, CodeplugImage{});
        EXPECT_EQ(srec.srec_outcome, SrecOutcome::INVALID_RECORD);
        EXPECT_EQ(srec.srec_refusal.line, 4);
        EXPECT_EQ(srec_refusal_text(srec.srec_refusal), std::string("line 4: ") + c.reason);
        EXPECT_EQ(message_line(), "");
    }
    srec_load_begin(srec, settings.checksums != 0);
    EXPECT_EQ(srec_read_line(srec, good.c_str(), 0), 1);
    EXPECT_EQ(srec_read_line(srec, s3.c_str(), 0), 1);
    EXPECT_EQ(srec_refusal_text(srec.srec_refusal), "");
}

TEST_F(SrecTest, EndOfFileVerifiesChecksumsOnlyWhenTheSettingIsOn) {
    const struct {
        int16_t checksums;
        bool load_ok;
        SrecOutcome outcome;
        LinkStatus verify;
    } cases[] = {
        {1, false, SrecOutcome::CHECKSUMS_WRONG, CHECKSUM_ERROR_BASE + 4},  // the third region
        {0, true, SrecOutcome::LOADED, LINK_OK},
    };
    CodeplugImage wrong_region3 = counting_image();
    wrong_region3[0x1FF] ^= 0x80;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "checksums " << c.checksums);
        settings.checksums = c.checksums;
        srec_load_begin(srec, settings.checksums != 0);
        srec.file_image = wrong_region3;
        srec.srec_data_seen = true;  // as after a file of data records
        EXPECT_EQ(srec_read_line(srec, "", 1), 1);
        EXPECT_EQ(srec.load_ok, c.load_ok);
        EXPECT_EQ(srec.srec_outcome, c.outcome);
        EXPECT_EQ(srec.srec_verify, c.verify);
    }
}

// An image of zeros has correct checksums, so a file that gave no codeplug
// cell a byte must be refused on its own account, with checking on or off.
TEST_F(SrecTest, FileWithoutCodeplugDataIsRefused) {
    const std::vector<std::string> header_and_end = {SREC_HEADER_RECORD + std::string("\r\n"),
                                                     SREC_END_RECORD + std::string("\r\n")};
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool taken;
    } cases[] = {
        {"empty", {}, false},
        {"text", {"Dear technician,\r\n", "S is for Sierra\r\n", "\r\n"}, false},
        {"header and end only", header_and_end, false},
        {"records only outside the codeplug",
         {data_record(0xB5F0, std::vector<unsigned>(16, 1)), data_record(0xB800, {2, 3}),
          data_record(0x0000, {4})},
         false},
        {"one record inside", {data_record(0xB7FF, {0})}, true},
    };
    for (const auto& c : cases) {
        for (int16_t checksums : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << " checksums " << checksums);
            settings.checksums = checksums;
            srec_load_begin(srec, settings.checksums != 0);
            EXPECT_EQ(load_lines(srec, c.lines), 1);
            EXPECT_EQ(srec.load_ok, c.taken);
            EXPECT_EQ(srec.srec_data_seen, c.taken);
            EXPECT_EQ(srec.srec_outcome, c.taken ? SrecOutcome::LOADED : SrecOutcome::NO_DATA);
        }
    }
}

TEST_F(SrecTest, EachLoadBeginsWithoutData) {
    settings.checksums = 0;
    srec_load_begin(srec, settings.checksums != 0);
    EXPECT_EQ(load_lines(srec, {data_record(0xB600, {7})}), 1);
    EXPECT_TRUE(srec.load_ok);
    srec_load_begin(srec, settings.checksums != 0);
    EXPECT_EQ(srec.file_image, CodeplugImage{});
    EXPECT_EQ(load_lines(srec, {"S9030000FC\r\n"}), 1);
    EXPECT_FALSE(srec.load_ok);  // the data of the file before does not count
}

}  // namespace
}  // namespace hx
