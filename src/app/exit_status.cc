/*
 * Pairs each exit status with the one line that tells a user what it means, and gives the table's
 * length beside it.
 */
#include "app/exit_status.h"

#include <iterator>

namespace hx {

// The compiler does not notice a status constant without a row, so a new one has to be added here
// too.
const ExitStatusRow EXIT_STATUSES[] = {
    {EXIT_NORMAL, "success: a normal end, the radio programmed or read"},
    {EXIT_ABORTED, "start-up aborted: terminal unusable, break trap, serial port, trace file"},
    {EXIT_USAGE, "usage: too many parameters, an unknown or misused option"},
    {EXIT_LOAD_FAILED, "the file could not be loaded or has no codeplug data; radio not contacted"},
    {EXIT_CHECKSUM_FAILED, "the file's codeplug checksums are wrong; the radio was not contacted"},
    {EXIT_PROGRAMMING_FAILED, "programming failed: the radio did not take the codeplug"},
    {EXIT_VERIFY_FAILED, "verify failed: the radio holds other bytes than were programmed"},
    {EXIT_READ_FAILED, "reading the radio failed (--read, --backup); nothing saved or programmed"},
    {EXIT_FILE_EXISTS, "the file exists and --force was not given; it was left as it was"},
    {EXIT_SAVE_FAILED, "a file, backup or shop log could not be written; nothing programmed"},
    {EXIT_DIFFERENT, "--compare: the two codeplugs differ; each differing byte was listed"},
};

// Counted here because the header declares the array without a bound, so its size is known only
// beside the initialiser.
const std::size_t EXIT_STATUS_COUNT = std::size(EXIT_STATUSES);

}  // namespace hx
