/*
 * Stateless path helpers over POSIX calls, which look up files and rewrite host paths in DOS form,
 * with C: in front and slashes turned round. A failed call yields an empty result or false,
 * without the reason.
 */
#include "platform/host_paths.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace hx {

std::vector<std::string> host_dir_names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            names.emplace_back(entry->d_name);
        }
        closedir(d);
    }
    return names;
}

bool host_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string host_path_as_dos(const std::string& path) {
    std::string dos = "C:";
    for (char c : path) dos += c == '/' ? '\\' : c;
    return dos;
}

// The length of the directory part, its slash included: 5 for "/dev/x", 0 without a slash.
std::size_t host_path_dir_end(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string host_dir_as_dos(const std::string& dir) {
    std::string host = dir;
    if (host.empty() || host[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return {};
        host = std::string(cwd) + "/" + host;
    }
    // An empty dir is by now the working directory plus a slash. Trailing backslashes are dropped,
    // but a size of 3 is kept, so "/" stays "C:\".
    std::string dos = "C:";
    for (char c : host) dos += c == '/' ? '\\' : c;
    while (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
    return dos;
}

bool host_same_device(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    // Character devices compare by device number, so two separate nodes for one device match.
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string host_program_path() {
    char buf[4096];
    // readlink writes no terminator, so the string is built from n.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace hx
