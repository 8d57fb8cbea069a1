/*
 * Computes, checks and repairs the checksums of a codeplug image, words the regions and gaps for
 * messages, and matches a radio's pass against a pattern table. Checking and repairing both go
 * through region_checksum and the CHECKSUM_REGIONS table, so they agree on what each checksum
 * covers.
 */
#include "codeplug/codeplug_image.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace hx {

uint16_t region_checksum(const CodeplugImage& image, const ChecksumRegion& region) {
    uint16_t sum = 0;
    for (int cell = region.first_cell; cell < region.checksum_cell; ++cell) {
        sum = static_cast<uint16_t>(sum + image[cell]);
    }
    // The low byte of the negated sum makes region and checksum add up to 0 modulo 256: a sum of
    // 0x1234 gives 0xCC. Wrapping at 16 bits does no harm, as only the low byte counts.
    return static_cast<uint16_t>((0 - sum) & 0xFF);
}

LinkStatus codeplug_verify(const CodeplugImage& image) {
    ChecksumRegionMask mask = 0;
    for (const ChecksumRegion& region : CHECKSUM_REGIONS) {
        if (image[region.checksum_cell] != region_checksum(image, region)) {
            mask |= region.bit;
        }
    }
    // The mask travels inside the status, so one value names every wrong region; codeplug_backup
    // recognises such values by their range.
    return mask == 0 ? LINK_OK : static_cast<LinkStatus>(CHECKSUM_ERROR_BASE + mask);
}

std::string coverage_gaps(const CodeplugCoverage& covered, int from) {
    std::string text;
    int cell = from < 0 ? 0 : from;
    while (cell < CODEPLUG_SIZE) {
        if (covered[static_cast<std::size_t>(cell)]) {
            ++cell;
            continue;
        }
        // The inner loop stops on the first covered cell or the end, so the gap runs from first to
        // cell - 1. Cells 3 and 4 uncovered give one range, cell 3 alone a single address.
        const int first = cell;
        while (cell < CODEPLUG_SIZE && !covered[static_cast<std::size_t>(cell)]) ++cell;
        char range[16];
        const unsigned low = CODEPLUG_BASE + static_cast<unsigned>(first);
        const unsigned high = CODEPLUG_BASE + static_cast<unsigned>(cell - 1);
        if (low == high) {
            std::snprintf(range, sizeof range, "%04X", low);
        } else {
            std::snprintf(range, sizeof range, "%04X-%04X", low, high);
        }
        if (!text.empty()) text += ", ";
        text += range;
    }
    return text;
}

std::string checksum_regions_text(ChecksumRegionMask mask) {
    std::vector<std::string> named;
    for (std::size_t i = 0; i < std::size(CHECKSUM_REGIONS); ++i) {
        const ChecksumRegion& region = CHECKSUM_REGIONS[i];
        if ((mask & region.bit) == 0) continue;
        char text[48];
        std::snprintf(text, sizeof text, "%zu (%04X-%04X)", i + 1,
                      static_cast<unsigned>(CODEPLUG_BASE + region.first_cell),
                      static_cast<unsigned>(CODEPLUG_BASE + region.checksum_cell));
        named.emplace_back(text);
    }
    std::string text = named.size() == 1 ? "region " : "regions ";
    for (std::size_t k = 0; k < named.size(); ++k) {
        text += named[k];
        // Three regions get a comma after the first and "and" after the second, as in "1 (...), 2
        // (...) and 3 (...)". An empty mask leaves just the word "regions".
        if (k + 2 < named.size()) text += ", ";
        if (k + 2 == named.size()) text += " and ";
    }
    return text;
}

void codeplug_fix_checksums(CodeplugImage& image) {
    for (const ChecksumRegion& region : CHECKSUM_REGIONS) {
        image[region.checksum_cell] = region_checksum(image, region);
    }
}

void pass_format(uint16_t pass, char* text) {
    // The caller's buffer must hold 5 characters: up to four lower-case hex digits, without
    // leading zeros, and the terminating zero.
    std::snprintf(text, 5, "%x", static_cast<unsigned>(pass));
}

// Entry 0 of the table is the number of patterns as text, and the patterns follow from entry 1.
int16_t pass_matches(uint16_t pass, const char* const* patterns, int entries) {
    if (entries < 1) return 0;
    char formatted[5];
    pass_format(pass, formatted);
    // A count larger than the table would read past it; the table decides.
    int count = std::atoi(patterns[0]);
    if (count > entries - 1) count = entries - 1;
    for (int p = 1; p <= count; ++p) {
        const char* pattern = patterns[p];
        // A one-digit pass meets the pattern's second character with its
        // terminating zero, which only '*' matches.
        bool match = true;
        // Only the first two characters are compared, so "1*" accepts 1a, a lone 1 and also 1ab.
        // Letters in a pattern have to be lower case to match.
        for (int pos = 0; pos < 2 && match; ++pos) {
            match = pattern[pos] == '*' || pattern[pos] == formatted[pos];
        }
        if (match) return 1;
    }
    return 0;
}

int16_t radio_pass_compatible(uint16_t pass) {
    return pass_matches(pass, PASS_PATTERNS, sizeof(PASS_PATTERNS) / sizeof(PASS_PATTERNS[0]));
}

}  // namespace hx
