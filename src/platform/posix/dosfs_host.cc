#include "platform/dosfs_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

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

// Fail the current call for a host errno as DOS would have failed it.
void fail_errno(int err) {
    if (err == EROFS)
        dos_critical_fail(CRIT_WRITE_PROTECT);
    else if (err == ENOMEDIUM)
        dos_critical_fail(CRIT_DRIVE_NOT_READY);
    else
        dos_error_code = dos_error_from_errno(err);
}

// The attribute byte of a host entry; false when the entry cannot be examined
// (a dangling link, for one), which hides it.
bool host_attr(const std::string& host_path, const std::string& name, uint8_t& attr) {
    struct stat st;
    if (::stat(host_path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode))
        attr = DOSATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        attr = DOSATTR_ARCHIVE |
               (::access(host_path.c_str(), W_OK) == 0 ? 0 : DOSATTR_READ_ONLY);
    else
        attr = DOSATTR_DEVICE;
    if (!name.empty() && name[0] == '.') attr |= DOSATTR_HIDDEN;
    return true;
}

bool mask_admits(uint8_t attr, uint8_t mask) {
    constexpr uint8_t special = DOSATTR_HIDDEN | DOSATTR_SYSTEM | DOSATTR_DIRECTORY;
    return (attr & special & ~mask) == 0;
}

// The entries of a host directory as a DOS search sees them: "." and ".."
// first below the root, then the names in order. Names holding a backslash
// cannot be reached by any DOS path and are left out.
bool read_entries(const std::string& host_dir, bool at_root, std::vector<DosFind::Entry>& out) {
    DIR* dir = ::opendir(host_dir.c_str());
    if (!dir) {
        fail_errno(errno);
        return false;
    }
    std::vector<DosFind::Entry> found;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name.find('\\') != std::string::npos) continue;
        uint8_t attr;
        if (host_attr(join(host_dir, name), name, attr)) found.push_back({name, attr});
    }
    ::closedir(dir);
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
    if (name.empty() || name.find('\\') != std::string::npos) return false;
    if (host_attr(join(host_dir, name), name, attr)) {
        host_name = name;
        return true;
    }
    DIR* dir = ::opendir(host_dir.c_str());
    if (!dir) return false;
    bool found = false;
    while (struct dirent* e = ::readdir(dir)) {
        std::string candidate = e->d_name;
        if (candidate == "." || candidate == ".." || !same_name(candidate, name)) continue;
        if (found && !name_before(candidate, host_name)) continue;
        uint8_t a;
        if (!host_attr(join(host_dir, candidate), candidate, a)) continue;
        host_name = candidate;
        attr = a;
        found = true;
    }
    ::closedir(dir);
    return found;
}

int read_retrying(int fd, char* buf, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<int>(n);
    }
}

class HostReadFile : public DosFile {
public:
    HostReadFile(int fd, bool text, uint16_t info) : fd_(fd), text_(text), info_(info) {}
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
        if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
        pos_ = len_ = 0;
        ended_ = false;
        failed_ = false;
        return true;
    }

    bool close() override {
        if (fd_ < 0) return true;
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    bool fill() {
        if (ended_ || fd_ < 0) return false;
        int n = read_retrying(fd_, buf_, sizeof buf_);
        if (n <= 0) {
            // A device with nothing waiting reads as the end, never as a wait.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) failed_ = true;
            ended_ = true;
            return false;
        }
        pos_ = 0;
        len_ = n;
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

    int fd_;
    bool text_;
    uint16_t info_;
    char buf_[4096];
    int pos_ = 0;
    int len_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Writes go to a temporary file beside the target; close() puts it in the
// target's place only when everything reached the disk. The temporary is
// unnamed where the file system allows (a save killed half-way leaves
// nothing), else named ".hx-" and six characters. Its writer holds a lock on
// it, so a named one that is unlocked and some seconds old was left by a save
// that died, and the next save into that directory removes it.
constexpr const char TEMP_PREFIX[] = ".hx-";
constexpr std::size_t TEMP_NAME_SIZE = sizeof TEMP_PREFIX - 1 + 6;
constexpr time_t TEMP_STALE_SECONDS = 10;  // far longer than a save takes

bool is_temp_name(const char* name) {
    return std::strncmp(name, TEMP_PREFIX, sizeof TEMP_PREFIX - 1) == 0 &&
           std::strlen(name) == TEMP_NAME_SIZE;
}

// Removes the temporaries of our own saves that died in this directory.
void stale_temps_remove(const std::string& dir) {
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* listing = ::fdopendir(dir_fd);
    if (listing == nullptr) {
        ::close(dir_fd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(listing)) {
        if (!is_temp_name(e->d_name)) continue;
        struct stat st;
        if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < TEMP_STALE_SECONDS) continue;  // its save may be starting
        int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held;
        if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dir_fd, e->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
}

// An unnamed file in dir, or -1 where the file system (or the system's
// /proc, which linkat needs to name it) does not have them.
int unnamed_temp_open(const std::string& dir) {
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    return ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Six letters for a temporary's name, different at each call.
std::string temp_letters() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ ::getpid();
        for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 8);
    }
    std::string letters;
    for (unsigned char r : random) letters += LETTERS[r % (sizeof LETTERS - 1)];
    return letters;
}

// Gives an unnamed temporary a hidden name in dir, for the rename.
bool unnamed_temp_link(int fd, const std::string& dir, std::string& temp) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = join(dir, TEMP_PREFIX + temp_letters());
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Gives a finished temporary the target's name unless a file has it: the
// name is taken by a hard link, which never replaces, and a named temporary
// then goes. errno of the failure, EEXIST for a taken name; 0 done.
int temp_link_new(int fd, const std::string& temp, const std::string& target) {
    if (temp.empty()) {
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return errno;
        return 0;
    }
    if (::link(temp.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temp.c_str());
    return 0;
}

class HostReplaceFile : public DosFile {
public:
    // temp is empty for an unnamed file; create: never over an existing file.
    HostReplaceFile(int fd, std::string temp, std::string target, bool create)
        : fd_(fd), temp_(std::move(temp)), target_(std::move(target)), create_(create) {}
    ~HostReplaceFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
            if (!temp_.empty()) ::unlink(temp_.c_str());
        }
    }
    int read_line(char* buffer, int size) override {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }

    bool write(const char* data, std::size_t len) override {
        if (fd_ < 0) {
            lib_errno = EBADF;
            dos_error_code = DOSERR_ACCESS_DENIED;
            return false;
        }
        while (len > 0) {
            ssize_t n = ::write(fd_, data, len);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                lib_errno = n < 0 ? errno : ENOSPC;
                dos_error_code = DOSERR_ACCESS_DENIED;
                return false;
            }
            data += n;
            len -= static_cast<std::size_t>(n);
        }
        return true;
    }

    uint16_t device_info() const override { return 0; }
    bool rewind() override { return false; }

    bool close() override {
        if (fd_ < 0) return false;
        int err = 0;
        if (::fsync(fd_) != 0) err = errno;
        if (create_) {
            if (err == 0) err = temp_link_new(fd_, temp_, target_);
            if (err == 0) temp_.clear();  // it is the target now
        } else if (err == 0 && temp_.empty() && !unnamed_temp_link(fd_, dir_name(target_), temp_)) {
            err = errno;
        }
        if (::close(fd_) != 0 && err == 0) err = errno;
        fd_ = -1;
        if (err == 0 && !create_ && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
        if (err != 0) {
            if (!temp_.empty()) ::unlink(temp_.c_str());
            lib_errno = err;
            dos_error_code = err == EEXIST ? DOSERR_FILE_EXISTS : DOSERR_ACCESS_DENIED;
            return false;
        }
        // The new name is durable once the directory is; a failure here
        // cannot undo the replacement any more.
        int dir = ::open(dir_name(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

private:
    int fd_;
    std::string temp_;
    std::string target_;
    bool create_;
};

std::string host_root_path(const std::string& root) { return root.empty() ? "/" : root; }

std::vector<std::string> split_nonempty(const std::string& text) {
    std::vector<std::string> out;
    for (auto& part : split_dos(text))
        if (!part.empty()) out.push_back(part);
    return out;
}

}  // namespace

HostDosFs::HostDosFs() {
    std::string cwd;
    std::vector<char> buf(PATH_MAX);
    if (::getcwd(buf.data(), buf.size())) cwd = buf.data();
    drives_[2] = Drive{"", split_nonempty(cwd)};
}

void HostDosFs::set_drive(char letter, const std::string& host_root, const std::string& current_dir) {
    int16_t drive = static_cast<int16_t>(fold(letter) - 'A');
    if (drive < 0 || drive >= 26) return;
    std::string root = host_root;
    while (!root.empty() && root.back() == '/') root.pop_back();
    drives_[drive] = Drive{root, split_nonempty(current_dir)};
}

void HostDosFs::remove_drive(char letter) { drives_.erase(static_cast<int16_t>(fold(letter) - 'A')); }

void HostDosFs::set_current_drive(int16_t drive) { current_drive_ = drive; }

bool HostDosFs::dangling_link(const std::string& path) {
    const int16_t kept = dos_error_code;
    Resolved r;
    const bool resolved = resolve(path, r);
    dos_error_code = kept;
    if (!resolved || r.last.empty()) return false;
    DIR* dir = ::opendir(r.host_dir.c_str());
    if (!dir) return false;
    bool dangling = false;
    while (struct dirent* e = ::readdir(dir)) {
        if (!same_name(e->d_name, r.last)) continue;
        const std::string entry = join(r.host_dir, e->d_name);
        struct stat st;
        if (::lstat(entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
            ::stat(entry.c_str(), &st) != 0)
            dangling = true;
    }
    ::closedir(dir);
    return dangling;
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
    struct stat st;
    if (::stat(host_root_path(d.root).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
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
        // Non-blocking, so that a pipe or a terminal never holds the open or a read.
        int fd = ::open(join(r.host_dir, name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fail_errno(errno);
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            dos_error_code = DOSERR_ACCESS_DENIED;
            return nullptr;
        }
        uint16_t info = DEVINFO_CHAR_DEVICE;
        if (S_ISREG(st.st_mode)) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            info = 0;
        }
        return std::make_unique<HostReadFile>(fd, mode == DosOpen::READ_TEXT, info);
    }

    if (found && mode == DosOpen::CREATE) {
        dos_error_code = DOSERR_FILE_EXISTS;
        return nullptr;
    }
    std::string target = join(r.host_dir, found ? name : r.last);
    mode_t bits;
    if (found) {
        if (attr & DOSATTR_DIRECTORY) {
            dos_error_code = DOSERR_ACCESS_DENIED;
            return nullptr;
        }
        // Through a link the file it names is replaced, and the link stays.
        char real[PATH_MAX];
        if (::realpath(target.c_str(), real)) target = real;
        struct stat st;
        if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            dos_error_code = DOSERR_ACCESS_DENIED;
            return nullptr;
        }
        if (::access(target.c_str(), W_OK) != 0) {
            if (errno == EROFS)
                dos_critical_fail(CRIT_WRITE_PROTECT);
            else
                dos_error_code = DOSERR_ACCESS_DENIED;  // a read-only file stays as it is
            return nullptr;
        }
        bits = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        bits = 0666 & ~mask;
    }
    const std::string dir = dir_name(target);
    stale_temps_remove(dir);
    std::string temp;
    int fd = unnamed_temps ? unnamed_temp_open(dir) : -1;
    if (fd < 0) {
        temp = join(dir, std::string(TEMP_PREFIX) + "XXXXXX");
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            fail_errno(errno);
            return nullptr;
        }
    }
    ::flock(fd, LOCK_EX);  // where locks are not kept, the age alone tells a live one
    ::fchmod(fd, bits);
    return std::make_unique<HostReplaceFile>(fd, temp, target, mode == DosOpen::CREATE);
}

bool HostDosFs::current_directory(int16_t drive, std::string& dir) {
    int16_t d = drive == 0 ? current_drive_ : static_cast<int16_t>(drive - 1);
    auto it = drives_.find(d);
    if (it == drives_.end()) {
        dos_error_code = DOSERR_INVALID_DRIVE;
        return false;
    }
    struct stat st;
    if (::stat(host_root_path(it->second.root).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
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
