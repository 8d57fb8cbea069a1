// The checks that decide whether the entry field may be loaded, saved or
// listed, and whether a configured directory is usable; the setting of the
// data file path from the configuration or the current directory. They clear
// and read the DOS error state; they draw nothing.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_errors.h"
#include "files/files_state.h"

namespace hx {

// On the entry field's text (trailing blanks are no part of it). tag is the
// extension the name is completed with.
FileError load_name_check(const std::string& field, const std::string& tag);  // 0, 2 or 3
FileError save_name_check(const std::string& field, const std::string& tag);  // 0, 2, 3, 13 or 15
FileError dir_spec_check(const std::string& field, const std::string& tag);   // 0, 1 or 3

// A configured path: 0 an existing directory or a drive root, 1 path + "." +
// tag is an existing file, 2 unusable, 3 neither for another reason.
constexpr int16_t PATH_DIRECTORY = 0;
constexpr int16_t PATH_DATA_FILE = 1;
constexpr int16_t PATH_UNUSABLE = 2;
constexpr int16_t PATH_OTHER = 3;
int16_t path_check(const std::string& path, const std::string& tag);

// data_file_path from a configured path (the path_check result is returned):
// the path itself, its directory with the trailing backslash for 3, empty for 2.
int16_t data_path_set(FileDialogState& files, const std::string& path, const std::string& tag);
// data_file_path := the current drive and its current directory. A directory
// too deep for 63 characters gives its deepest ancestor that fits.
void data_path_default(FileDialogState& files);

}  // namespace hx
