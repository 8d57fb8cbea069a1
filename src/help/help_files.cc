#include "help/help_files.h"

#include <cstdio>
#include <cstring>

#include "platform/dosfs_host.h"
#include "platform/host_paths.h"
#include "ui/screen.h"

#ifndef HX_HELP_DIR
#define HX_HELP_DIR "/usr/local/share/hx715util/help"
#endif

namespace hx {

// The texts' directory compiled in. An object of its own, so that the whole
// path stays in the program as one string (an optimiser may build a string
// from a literal in pieces): the package's check finds it there.
extern const char HELP_DIR_BUILT_IN[];
const char HELP_DIR_BUILT_IN[] = HX_HELP_DIR;

namespace {

constexpr const char* PATH_TOO_LONG = "Help text path name too long";
constexpr const char* PROBE_TEXT = "K7QUT013.HLP";  // stands for all the texts

// The host's own file system, for host paths: the program's help directory
// lies outside whatever drives the program has been given.
HostDosFs& host_files(HelpFiles& files) {
    if (!files.host) files.host.emplace();
    return *files.host;
}

std::string dos_from_host(const std::string& host_path) { return host_path_as_dos(host_path); }

// A text is read only from a disk file: a device would never end.
std::unique_ptr<DosFile> open_text(DosFs& fs, const std::string& name) {
    std::unique_ptr<DosFile> f = fs.open(name, DosOpen::READ_TEXT);
    if (f && (f->device_info() & DEVINFO_CHAR_DEVICE)) {
        f->close();
        return nullptr;
    }
    return f;
}

}  // namespace

int16_t help_path_set(HelpFiles& files, const char* path) {
    if (path == nullptr) path = "";
    if (std::strlen(path) > HELP_PATH_MAX) {
        area_show(PATH_TOO_LONG, AREA_ERROR);
        return 0;
    }
    files.help_path = path;
    return 1;
}

void help_dir_default_set(HelpFiles& files, const char* dir) {
    files.own_dir = dir == nullptr ? "" : dir;
}

std::string help_dir_default(const HelpFiles& files) {
    return files.own_dir.empty() ? std::string(HELP_DIR_BUILT_IN) : files.own_dir;
}

std::string help_dir_locate(const char* exe_path) {
    const std::string exe = exe_path ? exe_path : "";
    const std::size_t dir_end = host_path_dir_end(exe);
    if (dir_end != 0) {
        HostDosFs host;
        const std::string bin = exe.substr(0, dir_end);
        for (const char* up : {"../share/hx715util/help", "../help"}) {
            const std::string candidate = bin + up;
            if (open_text(host, dos_from_host(candidate + "/" + PROBE_TEXT))) return candidate;
        }
    }
    return HELP_DIR_BUILT_IN;
}

std::string help_file_name(const HelpFiles& files, int16_t topic) {
    // Only the first three digits count, so the name stays 12 characters.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%0*d", 3, topic);
    std::string name = "K7QUT" + std::string(digits, 3) + ".HLP";
    if (files.help_path.empty()) return name;
    std::string full = files.help_path;
    if (full.back() != '\\') full += '\\';
    return full + name;
}

std::unique_ptr<DosFile> help_file_open(HelpFiles& files, int16_t topic) {
    const std::string name = help_file_name(files, topic);
    if (std::unique_ptr<DosFile> f = open_text(dosfs(), name)) return f;
    if (!files.help_path.empty()) return nullptr;
    return open_text(host_files(files), dos_from_host(help_dir_default(files) + "/" + name));
}

}  // namespace hx
