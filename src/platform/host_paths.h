// The host's file system where the program meets it outside the DOS file
// layer: the names in a directory, whether a path is a regular file, a host
// directory as the DOS file layer names it, and where the running program is.
#pragma once

#include <string>
#include <vector>

namespace hx {

// The names in directory `dir` (without "." and ".."), in the directory's
// own order; empty when it cannot be read.
std::vector<std::string> host_dir_names(const std::string& dir);

// `path` leads to a regular file (through links).
bool host_regular_file(const std::string& path);

// A host directory, absolute or below the current one, as the DOS file layer
// names it (on POSIX C: is the root, so /srv/b is C:\srv\b; on Windows a host
// path already is one); empty when the current directory is unknown.
std::string host_dir_as_dos(const std::string& dir);

// An absolute host path as the DOS file layer names it: /usr/share/x is
// C:\usr\share\x on POSIX (C: is the root), Z:/build/x is Z:\build\x on
// Windows.
std::string host_path_as_dos(const std::string& path);

// Where the directory part of a host path ends: the position after its last
// separator ('/', and on Windows '\\' too), or 0 when it has none.
std::size_t host_path_dir_end(const std::string& path);

// Two names of one device or file (a link, a name under /dev/serial/by-id;
// on Windows COM7 and \\.\COM7); false when either leads nowhere.
bool host_same_device(const std::string& a, const std::string& b);

// The running program's own file; empty when the host does not say.
std::string host_program_path();

}  // namespace hx
