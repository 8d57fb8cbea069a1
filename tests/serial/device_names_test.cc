#include "platform/device_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_sysfs.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

// A dev root with two adapters, one plugged in by path only, and a stray link.
TEST(DeviceNames, TheLinksThatLeadToTheSameNode) {
    ScratchSysfs tree;
    const std::string dev = tree.roots().dev;
    fs::create_directories(dev + "/serial/by-path");
    ScratchSysfs::write(dev + "/ttyUSB0", "");
    ScratchSysfs::write(dev + "/ttyUSB1", "");
    fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-Maker_Cable_A1-if00-port0");
    fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-Maker_Cable_A1-alias");
    fs::create_symlink("../../ttyUSB0", dev + "/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
    fs::create_symlink("../../ttyUSB1", dev + "/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    fs::create_symlink("../../ttyUSB9", dev + "/serial/by-id/usb-gone");  // dangling

    const DeviceNames usb0 = device_names(dev + "/ttyUSB0", dev);
    EXPECT_EQ(usb0.by_id, (std::vector<std::string>{dev + "/serial/by-id/usb-Maker_Cable_A1-alias",
                                                    dev + "/serial/by-id/usb-Maker_Cable_A1-if00-port0"}));
    EXPECT_EQ(usb0.by_path,
              std::vector<std::string>{dev + "/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"});
    // Named through one of its links, the device has the same names.
    EXPECT_EQ(device_names(dev + "/serial/by-id/usb-Maker_Cable_A1-if00-port0", dev).by_id, usb0.by_id);
    EXPECT_EQ(device_by_id(dev + "/ttyUSB0", dev), dev + "/serial/by-id/usb-Maker_Cable_A1-alias");

    EXPECT_EQ(device_by_id(dev + "/ttyUSB1", dev), "");  // by path only
    EXPECT_EQ(device_names(dev + "/ttyUSB1", dev).by_path.size(), 1u);
    EXPECT_EQ(device_by_id(dev + "/ttyUSB9", dev), "");  // no such device
    EXPECT_EQ(device_by_id(dev + "/ttyUSB0", tree.roots().sys), "");  // no serial directory there
}

}  // namespace
}  // namespace hx
