// The stable names udev gives a serial device: the links under
// /dev/serial/by-id (maker, product and serial number of a USB adapter) and
// /dev/serial/by-path (where it is plugged in) that lead to the same node.
// The shop log names a radio's adapter by them and the port list shows them.
#pragma once

#include <string>
#include <vector>

namespace hx {

struct DeviceNames {
    std::vector<std::string> by_id;    // full paths, sorted
    std::vector<std::string> by_path;  // full paths, sorted
};

// The links in dev_root/serial/by-id and by-path that resolve to the same
// node as `device` (itself a node or any link to one). None for a device that
// does not exist or directories that cannot be read.
DeviceNames device_names(const std::string& device, const std::string& dev_root = "/dev");

// The first by-id name of the device, or "" when it has none.
std::string device_by_id(const std::string& device, const std::string& dev_root = "/dev");

}  // namespace hx
