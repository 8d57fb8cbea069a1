// The file error numbers the checks and file operations report, their message
// table, and the one way the dialogs show them (the error lines, with a bell).
#pragma once

#include <cstdint>

namespace hx {

using FileError = int16_t;

constexpr FileError FE_OK = 0;
constexpr FileError FE_BAD_DIRECTORY = 1;
constexpr FileError FE_BAD_NAME = 2;
constexpr FileError FE_NO_DRIVE = 3;
constexpr FileError FE_SIZE = 4;
constexpr FileError FE_OPEN = 5;
constexpr FileError FE_READ = 6;
constexpr FileError FE_CONTENTS = 7;
constexpr FileError FE_WRITE = 8;
constexpr FileError FE_READ_ONLY = 9;
constexpr FileError FE_DISK_FULL = 10;
constexpr FileError FE_MEMORY = 11;
constexpr FileError FE_INVALID_KEY = 12;
constexpr FileError FE_EXISTS = 13;
constexpr FileError FE_PATH_TOO_LONG = 14;
constexpr FileError FE_NOT_DISK_FILE = 15;
constexpr int FILE_ERROR_COUNT = 16;

extern const char* const FILE_ERROR_TEXTS[FILE_ERROR_COUNT];

// FILE_ERROR_TEXTS[number] in AREA_MESSAGES; a number outside the table shows nothing.
void file_error_show(FileError number);

}  // namespace hx
