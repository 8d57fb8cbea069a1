// Two codeplugs compared byte by byte from the command line: two codeplug
// files, or a file and the radio. Standard output gets one line per differing
// address and a summary; the exit status says whether they differ. Nothing is
// written to a file or to the radio, and nothing is drawn.
#pragma once

#include <string>

#include "codeplug/codeplug_image.h"
#include "config/settings.h"
#include "link/bus_session.h"

namespace hx {

// What the summary calls the radio.
constexpr const char* COMPARE_RADIO_SHOWN = "the radio";

// One side of a comparison: its name in the output, its bytes, and which of
// them it has (a file may give only some; a radio gives all).
struct CompareSide {
    std::string shown;  // "FLEET1.CPD" or COMPARE_RADIO_SHOWN
    CodeplugImage image{};
    CodeplugCoverage covered = CodeplugCoverage().set();
};

// After the ranges a file does not give: "B640-B7FF not in the file - not compared".
constexpr const char* COMPARE_NOT_IN_FILE = " not in the file - not compared";

// How many of the bytes both sides have differ.
int compare_count(const CompareSide& a, const CompareSide& b);
// Whether the two are the same codeplug: every byte on both sides, and equal.
bool compare_same(const CompareSide& a, const CompareSide& b);

// Each differing address in ascending order ("B61E  3C  7C": the address,
// a's byte, b's byte), for each side that lacks some bytes a line naming
// their ranges (which are not compared), then the summary line, which begins
// with a's name: the count and the checksum regions the bytes lie in, or that
// the bytes compared (all 512, or fewer) are the same; then whether each
// side's checksums are right.
std::string compare_report(const CompareSide& a, const CompareSide& b);

// Compares codeplug file `a` with file `b`, or with the radio when `b` is
// nullptr (read as --read reads it). A file or a radio whose checksums are
// wrong is compared all the same. EXIT_NORMAL when the bytes are the same,
// EXIT_DIFFERENT when they differ or a file lacks some of them; a file or link error has the outcome line
// and status it has when programming or reading.
int unattended_compare(BusSession& bus, const Settings& settings, const char* a, const char* b);

}  // namespace hx
