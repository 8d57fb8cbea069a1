#include "help/help_state.h"

#include <cstdio>
#include <cstring>

#include "help/help_state.h"
#include "platform/dosfs_host.h"
#include "ui/screen.h"


namespace hx {

namespace {

constexpr const char* PATH_TOO_LONG = "Help text path name too long";
constexpr const char* PROBE_TEXT = "K7QUT013.HLP";  // stands for all the texts

// The host's own file system, made when first needed.
HostDosFs& host_files() {
    if (!help_state.host) help_state.host.emplace();
    return *help_state.host;
}

std::string dos_from_host(const std::string& host_path) {
    std::string dos = "C:";
    for (char c : host_path) dos += c == '/' ? '\\' : c;
    return dos;
}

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

int16_t help_path_set(const char* path) {
    if (path == nullptr) path = "";
    if (std::strlen(path) > HELP_PATH_MAX) {
        area_show(PATH_TOO_LONG, AREA_ERROR);
        return 0;
    }
    help_state.configured_path = path;
    return 1;
}

const std::string& help_path() { return help_state.configured_path; }

void help_dir_default_set(const char* dir) {
    help_state.own_dir = (dir == nullptr || *dir == '\0') ? HX_HELP_DIR : dir;
}

const std::string& help_dir_default() { return help_state.own_dir; }

std::string help_dir_locate(const char* exe_path) {
    const std::string exe = exe_path ? exe_path : "";
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        const std::string bin = exe.substr(0, slash + 1);
        for (const char* up : {"../share/hx715util/help", "../help"}) {
            const std::string candidate = bin + up;
            if (open_text(host_files(), dos_from_host(candidate + "/" + PROBE_TEXT)))
                return candidate;
        }
    }
    return HX_HELP_DIR;
}

void help_files_reset() {
    help_state.configured_path.clear();
    help_state.own_dir = HX_HELP_DIR;
}

std::string help_file_name(int16_t topic) {
    // Only the first three digits count, so the name stays 12 characters.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%0*d", 3, topic);
    std::string name = "K7QUT" + std::string(digits, 3) + ".HLP";
    if (help_state.configured_path.empty()) return name;
    std::string full = help_state.configured_path;
    if (full.back() != '\\') full += '\\';
    return full + name;
}

std::unique_ptr<DosFile> help_file_open(int16_t topic) {
    const std::string name = help_file_name(topic);
    if (std::unique_ptr<DosFile> f = open_text(dosfs(), name)) return f;
    if (!help_state.configured_path.empty()) return nullptr;
    return open_text(host_files(), dos_from_host(help_state.own_dir + "/" + name));
}

}  // namespace hx
