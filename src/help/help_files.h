// Where the help texts are: the configured help directory (`help_path`, a DOS
// path of at most 64 characters, empty for the current directory), the
// program's own help directory beside its installation, and the file of each
// topic, opened through the DOS file layer, all kept in a HelpFiles its
// owner holds (the program's help viewer). Nothing here draws, except the
// refusal of a path that is too long.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/dosfs.h"
#include "platform/dosfs_host.h"

namespace hx {

constexpr std::size_t HELP_PATH_MAX = 64;

// Where the texts are looked for.
struct HelpFiles {
    std::string help_path;          // the configured help directory ("": the current one)
    std::string own_dir;            // the program's own ("": the one compiled in)
    std::optional<HostDosFs> host;  // the host's own file system, made when first needed
};

// Accepts a path of at most 64 characters (result 1); a longer one is refused
// with "Help text path name too long" and help_path keeps its value (result 0).
int16_t help_path_set(HelpFiles& files, const char* path);

// The program's own help directory (a host path), looked in when help_path is
// empty and a text is not in the current directory. nullptr or "" puts back
// the directory compiled in at build time.
void help_dir_default_set(HelpFiles& files, const char* dir);
std::string help_dir_default(const HelpFiles& files);
// The help directory that belongs to an executable: <prefix>/share/hx715util/
// help when installed under <prefix>/bin, the source tree's help/ for one run
// from a build directory inside it, else the compiled-in directory.
std::string help_dir_locate(const char* exe_path);

// "K7QUT" + three digits + ".HLP", behind help_path and one backslash.
std::string help_file_name(const HelpFiles& files, int16_t topic);

// Opens the topic's file for reading in text mode; nullptr when there is no
// such disk file (a device counts as none).
std::unique_ptr<DosFile> help_file_open(HelpFiles& files, int16_t topic);

}  // namespace hx
