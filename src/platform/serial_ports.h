// What the program says of the machine's serial ports, in the host's own
// terms: the list --list-ports prints (each port with what it says of itself,
// whether it opens, the configured one marked), the words for a port that did
// not open (what is missing, who holds it, what to do), and a note on a USB
// adapter's latency timer left slow. Only looks: nothing is opened for good
// and nothing is written.
#pragma once

#include <string>

namespace hx {

// The device of the configuration's serial_port 1 (COM1) or 2 (COM2):
// /dev/ttyS0 and /dev/ttyS1 on Linux, \\.\COM1 and \\.\COM2 on Windows.
std::string serial_port_default_device(int port_number);

// A device as the configuration or --device names it, as the port opens it:
// on Windows COM7 (any number, any case) is \\.\COM7; everything else,
// and every name on Linux, as it is.
std::string serial_port_device_name(const std::string& named);

// How the configuration names the serial device, for --help: whole lines
// that follow "...in the current directory; the".
std::string serial_ports_naming_help();

// The list as plain text for standard output; `configured` empty: none.
std::string serial_ports_text(const std::string& configured);

// One or more lines (without the last line end) for a port whose open
// failed with `error` (an errno value).
std::string serial_port_open_diagnosis(const std::string& device, int error);

// Empty, or one or two lines (without the last line end) on a USB adapter
// whose latency timer is above 1 ms.
std::string serial_port_adapter_note(const std::string& device);

}  // namespace hx
