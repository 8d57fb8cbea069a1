// The configuration step: the settings from their defaults and the file
// K7Q_UTIL.CFG in the current directory, then the serial port opened once with
// the final settings (and reopened by the rate switch). Nothing in the file is
// ever an error, and the file is only read, never written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/link_status.h"
#include "serial/serial.h"

namespace hx {

constexpr const char* CONFIG_FILE_NAME = "K7Q_UTIL.CFG";
constexpr int CONFIG_LINE_BUFFER = 200;  // a line keeps at most 199 characters, the rest is dropped

// How the values of the path, colour and cursor keys reach the layers that keep
// them. The program installs the file checks and the help directory; unset
// entries keep the help path empty, leave the data path untouched, and hand
// colour and cursor mode to the screen toolkit.
// A hook may carry what it works on (the data path goes into the file
// dialogs' state of the program's workspace).
struct ConfigHooks {
    std::function<int16_t(const char* path, const char* tag)> path_check;     // 0: a directory
    std::function<int16_t(const char* path, const char* tag)> data_path_set;  // 2: unusable
    std::function<void()> data_path_default;
    std::function<int16_t(const char* path)> help_path_set;
    std::function<void(int16_t scheme)> colour_scheme_set;
    std::function<void(bool alternate)> cursor_hide_mode_set;
};
void config_hooks_install(const ConfigHooks* hooks);  // nullptr: all defaults

// Fill the settings and open the port: 0 when the file was read, 30 when
// there is none (the defaults stand), 9 (PORT_OPEN_FAILED) when the port does
// not open with the final settings.
int16_t config_read();
// The same settings without opening the port: 0 when the file was read, 30
// when there is none.
int16_t config_settings_read();
// The device port_open opens with the settings as they are: serial_device,
// else the COM port's.
std::string config_device();
// (Re)open the port with serial_port, serial_device and current_rate: 0 or 9.
// The rate switch reopens it through here.
int16_t port_open();
// Close the port if one is open.
void port_close();
// The open port, nullptr when none.
PortRecord* config_port();

// A device that config_read takes over the file's serial_device and
// serial_port for this run; empty: none.
void config_device_override(const std::string& device);

// Close the port, defaults back, hooks back, no override (for tests).
void config_reset();

}  // namespace hx
