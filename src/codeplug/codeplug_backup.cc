/*
 * Reads the radio's codeplug and saves it under the next free BKnnnnnn name. codeplug_backup runs
 * the read first and looks at the directory only once that has succeeded, then alternates between
 * backup_next_name and codeplug_save_new until a save ends in anything but FE_EXISTS. The outcome
 * keeps the read status and the save status apart, so a caller has to look at read before saved
 * means anything.
 */
#include "codeplug/codeplug_backup.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "codeplug/codeplug_file.h"
#include "codeplug/codeplug_radio.h"
#include "platform/dosfs.h"
#include "platform/host_paths.h"

namespace hx {

namespace {

// The number of a backup name BKnnnnnn, or -1 for any other name.
long backup_number(const std::string& name) {
    const std::string prefix = BACKUP_NAME_PREFIX;
    const std::size_t digits_end = prefix.size() + BACKUP_NAME_DIGITS;
    // The 4 is a dot and a three-letter extension, so BK000012.CPD has to be 12 characters long;
    // the extension itself is not compared here.
    if (name.size() != digits_end + 4) return -1;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i]) return -1;
    }
    long n = 0;
    for (std::size_t i = prefix.size(); i < digits_end; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

bool directory_exists(const std::string& dos_dir) {
    if (dos_dir.empty()) return false;
    DosFind find;
    // The attribute is tested again because a DOS search for directories returns ordinary files as
    // well.
    return dosfs().find_first(dos_dir, DOSATTR_DIRECTORY, find) && (find.attr & DOSATTR_DIRECTORY);
}

}  // namespace

bool is_dos_path(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string backup_file_path(const std::string& dir, const std::string& name) {
    const char separator = is_dos_path(dir) ? '\\' : '/';
    if (dir.empty() || dir.back() == separator) return dir + name;
    return dir + separator + name;
}

std::string backup_dir_dos(const std::string& dir) {
    if (is_dos_path(dir)) return dir;
    return host_dir_as_dos(dir);
}

std::string backup_next_name(const std::string& dos_dir, long at_least) {
    // Starting one below at_least makes it the floor: with 1 and no backups, highest stays 0 and
    // the name is BK000001. Names that backup_number rejects count as -1 and change nothing. Gaps
    // are not filled, so BK000002 and BK000007 lead to BK000008.
    long highest = at_least - 1;
    DosFind find;
    const std::string pattern = dos_dir + "\\" + BACKUP_NAME_PREFIX + "*." + CODEPLUG_FILE_TAG;
    for (bool found = dosfs().find_first(pattern, 0, find); found; found = dosfs().find_next(find)) {
        highest = std::max(highest, backup_number(find.name));
    }
    long limit = 1;
    for (int i = 0; i < BACKUP_NAME_DIGITS; ++i) limit *= 10;
    // With six digits the limit is 1000000, so once BK999999 exists the result is empty, even if
    // lower numbers are free.
    if (highest + 1 >= limit) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%s%0*ld", BACKUP_NAME_PREFIX, BACKUP_NAME_DIGITS,
                  highest + 1);
    return name;
}

BackupOutcome codeplug_backup(BusSession& bus, const Settings& settings, const std::string& dir,
                              RateSearch* search) {
    BackupOutcome outcome;
    outcome.read = codeplug_read_radio(bus, settings, outcome.held, &outcome.taken, search);
    if (outcome.read >= CHECKSUM_ERROR_FIRST && outcome.read <= CHECKSUM_ERROR_LAST) {
        outcome.checksums_wrong = true;
        // Wrong checksums become a flag and the read counts as good, so the save below still runs.
        outcome.read = LINK_OK;
    }
    if (outcome.read != LINK_OK) return outcome;

    const std::string dos_dir = backup_dir_dos(dir);
    if (!directory_exists(dos_dir)) {
        outcome.saved = FE_BAD_DIRECTORY;
        return outcome;
    }
    // The name is chosen from the listing and taken only if still free; one
    // taken meanwhile (even by something the listing does not show, such as
    // a directory) sends it on to the next number.
    long at_least = 1;
    for (;;) {
        const std::string name = backup_next_name(dos_dir, at_least);
        if (name.empty()) {
            outcome.saved = FE_OPEN;
            return outcome;
        }
        const std::string path = dos_dir + "\\" + name;
        outcome.saved = codeplug_save_new(path, outcome.held);
        if (outcome.saved == FE_EXISTS) {
            // The extension is put back because backup_number accepts only full file names. Going
            // one past the refused number guarantees progress even when the listing never shows
            // what holds it: BK000005 refused means at least 6 next.
            at_least = backup_number(name + "." + CODEPLUG_FILE_TAG) + 1;
            continue;
        }
        if (outcome.saved == FE_OK) outcome.name = name + "." + CODEPLUG_FILE_TAG;
        return outcome;
    }
}

}  // namespace hx
