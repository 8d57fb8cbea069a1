// The stable names of a serial device on Windows: none. A COM port's name is
// itself what the system keeps for an adapter (it follows the adapter's
// serial number from one plugging to the next); the port list shows what the
// adapter says of itself.
#include "platform/device_names.h"

namespace hx {

DeviceNames device_names(const std::string& device, const std::string& dev_root) {
    (void)device;
    (void)dev_root;
    return {};
}

std::string device_by_id(const std::string& device, const std::string& dev_root) {
    (void)device;
    (void)dev_root;
    return {};
}

}  // namespace hx
