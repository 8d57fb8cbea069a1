#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codeplug/codeplug_image.h"

namespace hx {
namespace {

// Spoils the checksum of every region whose bit is in mask.
CodeplugImage image_with_wrong_regions(ChecksumRegionMask mask) {
    CodeplugImage image{};
    for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = static_cast<uint16_t>(i & 0xFF);
    codeplug_fix_checksums(image);
    for (const ChecksumRegion& region : CHECKSUM_REGIONS) {
        if (mask & region.bit) image[region.checksum_cell] ^= 0x01;
    }
    return image;
}

TEST(CodeplugChecksums, VerifyGivesFourteenPlusTheMaskOfTheWrongRegions) {
    const struct {
        ChecksumRegionMask wrong;
        LinkStatus expected;
    } cases[] = {{0, 0},  {1, 15}, {2, 16}, {4, 18}, {3, 17},
                 {5, 19}, {6, 20}, {7, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wrong regions " << c.wrong);
        EXPECT_EQ(codeplug_verify(image_with_wrong_regions(c.wrong)), c.expected);
    }
}

TEST(CodeplugChecksums, RegionsCoverTheirCellsAndEndInTheirChecksumCell) {
    // A one in a region's last data cell is seen by that region alone; the
    // checksum cell itself is no data cell of the next region.
    const struct {
        int cell;
        LinkStatus expected;
    } cases[] = {{0x000, 15}, {0x010, 15}, {0x011, 15}, {0x012, 16}, {0x03E, 16},
                 {0x03F, 16}, {0x040, 18}, {0x1FE, 18}, {0x1FF, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell 0x" << std::hex << c.cell);
        CodeplugImage image{};
        image[c.cell] = 1;
        EXPECT_EQ(codeplug_verify(image), c.expected);
    }
}

TEST(CodeplugChecksums, ChecksumMakesTheRegionAddUpToZeroModulo256) {
    CodeplugImage image{};
    for (int i = 0; i < CODEPLUG_SIZE; ++i) image[i] = 0xFF;
    codeplug_fix_checksums(image);
    // 17 cells of 0xFF sum to 0x10EF: 0 - 0x10EF modulo 256 is 0x11.
    EXPECT_EQ(image[0x011], 0x11);
    EXPECT_EQ(image[0x03F], (0x100 - (45 * 0xFF) % 256) % 256);
    EXPECT_EQ(image[0x1FF], (0x100 - (447 * 0xFF) % 256) % 256);
    EXPECT_EQ(codeplug_verify(image), 0);
}

TEST(CodeplugChecksums, ZerosLeaveEveryChecksumCellZero) {
    CodeplugImage image{};
    image[0x011] = 0x55;
    image[0x03F] = 0x66;
    image[0x1FF] = 0x77;
    codeplug_fix_checksums(image);
    EXPECT_EQ(image, CodeplugImage{});
}

TEST(CodeplugChecksums, ChecksumCellIsComparedWholeSixteenBits) {
    CodeplugImage image{};
    image[0x1FF] = 0x100;  // low byte right, high byte not
    EXPECT_EQ(codeplug_verify(image), 18);
    // Data cells above 255 still count with their whole value in the sum.
    image = CodeplugImage{};
    image[0x000] = 0x1FF;
    codeplug_fix_checksums(image);
    EXPECT_EQ(image[0x011], 0x01);
}

TEST(RadioPass, FormattedAsLowerCaseHexWithoutLeadingZeros) {
    const struct {
        uint16_t pass;
        const char* text;
    } cases[] = {{0x2A, "2a"}, {0x05, "5"}, {0x00, "0"}, {0xFF, "ff"}, {0x10, "10"}};
    for (const auto& c : cases) {
        char text[5];
        pass_format(c.pass, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(RadioPass, BuiltInPatternAcceptsEveryPass) {
    for (int pass = 0; pass <= 0xFF; ++pass) {
        EXPECT_EQ(radio_pass_compatible(static_cast<uint16_t>(pass)), 1) << pass;
    }
}

TEST(RadioPass, PatternsMatchPositionByPositionWithStarAsAnyCharacter) {
    const struct {
        std::vector<const char*> table;
        uint16_t pass;
        int16_t expected;
    } cases[] = {
        {{"3", "2*", "*a", "5"}, 0x2A, 1},
        {{"3", "2*", "*a", "5"}, 0x3A, 1},
        {{"3", "2*", "*a", "5"}, 0x3B, 0},
        {{"3", "2*", "*a", "5"}, 0x05, 1},  // one digit meets the pattern's terminating zero
        {{"3", "2*", "*a", "5"}, 0x50, 0},
        {{"1", "5", "2*"}, 0x2A, 0},        // only the counted patterns are tried
        {{"0", "**"}, 0x2A, 0},
        {{"9", "5"}, 0x05, 1},              // a count beyond the table stops at its end
        {{"9", "5"}, 0x2A, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass 0x" << std::hex << c.pass << " count "
                                        << c.table[0]);
        EXPECT_EQ(pass_matches(c.pass, c.table.data(), static_cast<int>(c.table.size())),
                  c.expected);
    }
}

}  // namespace
}  // namespace hx
