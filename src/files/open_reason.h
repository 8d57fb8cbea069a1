// Why a file did not open for reading, in a few words for the technician: the
// path is looked at through the DOS file layer, one part at a time from its
// start, and what is wrong is named as the technician typed it. Nothing is
// changed on the disk, and the DOS error state is left as the failed open
// left it.
#pragma once

#include <string>

namespace hx {

// The reason a file the file layer could not open for reading did not open:
//   "no such file"                      every directory is there, the file is not
//   "no such directory A\B"             the first directory of the path that is missing
//   "A\F.CPD is not a directory"        a part used as a directory is a file
//   "a directory has that name"         the whole path is a directory
//   "a symbolic link to nothing"        the name is taken by a link that leads nowhere
//   "not readable (permission denied)"  the file is there and the open was refused
//   "no such drive Q:"                  the layer has no such drive
//   "drive A: not ready"                the drive is there without a disk
// or "" when none of these explains it (the file opens now, a directory that
// cannot be searched, a name with "*" or "?", an empty directory name).
// Relative paths are taken from the current directory, as the layer takes them.
std::string file_open_reason(const std::string& dos_path);

}  // namespace hx
