/*
 * Moves text between a disk file and the caller's line functions, one line at a time. Loading
 * feeds each line to the reader and makes the closing call only after a complete read; both kinds
 * of save share save_lines and differ only in the open mode.
 */
#include "files/file_ops.h"

#include <cerrno>
#include <cstring>

#include "files/path_text.h"
#include "platform/dosfs.h"

namespace hx {

namespace {

std::string file_path(const std::string& name, const std::string& tag) {
    return without_trailing_blanks(name) + "." + tag;
}

FileError write_failure() {
    // A name can also turn out to be taken after the open, when a write or the close fails with
    // this code.
    if (dos_error_code == DOSERR_FILE_EXISTS) return FE_EXISTS;
    return lib_errno == ENOSPC ? FE_DISK_FULL : FE_WRITE;
}

FileError save_lines(const std::string& name, const std::string& tag, const LineWriter& writer,
                     DosOpen mode) {
    dos_error_code = DOSERR_NONE;
    critical_error_code = 0;
    std::string path = file_path(name, tag);
    // Cleared so that an ENOSPC seen by write_failure comes from this save and not from an earlier
    // one.
    lib_errno = 0;
    auto file = dosfs().open(path, mode);
    if (!file) {
        if (dos_error_code == DOSERR_FILE_EXISTS) return FE_EXISTS;
        return dos_error_code == DOSERR_CRITICAL_FAIL && critical_error_code == CRIT_WRITE_PROTECT
                   ? FE_READ_ONLY
                   : FE_OPEN;
    }
    // Every file begins with the writer's first line, however many came before.
    if (writer.restart) writer.restart();
    char line[LINE_BUFFER_SIZE];
    for (;;) {
        // A writer that returns 0 without placing text then writes nothing, instead of repeating
        // the previous line.
        line[0] = '\0';
        if (!writer.next_line || writer.next_line(line) != 0) break;
        if (!file->write(line, strnlen(line, LINE_BUFFER_SIZE))) {
            FileError e = write_failure();
            file.reset();  // the old file stays, the part written goes
            return e;
        }
    }
    // The save counts as done only if the close succeeds, so its failure is reported like a failed
    // write.
    if (!file->close()) return write_failure();
    return FE_OK;
}

}  // namespace

FileError file_load(const std::string& name, const std::string& tag, const LineReader& reader) {
    auto file = dosfs().open(file_path(name, tag), DosOpen::READ_BINARY);
    if (!file) return FE_OPEN;
    if (file->device_info() & DEVINFO_CHAR_DEVICE) {
        file->close();
        return FE_NOT_DISK_FILE;
    }
    FileError result = FE_OK;
    char line[LINE_READ_SIZE];
    // The loop stops alike at the end of the file and on a read error, so read_failed has to be
    // asked afterwards.
    while (file->read_line(line, LINE_READ_SIZE) > 0) {
        if (!reader || reader(line, 0) != 1) {
            result = FE_READ;
            break;
        }
    }
    // A file cut short by a read error is never handed over as a whole one.
    if (result == FE_OK && file->read_failed()) result = FE_READ;
    // The closing call is skipped once result holds an error, so a refused or broken file never
    // reaches the reader as finished; the reader can still refuse here.
    if (result == FE_OK && (!reader || reader("", 1) != 1)) result = FE_READ;
    file->close();
    return result;
}

FileError file_save(const std::string& name, const std::string& tag, const LineWriter& writer) {
    return save_lines(name, tag, writer, DosOpen::REPLACE);
}

FileError file_save_new(const std::string& name, const std::string& tag, const LineWriter& writer) {
    return save_lines(name, tag, writer, DosOpen::CREATE);
}

}  // namespace hx
