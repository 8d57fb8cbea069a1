#include "files/file_errors.h"

#include "ui/screen.h"

namespace hx {

const char* const FILE_ERROR_TEXTS[FILE_ERROR_COUNT] = {
    "No Problems !",                     // FE_OK
    "Invalid specification",             // FE_BAD_DIRECTORY
    "Invalid specification",             // FE_BAD_NAME
    "Cannot access specified Drive",     // FE_NO_DRIVE
    "File size incorrect",               // FE_SIZE
    "Error opening file",                // FE_OPEN
    "Error reading file",                // FE_READ
    "File contents invalid",             // FE_CONTENTS
    "Error writing to disk",             // FE_WRITE
    "Disk is Read Only",                 // FE_READ_ONLY
    "Insufficient disk space",           // FE_DISK_FULL
    "Insufficient memory",               // FE_MEMORY
    "Invalid key",                       // FE_INVALID_KEY
    "",                                  // FE_EXISTS: answered by the overwrite question
    "Path Length too long",              // FE_PATH_TOO_LONG
    "Specification is not a disk file",  // FE_NOT_DISK_FILE
};

void file_error_show(FileError number) {
    if (number < 0 || number >= FILE_ERROR_COUNT) return;
    area_show(FILE_ERROR_TEXTS[number], AREA_MESSAGES);
}

}  // namespace hx
