// The radio's codeplug backed up before programming: read, then saved in a
// directory as a new file the load dialog can list (BKnnnnnn.CPD), never over
// an earlier one. Nothing here is shown on the screen; the callers word the
// outcomes.
#pragma once

#include <string>

#include "codeplug/codeplug_image.h"
#include "codeplug/codeplug_radio.h"
#include "files/file_errors.h"
#include "link/link_status.h"

namespace hx {

constexpr const char* BACKUP_NAME_PREFIX = "BK";
constexpr int BACKUP_NAME_DIGITS = 6;  // with the prefix, the 8 characters a DOS name has

// Whether a path is a DOS one: a drive letter and a colon first.
bool is_dos_path(const std::string& path);

// A backup file as the technician names it: the directory as given (a DOS or
// a host path), then the file's name.
std::string backup_file_path(const std::string& dir, const std::string& name);

// A directory as the file layer names it: a DOS path ("C:\...") stays as it
// is, a host path (absolute, or relative to the current directory) becomes
// its DOS form on drive C:.
std::string backup_dir_dos(const std::string& dir);

// The first unused backup name in the DOS directory: BK and one more than the
// highest number there (BK000001 in an empty directory), at least BK and
// at_least; empty when all are used.
std::string backup_next_name(const std::string& dos_dir, long at_least = 1);

struct BackupOutcome {
    LinkStatus read = LINK_OK;  // the radio read: 0, or why it failed
    FileError saved = FE_OK;    // the save: 0, or why it failed
    bool checksums_wrong = false;  // the radio's own checksums were wrong; saved as read
    std::string name;              // the file's name with its extension (BKnnnnnn.CPD)
    bool taken = false;  // the read took the radio's 512 bytes (also when it failed after them)
    CodeplugImage held{};  // those bytes, as the backup saves them
};

// Reads the radio's codeplug (the radio told, the codeplug rate and back) and
// saves it in `dir` under backup_next_name, never over a file: a name another
// program took meanwhile (several radios backed up into one directory at
// once) makes it take the next one. A codeplug whose checksums are wrong is
// still saved, byte for byte, since it is what the radio held. A run's
// RateSearch, when given, goes to the read, which follows the settings.
BackupOutcome codeplug_backup(BusSession& bus, const Settings& settings, const std::string& dir,
                              RateSearch* search = nullptr);

}  // namespace hx
