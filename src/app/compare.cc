#include "app/compare.h"

#include <cstdint>
#include <cstdio>

#include "app/console.h"
#include "app/exit_status.h"
#include "app/unattended.h"
#include "codeplug/srec.h"
#include "platform/shown_name.h"

namespace hx {

namespace {

uint8_t byte_of(const CodeplugImage& image, int cell) {
    return static_cast<uint8_t>(image[cell] & 0xFF);
}

// The bit of the checksum region that holds the cell.
ChecksumRegionMask region_bit(int cell) {
    for (const ChecksumRegion& region : CHECKSUM_REGIONS) {
        if (cell >= region.first_cell && cell <= region.checksum_cell) return region.bit;
    }
    return 0;
}

// "FLEET1.CPD right", or "the radio wrong in region 3 (B640-B7FF)": the
// side's own checksums, whatever the checksums setting (nothing is refused
// for them here).
std::string checksums_text(const CompareSide& side) {
    const LinkStatus verified = codeplug_verify(side.image);
    if (verified == LINK_OK) return shown_name(side.shown) + " right";
    return shown_name(side.shown) + " wrong in " +
           checksum_regions_text(static_cast<ChecksumRegionMask>(verified - CHECKSUM_ERROR_BASE));
}

// The radio read into the side: -1 to go on, also when its checksums are
// wrong; a failed read is said on the file's outcome line.
int radio_side(BusSession& bus, const Settings& settings, const std::string& file,
               CompareSide& side, ShopLogRecord& record) {
    side.shown = COMPARE_RADIO_SHOWN;
    uint16_t pass = 0;
    bool taken = false;
    RateSearch search = unattended_rate_search(bus, settings);
    const auto pass_read = [&record](uint16_t read) { record.pass = static_cast<uint8_t>(read); };
    const LinkStatus status =
        unattended_radio_read(bus, settings, side.image, pass, taken, search, pass_read);
    if (taken) record.sha256 = shop_log_image_sha256(side.image);
    const bool checksums_wrong = status >= CHECKSUM_ERROR_FIRST && status <= CHECKSUM_ERROR_LAST;
    if (status == LINK_OK || (taken && checksums_wrong)) return -1;
    return unattended_read_failed(bus, file, status, pass, record);
}

// A codeplug file into the side: -1 to go on, else its outcome is said.
int file_side(const Settings& settings, const char* given, CompareSide& side,
              ShopLogRecord& record) {
    SrecState file;  // interactive 0: nothing of the load is drawn
    const int loaded = unattended_load(settings, given, file, side.shown, record);
    side.image = file.file_image;
    side.covered = file.file_filled;
    return loaded;
}

}  // namespace

int compare_count(const CompareSide& a, const CompareSide& b) {
    const CodeplugCoverage both = a.covered & b.covered;
    int count = 0;
    for (int cell = 0; cell < CODEPLUG_SIZE; ++cell) {
        if (both[static_cast<std::size_t>(cell)] && byte_of(a.image, cell) != byte_of(b.image, cell))
            ++count;
    }
    return count;
}

bool compare_same(const CompareSide& a, const CompareSide& b) {
    return a.covered.all() && b.covered.all() && compare_count(a, b) == 0;
}

std::string compare_report(const CompareSide& a, const CompareSide& b) {
    const CodeplugCoverage both = a.covered & b.covered;
    std::string text;
    int count = 0;
    ChecksumRegionMask regions = 0;
    for (int cell = 0; cell < CODEPLUG_SIZE; ++cell) {
        const uint8_t a_byte = byte_of(a.image, cell);
        const uint8_t b_byte = byte_of(b.image, cell);
        if (!both[static_cast<std::size_t>(cell)] || a_byte == b_byte) continue;
        char line[40];
        std::snprintf(line, sizeof line, "%04X  %02X  %02X\n",
                      static_cast<unsigned>(CODEPLUG_BASE + cell), static_cast<unsigned>(a_byte),
                      static_cast<unsigned>(b_byte));
        text += line;
        ++count;
        regions |= region_bit(cell);
    }
    // The zeros a partial file was loaded over are not its bytes: what it
    // lacks is named, not compared.
    for (const CompareSide* side : {&a, &b}) {
        const std::string gaps = coverage_gaps(side->covered);
        if (!gaps.empty())
            text += shown_name(side->shown) + ": " + gaps + COMPARE_NOT_IN_FILE + "\n";
    }
    text += shown_name(a.shown) + ": ";
    if (count == 0) {
        text += "Same " + std::to_string(both.count()) + " bytes as " + shown_name(b.shown);
    } else {
        text += bytes_differ_text(count) + " from " + shown_name(b.shown) + ", in checksum " +
                checksum_regions_text(regions);
    }
    return text + "; checksums: " + checksums_text(a) + ", " + checksums_text(b) + "\n";
}

int unattended_compare(BusSession& bus, const Settings& settings, const char* a_given,
                       const char* b_given) {
    ShopLogRecord record = shop_log_begin(ShopOperation::COMPARE);
    CompareSide a;
    int ended = file_side(settings, a_given, a, record);
    record.file = a.shown;
    if (ended >= 0) return unattended_logged(bus, settings, record, ended);
    CompareSide b;
    ended = b_given != nullptr ? file_side(settings, b_given, b, record)
                              : radio_side(bus, settings, a.shown, b, record);
    if (ended >= 0) return unattended_logged(bus, settings, record, ended);
    const std::string report = compare_report(a, b);
    console_write(report);
    // The log's outcome is the summary, the report's last line, without its file.
    const std::size_t summary = report.rfind('\n', report.size() - 2) + 1;
    record.outcome = report.substr(summary + shown_name(a.shown).size() + 2);
    record.outcome.pop_back();
    return unattended_logged(bus, settings, record, compare_same(a, b) ? EXIT_NORMAL : EXIT_DIFFERENT);
}

}  // namespace hx
