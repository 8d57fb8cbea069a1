// The DOS file layer on Windows: drive letters and backslashes are the
// host's own, so each drive is its root ("C:") unless a test maps it to a
// directory, and the process's current drive and directory are the layer's.
// Names are looked up ignoring case as on POSIX (the file system mostly does
// so itself). A replacement is written to a hidden temporary beside the
// target (hidden by its leading dot, as every such name is here), flushed to
// the disk and then moved into the target's place; the
// temporary is held open without leave to delete it, so a save that died is
// told by an old temporary that can be deleted.
#include "platform/dosfs_host.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32/wide.h"

namespace hx {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool has_wild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Names in case-folded order, the byte order deciding between equals, so that
// every search yields the same order whatever order the host keeps.
bool name_before(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(fold(a[i]));
        unsigned char y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string dir_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<std::string> split_dos(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (is_sep(c))
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Fail the current call for a Win32 error as DOS would have failed it.
void fail_win32(DWORD error) {
    if (error == ERROR_WRITE_PROTECT)
        dos_critical_fail(CRIT_WRITE_PROTECT);
    else if (error == ERROR_NOT_READY)
        dos_critical_fail(CRIT_DRIVE_NOT_READY);
    else
        dos_error_code = dos_error_from_errno(errno_from_win32(error));
}

std::wstring wide(const std::string& path) { return wide_from_utf8(path); }

bool host_dir_exists(const std::string& path) {
    std::string probe = path;
    if (probe.size() == 2 && probe[1] == ':') probe += '/';  // "C:" alone is the current directory
    const DWORD attr = GetFileAttributesW(wide(probe).c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The attribute byte of what the host's attributes say.
uint8_t dos_attr(DWORD attr, const std::string& name) {
    uint8_t out;
    if (attr & FILE_ATTRIBUTE_DIRECTORY)
        out = DOSATTR_DIRECTORY;
    else if (attr & FILE_ATTRIBUTE_DEVICE)
        out = DOSATTR_DEVICE;
    else
        out = DOSATTR_ARCHIVE | ((attr & FILE_ATTRIBUTE_READONLY) ? DOSATTR_READ_ONLY : 0);
    if (attr & FILE_ATTRIBUTE_HIDDEN) out |= DOSATTR_HIDDEN;
    if (attr & FILE_ATTRIBUTE_SYSTEM) out |= DOSATTR_SYSTEM;
    if (!name.empty() && name[0] == '.') out |= DOSATTR_HIDDEN;
    return out;
}

// The names in a host directory with their attributes; false (GetLastError
// set) when it cannot be read.
bool list_dir(const std::string& host_dir, std::vector<DosFind::Entry>& out) {
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(wide(join(host_dir, "*")).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = utf8_from_wide(data.cFileName);
        if (name == "." || name == "..") continue;
        out.push_back({name, dos_attr(data.dwFileAttributes, name)});
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return true;
}

bool mask_admits(uint8_t attr, uint8_t mask) {
    constexpr uint8_t special = DOSATTR_HIDDEN | DOSATTR_SYSTEM | DOSATTR_DIRECTORY;
    return (attr & special & ~mask) == 0;
}

// The entries of a host directory as a DOS search sees them: "." and ".."
// first below the root, then the names in order.
bool read_entries(const std::string& host_dir, bool at_root, std::vector<DosFind::Entry>& out) {
    std::vector<DosFind::Entry> found;
    if (!list_dir(host_dir, found)) {
        fail_win32(GetLastError());
        return false;
    }
    std::sort(found.begin(), found.end(),
              [](const DosFind::Entry& a, const DosFind::Entry& b) { return name_before(a.name, b.name); });
    out.clear();
    if (!at_root) {
        out.push_back({".", DOSATTR_DIRECTORY});
        out.push_back({"..", DOSATTR_DIRECTORY});
    }
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

// Find one name in a host directory: the exact name first, else the first
// name equal to it ignoring case.
bool lookup(const std::string& host_dir, bool at_root, const std::string& name,
            std::string& host_name, uint8_t& attr) {
    if (name == "." || name == "..") {
        if (at_root) return false;
        host_name = name;
        attr = DOSATTR_DIRECTORY;
        return true;
    }
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
    std::vector<DosFind::Entry> entries;
    if (!list_dir(host_dir, entries)) return false;
    bool found = false;
    for (const DosFind::Entry& e : entries) {
        if (e.name == name) {
            host_name = e.name;
            attr = e.attr;
            return true;
        }
        if (!same_name(e.name, name)) continue;
        if (found && !name_before(e.name, host_name)) continue;
        host_name = e.name;
        attr = e.attr;
        found = true;
    }
    return found;
}

class HostReadFile : public DosFile {
public:
    HostReadFile(HANDLE h, bool text, uint16_t info) : h_(h), text_(text), info_(info) {}
    ~HostReadFile() override { close(); }

    int read_line(char* buffer, int size) override {
        if (!buffer || size <= 0) return 0;
        const int room = size - 1;
        int count = 0;
        bool dropped = false;  // a character of the line found no room
        const char* end = "";
        for (;;) {
            int c = get();
            if (c < 0) break;
            if (text_ && c == 0x1A) {
                ended_ = true;
                break;
            }
            if (c == '\n') {
                end = "\n";
                break;
            }
            if (c == '\r') {
                const bool crlf = peek() == '\n';
                if (crlf) get();
                end = text_ ? "\n" : crlf ? "\r\n" : "\r";
                break;
            }
            if (count < room)
                buffer[count++] = static_cast<char>(c);
            else
                dropped = true;
        }
        // A line that fits keeps every character and as much of its line end
        // as fits; the rest of the line end is read all the same, so it never
        // comes back as an empty line. Only a line cut short gives up its last
        // kept characters to its line end, which marks where the line ended.
        const int end_length = static_cast<int>(std::strlen(end));
        if (dropped) count = std::max(0, room - end_length);
        for (int i = 0; i < end_length && count < room; ++i) buffer[count++] = end[i];
        buffer[count] = '\0';
        return count;
    }

    bool write(const char*, std::size_t) override {
        lib_errno = EBADF;
        dos_error_code = DOSERR_ACCESS_DENIED;
        return false;
    }

    uint16_t device_info() const override { return info_; }
    bool read_failed() const override { return failed_; }

    bool rewind() override {
        LARGE_INTEGER zero{};
        if (h_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(h_, zero, nullptr, FILE_BEGIN)) return false;
        pos_ = len_ = 0;
        ended_ = false;
        failed_ = false;
        return true;
    }

    bool close() override {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        const bool closed = CloseHandle(h_) != FALSE;
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    bool fill() {
        if (ended_ || h_ == INVALID_HANDLE_VALUE) return false;
        DWORD n = 0;
        if (!ReadFile(h_, buf_, sizeof buf_, &n, nullptr) || n == 0) {
            const DWORD error = n == 0 ? GetLastError() : ERROR_SUCCESS;
            if (error != ERROR_SUCCESS && error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE)
                failed_ = true;
            ended_ = true;
            return false;
        }
        pos_ = 0;
        len_ = static_cast<int>(n);
        return true;
    }
    int peek() {
        if (pos_ == len_ && !fill()) return -1;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    int get() {
        int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }

    HANDLE h_;
    bool text_;
    uint16_t info_;
    char buf_[4096];
    int pos_ = 0;
    int len_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

constexpr const char TEMP_PREFIX[] = ".hx-";
constexpr std::size_t TEMP_NAME_SIZE = sizeof TEMP_PREFIX - 1 + 6;
constexpr ULONGLONG TEMP_STALE_100NS = 10ull * 10000000ull;  // far longer than a save takes

bool is_temp_name(const std::string& name) {
    return name.compare(0, sizeof TEMP_PREFIX - 1, TEMP_PREFIX) == 0 &&
           name.size() == TEMP_NAME_SIZE;
}

ULONGLONG now_100ns() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Removes the temporaries of our own saves that died in this directory: a
// live one is held open without leave to delete it.
void stale_temps_remove(const std::string& dir) {
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(wide(join(dir, ".hx-*")).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return;
    const ULONGLONG now = now_100ns();
    do {
        const std::string name = utf8_from_wide(data.cFileName);
        if (!is_temp_name(name) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const ULONGLONG written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime;
        if (now - written < TEMP_STALE_100NS) continue;  // its save may be starting
        DeleteFileW(wide(join(dir, name)).c_str());
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

// Six letters for a temporary's name, from the counter, the process and the
// attempt: different for each attempt even within one tick of the counter.
std::string temp_letters(int attempt) {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    ULONGLONG bits =
        (static_cast<ULONGLONG>(counter.QuadPart) ^ GetCurrentProcessId()) * 0x9E3779B97F4A7C15ull +
        static_cast<ULONGLONG>(attempt);
    std::string letters;
    for (int i = 0; i < 6; ++i) {
        letters += LETTERS[(bits >> 16) % (sizeof LETTERS - 1)];
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
    }
    return letters;
}

class HostReplaceFile : public DosFile {
public:
    // create: never over an existing file.
    HostReplaceFile(HANDLE h, std::string temp, std::string target, bool create)
        : h_(h), temp_(std::move(temp)), target_(std::move(target)), create_(create) {}
    ~HostReplaceFile() override {
        if (h_ != INVALID_HANDLE_VALUE) {
            CloseHandle(h_);
            DeleteFileW(wide(temp_).c_str());
        }
    }
    int read_line(char* buffer, int size) override {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }

    bool write(const char* data, std::size_t len) override {
        if (h_ == INVALID_HANDLE_VALUE) {
            lib_errno = EBADF;
            dos_error_code = DOSERR_ACCESS_DENIED;
            return false;
        }
        while (len > 0) {
            DWORD n = 0;
            const DWORD asked = len > 0x10000000u ? 0x10000000u : static_cast<DWORD>(len);
            if (!WriteFile(h_, data, asked, &n, nullptr) || n == 0) {
                lib_errno = n == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC
                                                                      : errno_from_win32(GetLastError());
                dos_error_code = DOSERR_ACCESS_DENIED;
                return false;
            }
            data += n;
            len -= n;
        }
        return true;
    }

    uint16_t device_info() const override { return 0; }
    bool rewind() override { return false; }

    bool close() override {
        if (h_ == INVALID_HANDLE_VALUE) return false;
        DWORD error = FlushFileBuffers(h_) ? ERROR_SUCCESS : GetLastError();
        if (!CloseHandle(h_) && error == ERROR_SUCCESS) error = GetLastError();
        h_ = INVALID_HANDLE_VALUE;
        if (error == ERROR_SUCCESS) {
            const DWORD how = MOVEFILE_WRITE_THROUGH | (create_ ? 0 : MOVEFILE_REPLACE_EXISTING);
            if (!MoveFileExW(wide(temp_).c_str(), wide(target_).c_str(), how)) error = GetLastError();
        }
        if (error != ERROR_SUCCESS) {
            DeleteFileW(wide(temp_).c_str());
            lib_errno = errno_from_win32(error);
            dos_error_code = lib_errno == EEXIST ? DOSERR_FILE_EXISTS : DOSERR_ACCESS_DENIED;
            return false;
        }
        return true;
    }

private:
    HANDLE h_;
    std::string temp_;
    std::string target_;
    bool create_;
};

std::string host_root_path(const std::string& root) { return root.empty() ? "C:" : root; }

std::vector<std::string> split_nonempty(const std::string& text) {
    std::vector<std::string> out;
    for (auto& part : split_dos(text))
        if (!part.empty()) out.push_back(part);
    return out;
}

}  // namespace

HostDosFs::HostDosFs() {
    const DWORD letters = GetLogicalDrives();
    for (int16_t d = 0; d < 26; ++d) {
        if (letters & (1u << d)) drives_[d] = Drive{std::string(1, static_cast<char>('A' + d)) + ":", {}};
    }
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buffer)), buffer);
    const std::string cwd = n > 0 && n < std::size(buffer) ? utf8_from_wide(buffer) : std::string();
    if (cwd.size() >= 2 && cwd[1] == ':') {
        const int16_t d = static_cast<int16_t>(fold(cwd[0]) - 'A');
        if (d >= 0 && d < 26) {
            drives_[d] = Drive{cwd.substr(0, 2), split_nonempty(cwd.substr(2))};
            current_drive_ = d;
        }
    }
}

void HostDosFs::set_drive(char letter, const std::string& host_root, const std::string& current_dir) {
    int16_t drive = static_cast<int16_t>(fold(letter) - 'A');
    if (drive < 0 || drive >= 26) return;
    std::string root = host_root;
    while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    drives_[drive] = Drive{root, split_nonempty(current_dir)};
}

void HostDosFs::remove_drive(char letter) { drives_.erase(static_cast<int16_t>(fold(letter) - 'A')); }

void HostDosFs::set_current_drive(int16_t drive) { current_drive_ = drive; }

// Windows links are rare on a shop's PC and a dangling one fails its open
// like a missing file: none is told apart.
bool HostDosFs::dangling_link(const std::string& path) {
    (void)path;
    return false;
}

bool HostDosFs::resolve(const std::string& path, Resolved& out) {
    if (path.find('\0') != std::string::npos) {
        dos_error_code = DOSERR_PATH_NOT_FOUND;
        return false;
    }
    int16_t drive = current_drive_;
    std::string rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = fold(path[0]);
        if (letter < 'A' || letter > 'Z') {
            dos_error_code = DOSERR_INVALID_DRIVE;
            return false;
        }
        drive = static_cast<int16_t>(letter - 'A');
        rest = path.substr(2);
    }
    auto it = drives_.find(drive);
    if (it == drives_.end()) {
        dos_error_code = DOSERR_INVALID_DRIVE;
        return false;
    }
    const Drive& d = it->second;
    if (!host_dir_exists(host_root_path(d.root))) {
        dos_critical_fail(CRIT_DRIVE_NOT_READY);
        return false;
    }

    std::vector<std::string> parts = split_dos(rest);
    bool absolute = !rest.empty() && is_sep(rest[0]);
    if (absolute) parts.erase(parts.begin());

    std::vector<std::string> names;  // host names of the directories walked so far
    auto here = [&] {
        std::string dir = host_root_path(d.root);
        for (auto& n : names) dir = join(dir, n);
        return dir;
    };
    auto enter = [&](const std::string& part) {
        if (part == ".") return true;
        if (part == "..") {
            if (!names.empty()) names.pop_back();  // never above the root
            return true;
        }
        if (part.empty() || has_wild(part)) return false;
        std::string host_name;
        uint8_t attr;
        if (!lookup(here(), names.empty(), part, host_name, attr) || !(attr & DOSATTR_DIRECTORY))
            return false;
        names.push_back(host_name);
        return true;
    };
    if (!absolute)
        for (auto& part : d.cwd)
            if (!enter(part)) {
                dos_error_code = DOSERR_PATH_NOT_FOUND;
                return false;
            }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (!enter(parts[i])) {
            dos_error_code = DOSERR_PATH_NOT_FOUND;
            return false;
        }
    out.host_dir = here();
    out.at_root = names.empty();
    out.last = parts.back();
    return true;
}

bool HostDosFs::find_first(const std::string& pattern, uint8_t mask, DosFind& find) {
    find = DosFind{};
    Resolved r;
    if (!resolve(pattern, r)) return false;
    std::vector<DosFind::Entry> entries;
    if (r.last.empty()) {
        // A path ending in a backslash, a drive root among them, names no entry.
    } else if (!has_wild(r.last)) {
        std::string name;
        uint8_t attr;
        if (lookup(r.host_dir, r.at_root, r.last, name, attr) && mask_admits(attr, mask))
            entries.push_back({name, attr});
    } else {
        std::vector<DosFind::Entry> all;
        if (!read_entries(r.host_dir, r.at_root, all)) return false;
        for (auto& e : all)
            if (mask_admits(e.attr, mask) && dos_name_matches(r.last, e.name)) entries.push_back(e);
    }
    if (entries.empty()) {
        dos_error_code = DOSERR_NO_MORE_FILES;
        return false;
    }
    find.pending = std::move(entries);
    return find_next(find);
}

std::unique_ptr<DosFile> HostDosFs::open(const std::string& path, DosOpen mode) {
    Resolved r;
    if (!resolve(path, r)) return nullptr;
    if (r.last.empty() || has_wild(r.last)) {
        dos_error_code = DOSERR_FILE_NOT_FOUND;
        return nullptr;
    }
    // A DOS name has a name before its extension: ".CPD" (a dialog's field
    // left at "C:\DATA\") would be a hidden file no search ever shows again.
    if (r.last == "." || r.last == ".." || (dos_open_writes(mode) && r.last[0] == '.')) {
        dos_error_code = DOSERR_ACCESS_DENIED;
        return nullptr;
    }
    std::string name;
    uint8_t attr = 0;
    bool found = lookup(r.host_dir, r.at_root, r.last, name, attr);

    if (!dos_open_writes(mode)) {
        if (!found) {
            dos_error_code = DOSERR_FILE_NOT_FOUND;
            return nullptr;
        }
        if (attr & DOSATTR_DIRECTORY) {
            dos_error_code = DOSERR_ACCESS_DENIED;
            return nullptr;
        }
        const HANDLE h = CreateFileW(wide(join(r.host_dir, name)).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            fail_win32(GetLastError());
            return nullptr;
        }
        const uint16_t info = GetFileType(h) == FILE_TYPE_DISK ? 0 : DEVINFO_CHAR_DEVICE;
        return std::make_unique<HostReadFile>(h, mode == DosOpen::READ_TEXT, info);
    }

    if (found && mode == DosOpen::CREATE) {
        dos_error_code = DOSERR_FILE_EXISTS;
        return nullptr;
    }
    const std::string target = join(r.host_dir, found ? name : r.last);
    if (found) {
        if (attr & (DOSATTR_DIRECTORY | DOSATTR_DEVICE)) {
            dos_error_code = DOSERR_ACCESS_DENIED;
            return nullptr;
        }
        if (attr & DOSATTR_READ_ONLY) {
            dos_error_code = DOSERR_ACCESS_DENIED;  // a read-only file stays as it is
            return nullptr;
        }
    }
    const std::string dir = dir_name(target);
    stale_temps_remove(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = join(dir, std::string(TEMP_PREFIX) + temp_letters(attempt));
        const HANDLE h = CreateFileW(wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            return std::make_unique<HostReplaceFile>(h, temp, target, mode == DosOpen::CREATE);
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            fail_win32(error);
            return nullptr;
        }
    }
    dos_error_code = DOSERR_ACCESS_DENIED;
    return nullptr;
}

bool HostDosFs::current_directory(int16_t drive, std::string& dir) {
    int16_t d = drive == 0 ? current_drive_ : static_cast<int16_t>(drive - 1);
    auto it = drives_.find(d);
    if (it == drives_.end()) {
        dos_error_code = DOSERR_INVALID_DRIVE;
        return false;
    }
    if (!host_dir_exists(host_root_path(it->second.root))) {
        dos_critical_fail(CRIT_DRIVE_NOT_READY);
        return false;
    }
    dir.clear();
    for (auto& part : it->second.cwd) {
        if (!dir.empty()) dir += '\\';
        for (char c : part) dir += fold(c);
    }
    return true;
}

}  // namespace hx
