// The codeplug image the whole program works on, the memory map around it
// (base address, the three checksum regions with their checksum cells, the
// radio's pass byte) and the checks made on it. Pure data and arithmetic:
// nothing here touches the bus or the screen.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "link/link_status.h"

namespace hx {

constexpr uint16_t CODEPLUG_BASE = 0xB600;
constexpr int CODEPLUG_SIZE = 512;
constexpr uint16_t PART_PROGRAM_OFFSET = 0x40;  // a part program writes region 3 only
constexpr uint16_t PASS_ADDRESS = 0xFFBF;

// Cell i holds the byte at radio address CODEPLUG_BASE + i (0 to 255).
using CodeplugImage = std::array<uint16_t, CODEPLUG_SIZE>;

// Which cells of an image hold a byte that came from somewhere: from a radio
// read, a record of a loaded file or an entry in the editor. A cell that none
// of them gave a byte holds only a zero of the start-up or of a load, which
// must never be programmed: it would wipe the radio's byte and still pass
// every checksum.
using CodeplugCoverage = std::bitset<CODEPLUG_SIZE>;

// The program's working codeplug: the image the screens work on, and which of
// its cells have been filled. A radio read fills all 512, a load the cells
// its file's records gave, the codeplug editor the cells whose value it
// changed (entries that changed nothing leave them as they were).
struct WorkingCodeplug {
    CodeplugImage image{};
    CodeplugCoverage filled{};
    void reset() {
        image.fill(0);
        filled.reset();
    }
};

// The radio addresses of the cells from `from` on that `covered` leaves out,
// as ranges in ascending order: "B640-B7FF", "B600-B63F, B700", "" when
// every one of them is covered.
std::string coverage_gaps(const CodeplugCoverage& covered, int from = 0);

// One bit per checksum region whose checksum is wrong.
using ChecksumRegionMask = uint16_t;

struct ChecksumRegion {
    int16_t first_cell;      // first data cell
    int16_t checksum_cell;   // the cell after the last data cell
    ChecksumRegionMask bit;  // the region's bit in a ChecksumRegionMask
};

// A region's data cells and its checksum cell add up to 0 modulo 256.
constexpr ChecksumRegion CHECKSUM_REGIONS[] = {
    {0x000, 0x011, 1},
    {0x012, 0x03F, 2},
    {0x040, 0x1FF, 4},
};

// The regions of the mask by their number and addresses, checksum cell
// included: "region 3 (B640-B7FF)", "regions 1 (B600-B611) and 3 (B640-B7FF)".
std::string checksum_regions_text(ChecksumRegionMask mask);

// A failed verification yields CHECKSUM_ERROR_BASE + the mask: 15 to 21.
constexpr LinkStatus CHECKSUM_ERROR_BASE = 14;
constexpr LinkStatus CHECKSUM_ERROR_FIRST = CHECKSUM_ERROR_BASE + 1;
constexpr LinkStatus CHECKSUM_ERROR_LAST = CHECKSUM_ERROR_BASE + 7;

// The radio passes this program accepts: the first entry is the number of
// patterns in decimal, each further entry two characters, '*' matching any.
constexpr const char* PASS_PATTERNS[] = {"1", "**"};

// The checksum the region's checksum cell must hold.
uint16_t region_checksum(const CodeplugImage& image, const ChecksumRegion& region);

// 0 when all three checksum cells are right, else CHECKSUM_ERROR_BASE + the
// mask of the wrong regions. A cell is right only when its whole 16-bit value
// is the checksum.
LinkStatus codeplug_verify(const CodeplugImage& image);

// Writes the correct checksum into each region's checksum cell.
void codeplug_fix_checksums(CodeplugImage& image);

// The pass as lower-case hexadecimal without leading zeros ("2a", "5") into
// text, which must hold 5 characters.
void pass_format(uint16_t pass, char* text);

// 1 when the pass matches one of PASS_PATTERNS, else 0.
int16_t radio_pass_compatible(uint16_t pass);
// The same test against any table of `entries` texts laid out as PASS_PATTERNS.
int16_t pass_matches(uint16_t pass, const char* const* patterns, int entries);

}  // namespace hx
