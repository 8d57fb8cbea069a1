/*
 * Judges path texts by running DOS directory searches and reading the error codes they leave,
 * which tells a free name, a bad path and an unready drive apart. Each check tests the text first,
 * clears the shared codes it will read, searches, and looks at the drive error before it uses the
 * search result. A code left over from earlier work would otherwise decide the answer.
 * data_path_set turns the verdict of path_check into the stored data file path.
 */
#include "files/file_checks.h"

#include "files/path_text.h"
#include "platform/dosfs.h"

namespace hx {

namespace {

constexpr uint8_t MASK_FILES = 0;
constexpr uint8_t MASK_WITH_DIRECTORIES = DOSATTR_DIRECTORY;

bool drive_colon_backslash(const std::string& text) {
    return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

// A name to load or save: "X:\" in front, and nothing in the last part that
// would make it more than one file or give it an extension of its own.
bool name_syntax_ok(const std::string& name) {
    // Only the last part is searched, so a dot in a directory name passes: C:\A.B\JOB is accepted,
    // while C:\JOB.TXT and C:\JO* are refused.
    return drive_colon_backslash(name) && path_last_part(name).find_first_of(".*?") == std::string::npos;
}

bool search(const std::string& pattern, uint8_t mask, DosFind& found) {
    return dosfs().find_first(pattern, mask, found);
}

bool search(const std::string& pattern, uint8_t mask) {
    DosFind found;
    return search(pattern, mask, found);
}

}  // namespace

FileError load_name_check(const std::string& field, const std::string& tag) {
    std::string name = without_trailing_blanks(field);
    if (!name_syntax_ok(name)) return FE_BAD_NAME;
    critical_error_code = 0;
    bool found = search(name + "." + tag, MASK_FILES);
    if (critical_error_code == CRIT_DRIVE_NOT_READY) return FE_NO_DRIVE;
    return found ? FE_OK : FE_BAD_NAME;
}

FileError save_name_check(const std::string& field, const std::string& tag) {
    std::string name = without_trailing_blanks(field);
    if (!name_syntax_ok(name)) return FE_BAD_NAME;
    std::string path = name + "." + tag;
    critical_error_code = 0;
    dos_error_code = DOSERR_NONE;
    bool found = search(path, MASK_FILES);
    if (critical_error_code == CRIT_DRIVE_NOT_READY) return FE_NO_DRIVE;
    // Only the code for no more files is taken as a free name; a search that failed with another
    // code, such as a path not found, refuses the name.
    if (!found) return dos_error_code == DOSERR_NO_MORE_FILES ? FE_OK : FE_BAD_NAME;
    auto file = dosfs().open(path, DosOpen::READ_TEXT);
    // The match may be a character device, which only the open handle can tell. If the open fails,
    // the name still counts as existing.
    bool device = file && (file->device_info() & DEVINFO_CHAR_DEVICE);
    if (file) file->close();
    return device ? FE_NOT_DISK_FILE : FE_EXISTS;
}

FileError dir_spec_check(const std::string& field, const std::string& tag) {
    std::string text = without_trailing_blanks(field);
    if (!drive_colon_backslash(text)) return FE_BAD_DIRECTORY;
    std::string last = path_last_part(text);
    if (!last.empty() && last[0] == '.') return FE_BAD_DIRECTORY;
    dos_error_code = DOSERR_NONE;
    critical_error_code = 0;
    lib_errno = 0;
    bool found = search(text, MASK_WITH_DIRECTORIES);
    if (critical_error_code == CRIT_DRIVE_NOT_READY) return FE_NO_DRIVE;
    if (has_wildcard(text)) return dos_error_code == DOSERR_PATH_NOT_FOUND ? FE_BAD_DIRECTORY : FE_OK;
    if (found) return FE_OK;
    // An empty root has no entry to find, so C:\, three characters long, is accepted on this code.
    if (dos_error_code == DOSERR_NO_MORE_FILES && text.size() == 3) return FE_OK;
    dos_error_code = DOSERR_NONE;
    return search(text + "." + tag, MASK_FILES) ? FE_OK : FE_BAD_DIRECTORY;
}

int16_t path_check(const std::string& path, const std::string& tag) {
    if (!drive_colon_backslash(path) || path.size() > DATA_PATH_MAX) return PATH_UNUSABLE;
    std::string last = path_last_part(path);
    if (!last.empty() && last[0] == '.') return PATH_UNUSABLE;
    // A pattern names no directory, however the search answers it.
    if (has_wildcard(path)) return PATH_UNUSABLE;
    // A directory named with a final backslash is the same directory.
    std::string dir = path;
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    critical_error_code = 0;
    dos_error_code = DOSERR_NONE;
    DosFind found;
    bool ok = search(dir, MASK_WITH_DIRECTORIES, found);
    if (critical_error_code == CRIT_DRIVE_NOT_READY || dos_error_code == DOSERR_INVALID_DRIVE)
        return PATH_UNUSABLE;
    // The mask admits directories besides plain files, so a match alone is not enough and the
    // attribute decides.
    if (ok && (found.attr & DOSATTR_DIRECTORY)) return PATH_DIRECTORY;
    if (!ok && dos_error_code == DOSERR_NO_MORE_FILES && path.size() == 3) return PATH_DIRECTORY;
    dos_error_code = DOSERR_NONE;
    if (search(path + "." + tag, MASK_FILES)) return PATH_DATA_FILE;
    if (dos_error_code == DOSERR_FILE_NOT_FOUND || dos_error_code == DOSERR_PATH_NOT_FOUND)
        return PATH_UNUSABLE;
    return PATH_OTHER;
}

int16_t data_path_set(FileDialogState& files, const std::string& path, const std::string& tag) {
    int16_t r = path_check(path, tag);
    files.data_file_path = r == PATH_UNUSABLE ? std::string() : path;
    if (r == PATH_OTHER) {
        std::size_t cut = files.data_file_path.rfind('\\');
        // C:\DATA\NEW is stored as C:\DATA\, the backslash included.
        if (cut != std::string::npos) files.data_file_path.resize(cut + 1);
    }
    return r;
}

void data_path_default(FileDialogState& files) {
    int16_t drive = dosfs().current_drive();
    std::string dir;
    if (!dosfs().current_directory(0, dir)) dir.clear();
    std::string path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
    while (path.size() > DATA_PATH_MAX) {
        std::size_t cut = path.rfind('\\');
        // Each round drops the last component. When the last backslash is the one at index 2, the
        // length becomes 3, so the root survives and the loop ends.
        path.resize(cut > 3 ? cut : 3);
    }
    files.data_file_path = path;
}

}  // namespace hx
