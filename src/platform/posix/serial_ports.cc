// The machine's serial ports on Linux: the devices sysfs lists, the words of
// the serial diagnosis, the adapter's latency timer.
#include "platform/serial_ports.h"

#include "platform/posix/port_list.h"
#include "platform/posix/serial_diagnosis.h"

namespace hx {

std::string serial_port_default_device(int port_number) {
    return port_number == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

std::string serial_port_device_name(const std::string& named) { return named; }

std::string serial_ports_naming_help() {
    return "serial device is \"serial_device PATH\" there (such as /dev/ttyUSB0 or a\n"
           "name under /dev/serial/by-id/; the user must be in the device's group,\n"
           "dialout on Debian), else COM1 /dev/ttyS0 or \"serial_port COM2\" /dev/ttyS1.\n";
}

std::string serial_ports_text(const std::string& configured) {
    return port_list_text(port_list(configured));
}

std::string serial_port_open_diagnosis(const std::string& device, int error) {
    return serial_open_diagnosis(device, error);
}

std::string serial_port_adapter_note(const std::string& device) {
    return serial_adapter_latency_note(device);
}

}  // namespace hx
