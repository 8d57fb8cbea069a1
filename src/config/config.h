// The configuration step: the settings from their defaults and the file
// K7Q_UTIL.CFG in the current directory. Nothing in the file is ever an
// error, the file is only read, never written, and nothing is opened here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/settings.h"

namespace hx {

constexpr const char* CONFIG_FILE_NAME = "K7Q_UTIL.CFG";
constexpr int CONFIG_LINE_BUFFER = 200;  // a line keeps at most 199 characters, the rest is dropped

// How the values of the path, colour and cursor keys reach the layers that keep
// them. The program makes hooks for the file checks, the help directory, and
// the screen's colour and cursor mode, and hands them to config_read; unset
// entries (or no hooks at all) keep the help path empty, leave the data path
// untouched and ignore colour and cursor mode. A hook may carry what it works
// on (the data path goes into the file dialogs' state of the program's
// workspace, the help path into its help viewer).
struct ConfigHooks {
    std::function<int16_t(const char* path, const char* tag)> path_check;     // 0: a directory
    std::function<int16_t(const char* path, const char* tag)> data_path_set;  // 2: unusable
    std::function<void()> data_path_default;
    std::function<int16_t(const char* path)> help_path_set;
    std::function<void(int16_t scheme)> colour_scheme_set;
    std::function<void(bool alternate)> cursor_hide_mode_set;
};

// Fill the caller's settings from their defaults and the file, the other
// layers' values through `hooks` (nullptr: all defaults): 0 when the file
// was read, 30 when there is none (the defaults stand). Nothing is opened:
// the bus session opens the port with what the settings say.
constexpr int16_t CONFIG_READ = 0;
constexpr int16_t CONFIG_NO_FILE = 30;  // CONFIG_FILE_MISSING in the status numbering
int16_t config_read(Settings& settings, const ConfigHooks* hooks = nullptr);

// A device (--device) over what the file said of serial_device and
// serial_port, after config_read; empty: the file's stand.
void config_device_override(Settings& settings, const std::string& device);

}  // namespace hx
