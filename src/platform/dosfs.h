// The DOS file services the program uses: directory search with wildcards and
// attribute masks, file open for reading, for replacing and for creating, line reads with a
// limit, device information, current drive and directory, and the DOS error
// state those calls leave behind. The program installs the host file system,
// tests a temporary directory as drive C: or a double that injects faults.
// Nothing here ever climbs above a drive's root, shows a message or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx {

// DOS error codes of the last failing call.
constexpr int16_t DOSERR_NONE = 0;
constexpr int16_t DOSERR_FILE_NOT_FOUND = 2;
constexpr int16_t DOSERR_PATH_NOT_FOUND = 3;
constexpr int16_t DOSERR_ACCESS_DENIED = 5;
constexpr int16_t DOSERR_INVALID_DRIVE = 15;
constexpr int16_t DOSERR_NO_MORE_FILES = 18;
constexpr int16_t DOSERR_FILE_EXISTS = 80;
constexpr int16_t DOSERR_CRITICAL_FAIL = 83;  // failed by the critical-error handler

// Critical-error codes, stored in critical_error_code together with DOS error 83.
constexpr uint8_t CRIT_WRITE_PROTECT = 0;
constexpr uint8_t CRIT_DRIVE_NOT_READY = 2;

// Attribute bits of a directory entry and of a search mask.
constexpr uint8_t DOSATTR_READ_ONLY = 0x01;
constexpr uint8_t DOSATTR_HIDDEN = 0x02;  // names beginning with "."
constexpr uint8_t DOSATTR_SYSTEM = 0x04;
constexpr uint8_t DOSATTR_DIRECTORY = 0x10;
constexpr uint8_t DOSATTR_ARCHIVE = 0x20;  // every ordinary file
constexpr uint8_t DOSATTR_DEVICE = 0x40;   // anything that is neither a file nor a directory

// Device information of an open file: set for a character device.
constexpr uint16_t DEVINFO_CHAR_DEVICE = 0x80;

// The program-wide error state, as DOS leaves it: the critical-error handler's
// code, the DOS error code of the last failing call and the library error
// number (errno) of the last failing write or close. Calls set them only when
// they fail; callers clear them before the calls they look at.
extern uint8_t critical_error_code;
extern int16_t dos_error_code;
extern int lib_errno;
void dosfs_state_reset();

// Every call that fails with a critical error (drive not ready, write-protected
// medium) comes through here: code into critical_error_code, 83 into
// dos_error_code.
void dos_critical_fail(uint8_t code);
// The DOS error code for a host errno of a failed open or lookup.
int16_t dos_error_from_errno(int err);

// A directory search in progress: the entry found last and what is still to come.
struct DosFind {
    std::string name;  // as the host has it
    uint8_t attr = 0;

    struct Entry {
        std::string name;
        uint8_t attr;
    };
    std::vector<Entry> pending;  // entries not yet handed out, in search order
    std::size_t next = 0;
};

enum class DosOpen {
    READ_BINARY,  // bytes as they are
    READ_TEXT,    // CR LF read as LF, Ctrl-Z ends the file
    REPLACE,      // a new file that takes the name only when closed successfully
    CREATE,       // as REPLACE, but never over a file: one that has the name by the
                  // close (another program's) stays, and the close fails with 80
};

// Whether a file opened so is written.
inline bool dos_open_writes(DosOpen mode) {
    return mode == DosOpen::REPLACE || mode == DosOpen::CREATE;
}

class DosFile {
public:
    virtual ~DosFile() = default;
    // Read one line: it ends at LF, at CR LF or at a CR alone, and its line
    // end is kept (as it stands in a binary read, as LF in a text read). The
    // zero-terminated text holds at most size - 1 characters. A line whose
    // characters fit is handed on whole, with as much of its line end as fits
    // (none when the characters fill the text); of a longer line the rest is
    // dropped and its first characters are handed on with its line end. The
    // whole line end is read in every case, so a piece of a line is never
    // taken for a line.
    // Returns the number of characters placed, 0 at the end of the file or
    // after a read error; read_failed() tells the two apart.
    virtual int read_line(char* buffer, int size) = 0;
    // A read failed: what came before it is not the whole file.
    virtual bool read_failed() const { return false; }
    // Write len bytes; false on failure (lib_errno and dos_error_code set).
    virtual bool write(const char* data, std::size_t len) = 0;
    virtual uint16_t device_info() const = 0;
    // Back to the first byte; false when the file cannot be read again.
    virtual bool rewind() = 0;
    // Close the file. A replacing file is flushed to the disk and only then put
    // in the place of the old one; false when that failed (the old file is then
    // as it was). A creating file takes its name only if no file has it, else
    // false with dos_error_code 80 and lib_errno EEXIST. Destroying a file
    // without close() throws a replacement away.
    virtual bool close() = 0;
};

class DosFs {
public:
    virtual ~DosFs() = default;
    // Find the first entry matching pattern ("*" and "?" in its last part;
    // "*.*" matches every name) whose attributes the mask admits: ordinary
    // files always, hidden entries and directories only when the mask names
    // them. False with dos_error_code set when nothing is found.
    virtual bool find_first(const std::string& pattern, uint8_t mask, DosFind& find) = 0;
    // The next entry of the search; false with error 18 when there is none.
    virtual bool find_next(DosFind& find);
    // Open a file; nullptr with dos_error_code (and critical_error_code) set,
    // 80 for a file to create whose name is taken.
    virtual std::unique_ptr<DosFile> open(const std::string& path, DosOpen mode) = 0;
    // The current drive, 0 for A:, 2 for C:.
    virtual int16_t current_drive() = 0;
    // The current directory of a drive (0 = the current drive, 1 = A:...),
    // without the drive and the leading backslash ("" at the root, names in
    // upper case). False with error 15 for a drive that does not exist.
    virtual bool current_directory(int16_t drive, std::string& dir) = 0;
    // Whether the name is a symbolic link that leads nowhere: searches do not
    // see it, yet it takes the name. Only a host file system has such links.
    virtual bool dangling_link(const std::string& path) {
        (void)path;
        return false;
    }
};

// The installed DOS file services; nullptr puts back the host file system
// (drive C: is the root, its current directory the process's).
DosFs& dosfs();
void dosfs_set(DosFs* fs);

// Matching of one name against the last part of a pattern, ignoring case:
// name and pattern are split at their last ".", "*" matches any run and "?"
// one character (or nothing at the end of its part); a pattern without "."
// matches only names without an extension. "." and ".." have no extension.
bool dos_name_matches(const std::string& pattern, const std::string& name);

}  // namespace hx
