#include <gtest/gtest.h>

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
    srec.srec_restart = 1;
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

// An S1 record with a correct checksum for `count` data bytes from address.
std::string data_record(unsigned address, const std::vector<unsigned>& bytes) {
    unsigned count = static_cast<unsigned>(bytes.size()) + 3;
    unsigned sum = count + (address >> 8) + (address & 0xFF);
    char text[32];
    std::snprintf(text, sizeof text, "S1%02X%04X", count, address);
    std::string record = text;
    for (unsigned b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        record += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X", ~sum & 0xFF);
    return record + text + "\r\n";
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
    srec.srec_restart = 1;
    srec_write_line(srec, buffer);
    srec_write_line(srec, buffer);
    srec.srec_restart = 1;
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
    EXPECT_EQ(srec.load_ok, 1);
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
}

TEST_F(SrecTest, OtherLinesAreIgnored) {
    const char* lines[] = {"S00600004844521B\r\n", "S9030000FC\r\n", "S5030001FB\r\n",
                           "s113B600FFFF\r\n",     "\r\n",           "",
                           "S",                    "any text\r\n",   "S2080000000000F7\r\n"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(srec_read_line(srec, line, 0), 1);
    }
    EXPECT_EQ(srec.file_image, CodeplugImage{});
}

TEST_F(SrecTest, PartialFileLoadsItsCellsAndLeavesTheRest) {
    settings.checksums = 0;
    EXPECT_EQ(load_lines(srec, {data_record(0xB620, {1, 2, 3}), "S9030000FC\r\n"}), 1);
    EXPECT_EQ(srec.load_ok, 1);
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

TEST_F(SrecTest, TheLongestRecordALineHoldsIsRead) {
    // 148 characters: as a line of 150 read in binary, it keeps its CR.
    const std::vector<unsigned> bytes(69, 0x5A);
    const std::string record = data_record(0xB600, bytes);
    ASSERT_EQ(record.size(), 150u);
    EXPECT_EQ(srec_read_line(srec, record.substr(0, 149).c_str(), 0), 1);
    for (int i = 0; i < 69; ++i) EXPECT_EQ(srec.file_image[i], 0x5A) << i;
    EXPECT_EQ(srec.file_image[69], 0);
}

TEST_F(SrecTest, MalformedDataRecordRefusesTheFile) {
    const std::string good = data_record(0xB600, {0x11, 0x22, 0x33, 0x44});  // S107B600...
    std::string bad_checksum = good;
    bad_checksum[bad_checksum.size() - 3] ^= 0x01;
    std::string bad_digit = good;
    bad_digit[10] = 'G';
    const std::string cases[] = {
        bad_checksum,
        bad_digit,
        good.substr(0, good.size() - 4) + "\r\n",   // the count runs past the end of the line
        "S1FFB600" + std::string(140, '0') + "\r\n",  // a count far beyond the line
        "S102B6FF\r\n",                              // too short for address and checksum
        "S1\r\n",
        "S1" + std::string(300, 'F'),                 // longer than any line handed in
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        srec_load_begin(srec);
        srec.load_ok = 1;
        EXPECT_EQ(srec_read_line(srec, line.c_str(), 0), 0);
        EXPECT_EQ(srec.load_ok, 0);
        EXPECT_EQ(srec.file_image, CodeplugImage{});
        EXPECT_EQ(srec.srec_outcome, SrecOutcome::INVALID_RECORD);
        EXPECT_EQ(message_line(), "");
    }
    EXPECT_EQ(srec_read_line(srec, good.c_str(), 0), 1);
}

TEST_F(SrecTest, EndOfFileVerifiesChecksumsOnlyWhenTheSettingIsOn) {
    const struct {
        int16_t checksums;
        int16_t load_ok;
        SrecOutcome outcome;
        LinkStatus verify;
    } cases[] = {
        {1, 0, SrecOutcome::CHECKSUMS_WRONG, CHECKSUM_ERROR_BASE + 4},  // the third region
        {0, 1, SrecOutcome::LOADED, LINK_OK},
    };
    CodeplugImage wrong_region3 = counting_image();
    wrong_region3[0x1FF] ^= 0x80;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "checksums " << c.checksums);
        settings.checksums = c.checksums;
        srec_load_begin(srec);
        srec.file_image = wrong_region3;
        srec.srec_data_seen = 1;  // as after a file of data records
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
            srec_load_begin(srec);
            EXPECT_EQ(load_lines(srec, c.lines), 1);
            EXPECT_EQ(srec.load_ok, c.taken ? 1 : 0);
            EXPECT_EQ(srec.srec_data_seen, c.taken ? 1 : 0);
            EXPECT_EQ(srec.srec_outcome, c.taken ? SrecOutcome::LOADED : SrecOutcome::NO_DATA);
        }
    }
}

TEST_F(SrecTest, EachLoadBeginsWithoutData) {
    settings.checksums = 0;
    srec_load_begin(srec);
    EXPECT_EQ(load_lines(srec, {data_record(0xB600, {7})}), 1);
    EXPECT_EQ(srec.load_ok, 1);
    srec_load_begin(srec);
    EXPECT_EQ(srec.file_image, CodeplugImage{});
    EXPECT_EQ(load_lines(srec, {"S9030000FC\r\n"}), 1);
    EXPECT_EQ(srec.load_ok, 0);  // the data of the file before does not count
}

}  // namespace
}  // namespace hx
