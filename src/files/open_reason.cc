#include "files/open_reason.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "files/path_text.h"
#include "platform/dosfs.h"

namespace hx {

namespace {

// Every entry a search can show: hidden ones ("." names) and directories too.
constexpr uint8_t MASK_EVERY_ENTRY = DOSATTR_DIRECTORY | DOSATTR_HIDDEN | DOSATTR_SYSTEM;

constexpr const char NO_FILE[] = "no such file";
constexpr const char NO_DIRECTORY[] = "no such directory ";
constexpr const char NOT_A_DIRECTORY[] = " is not a directory";
constexpr const char IS_A_DIRECTORY[] = "a directory has that name";
constexpr const char DANGLING_LINK[] = "a symbolic link to nothing";
constexpr const char NOT_READABLE[] = "not readable (permission denied)";
constexpr const char NO_DRIVE[] = "no such drive ";
constexpr const char DRIVE[] = "drive ";
constexpr const char NOT_READY[] = " not ready";

// The DOS error state as the caller had it, put back when the looking is over.
class DosErrorStateKept {
public:
    DosErrorStateKept() : critical_(critical_error_code), dos_(dos_error_code), lib_(lib_errno) {}
    ~DosErrorStateKept() {
        critical_error_code = critical_;
        dos_error_code = dos_;
        lib_errno = lib_;
    }
    DosErrorStateKept(const DosErrorStateKept&) = delete;
    DosErrorStateKept& operator=(const DosErrorStateKept&) = delete;

private:
    uint8_t critical_;
    int16_t dos_;
    int lib_;
};

// The file layer takes either slash as a directory separator.
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool has_drive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One part of a path, by where it stands in the path's text.
struct Part {
    std::size_t begin;
    std::size_t end;
};

// The parts after the drive and the root's backslash; the last one (the
// file's name) is always there, empty when the path ends in a separator.
std::vector<Part> path_parts(const std::string& path) {
    std::size_t begin = has_drive(path) ? 2 : 0;
    if (begin < path.size() && is_separator(path[begin])) ++begin;
    std::vector<Part> parts;
    for (std::size_t i = begin; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) continue;
        parts.push_back({begin, i});
        begin = i + 1;
    }
    return parts;
}

std::string part_name(const std::string& path, Part part) {
    return path.substr(part.begin, part.end - part.begin);
}

bool names_itself_or_parent(const std::string& name) {
    return name == "." || name == "..";
}

// What a search for a part found.
enum class Entry { DIRECTORY, OTHER, MISSING, UNKNOWN };

// Whether the directory a part stands in can be searched: in one that cannot,
// every name is "no more files" too, so a name not found there proves nothing.
bool directory_searchable(const std::string& path, Part part) {
    dosfs_state_reset();
    DosFind found;
    return dosfs().find_first(path.substr(0, part.begin) + "*.*", MASK_EVERY_ENTRY, found) ||
           dos_error_code == DOSERR_NO_MORE_FILES;
}

// The entry the path names up to the end of the part. Missing only when the
// directory it stands in was searched and had no such entry.
Entry entry_of(const std::string& path, Part part) {
    dosfs_state_reset();
    DosFind found;
    if (dosfs().find_first(path.substr(0, part.end), MASK_EVERY_ENTRY, found))
        return (found.attr & DOSATTR_DIRECTORY) ? Entry::DIRECTORY : Entry::OTHER;
    if (dos_error_code != DOSERR_NO_MORE_FILES) return Entry::UNKNOWN;
    return directory_searchable(path, part) ? Entry::MISSING : Entry::UNKNOWN;
}

// The drive's own trouble: none, no such drive, or no disk in it.
std::string drive_reason(const std::string& path) {
    int16_t number = 0;  // the current drive
    std::string drive;
    if (has_drive(path)) {
        drive = path.substr(0, 2);
        const char letter = upper(path[0]);
        if (letter < 'A' || letter > 'Z') return NO_DRIVE + drive;
        number = static_cast<int16_t>(letter - 'A' + 1);
    } else {
        drive = std::string(1, static_cast<char>('A' + dosfs().current_drive())) + ":";
    }
    dosfs_state_reset();
    std::string dir;
    if (dosfs().current_directory(number, dir)) return "";
    if (dos_error_code == DOSERR_INVALID_DRIVE) return NO_DRIVE + drive;
    if (dos_error_code == DOSERR_CRITICAL_FAIL && critical_error_code == CRIT_DRIVE_NOT_READY)
        return DRIVE + drive + NOT_READY;
    return "";
}

// A part the path goes through: nothing when it is a directory, else the reason.
std::optional<std::string> directory_reason(const std::string& path, Part part) {
    const std::string name = part_name(path, part);
    // The layer takes these as they are, and ".." never above the root.
    if (names_itself_or_parent(name)) return std::nullopt;
    // A doubled separator or a pattern: the layer looks no directory up by it.
    if (name.empty() || has_wildcard(name)) return "";
    const std::string given = path.substr(0, part.end);
    switch (entry_of(path, part)) {
    case Entry::DIRECTORY:
        return std::nullopt;
    case Entry::OTHER:
        return given + NOT_A_DIRECTORY;
    case Entry::MISSING:
        return NO_DIRECTORY + given;
    case Entry::UNKNOWN:
        break;
    }
    return "";
}

// An existing file that did not open: the layer says 5 for a refused open.
std::string readable_reason(const std::string& path) {
    dosfs_state_reset();
    auto file = dosfs().open(path, DosOpen::READ_BINARY);
    if (file) {
        file->close();
        return "";
    }
    return dos_error_code == DOSERR_ACCESS_DENIED ? NOT_READABLE : "";
}

// The last part, every directory before it being there.
std::string name_reason(const std::string& path, Part part) {
    const std::string name = part_name(path, part);
    // A path ending in a separator, a drive alone, "." or "..": a directory.
    if (name.empty() || names_itself_or_parent(name)) return IS_A_DIRECTORY;
    if (dosfs().dangling_link(path)) return DANGLING_LINK;
    if (has_wildcard(name)) return "";
    switch (entry_of(path, part)) {
    case Entry::DIRECTORY:
        return IS_A_DIRECTORY;
    case Entry::OTHER:
        return readable_reason(path);
    case Entry::MISSING:
        return NO_FILE;
    case Entry::UNKNOWN:
        break;
    }
    return "";
}

}  // namespace

std::string file_open_reason(const std::string& dos_path) {
    if (dos_path.empty()) return "";
    const DosErrorStateKept kept;
    std::string reason = drive_reason(dos_path);
    if (!reason.empty()) return reason;
    const std::vector<Part> parts = path_parts(dos_path);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::optional<std::string> stop = directory_reason(dos_path, parts[i]);
        if (stop) return *stop;
    }
    return name_reason(dos_path, parts.back());
}

}  // namespace hx
