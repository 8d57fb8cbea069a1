// Where the help texts are: the configured help directory (`help_path`, a DOS
// path of at most 64 characters, empty for the current directory), the
// program's own help directory beside its installation, and the file of each
// topic, opened through the DOS file layer. Nothing here draws, except the
// refusal of a path that is too long.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dosfs.h"

namespace hx {

constexpr std::size_t HELP_PATH_MAX = 64;

// Accepts a path of at most 64 characters (result 1); a longer one is refused
// with "Help text path name too long" and help_path keeps its value (result 0).
int16_t help_path_set(const char* path);
const std::string& help_path();

// The program's own help directory (a host path), looked in when help_path is
// empty and a text is not in the current directory. nullptr or "" puts back
// the directory compiled in at build time.
void help_dir_default_set(const char* dir);
const std::string& help_dir_default();
// The help directory that belongs to an executable: <prefix>/share/hx715util/
// help when installed under <prefix>/bin, the source tree's help/ for one run
// from a build directory inside it, else the compiled-in directory.
std::string help_dir_locate(const char* exe_path);

// Back to an empty help path and the compiled-in directory.
void help_files_reset();

// "K7QUT" + three digits + ".HLP", behind help_path and one backslash.
std::string help_file_name(int16_t topic);

// Opens the topic's file for reading in text mode; nullptr when there is no
// such disk file (a device counts as none).
std::unique_ptr<DosFile> help_file_open(int16_t topic);

}  // namespace hx
