// The program's exit statuses: one table that --help prints, the manual page
// repeats (a test holds the two together) and every mode returns from. A
// script can tell each outcome from its number alone.
#pragma once

#include <cstddef>

namespace hx {

constexpr int EXIT_NORMAL = 0;              // done as asked
constexpr int EXIT_ABORTED = 1;             // start-up aborted (screen, trap, port, trace file)
constexpr int EXIT_USAGE = 2;               // too many parameters, an unknown or misused option
constexpr int EXIT_LOAD_FAILED = 3;         // the file could not be loaded, or holds no codeplug data
constexpr int EXIT_CHECKSUM_FAILED = 4;     // its codeplug checksums are wrong
constexpr int EXIT_PROGRAMMING_FAILED = 5;  // the radio did not take it
constexpr int EXIT_VERIFY_FAILED = 6;       // the radio holds something else than was sent
constexpr int EXIT_READ_FAILED = 7;         // reading the radio failed (--read, --backup)
constexpr int EXIT_FILE_EXISTS = 8;         // --read would replace a file without --force
constexpr int EXIT_SAVE_FAILED = 9;         // the file, backup or shop log could not be written
constexpr int EXIT_DIFFERENT = 10;          // --compare: the two codeplugs differ

// The too-many-parameters status keeps its old name.
constexpr int EXIT_TOO_MANY = EXIT_USAGE;

struct ExitStatusRow {
    int status;
    const char* meaning;  // one line, as --help and the manual page give it
};

extern const ExitStatusRow EXIT_STATUSES[];
extern const std::size_t EXIT_STATUS_COUNT;

}  // namespace hx
