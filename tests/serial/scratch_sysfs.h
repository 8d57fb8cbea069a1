// A scratch /dev and /sys laid out as the kernel lays out a USB serial
// adapter: the port's device directory holding latency_timer, reached from
// /sys/class/tty/NAME/device and /sys/bus/usb-serial/devices/NAME, below the
// USB device's directory with its descriptor files; other ttys on devices of
// a test's making, and the drivers they are bound to. Also a way to make a
// file's mode count for root, who otherwise writes anything.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/posix/usb_latency.h"

namespace hx {

class ScratchSysfs {
  public:
    ScratchSysfs() {
        char pattern[] = "/tmp/hx-sysfs-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        roots_.dev = root_ + "/dev";
        roots_.sys = root_ + "/sys";
        for (const char* d : {"/dev/serial/by-id", "/sys/class/tty", "/sys/bus/usb-serial/devices"})
            std::filesystem::create_directories(root_ + d);
    }
    ~ScratchSysfs() { std::filesystem::remove_all(root_); }
    ScratchSysfs(const ScratchSysfs&) = delete;
    ScratchSysfs& operator=(const ScratchSysfs&) = delete;

    const UsbLatencyRoots& roots() const { return roots_; }
    const std::string& root() const { return root_; }
    std::string sys(const std::string& path) const { return roots_.sys + "/" + path; }
    void set_dev(const std::string& dev) { roots_.dev = dev; }
    std::string dev(const std::string& name) const { return roots_.dev + "/" + name; }

    // A usb-serial port NAME whose timer file holds `timer` (none when null),
    // with a node in the dev root (a node already there, such as a pty's, is
    // used as it is); returns the timer's path through the tty class.
    std::string add_adapter(const std::string& name, const char* timer) {
        const std::string device = adapter_port(name);
        std::filesystem::create_directories(roots_.sys + "/" + device);
        if (timer != nullptr) write(roots_.sys + "/" + device + "/latency_timer", timer);
        link_tty(name, "../../../" + device);
        std::filesystem::create_directory_symlink("../../../" + device,
                                                  roots_.sys + "/bus/usb-serial/devices/" + name);
        return roots_.sys + "/class/tty/" + name + "/device/latency_timer";
    }
    // The USB device of add_adapter's ports, and the port device of its NAME
    // below it (under the sys root).
    static constexpr const char* ADAPTER_USB_DEVICE = "devices/pci0000:00/usb1/1-1";
    static std::string adapter_port(const std::string& name) {
        return std::string(ADAPTER_USB_DEVICE) + "/1-1:1.0/" + name;
    }

    // A tty NAME on a built-in UART: its device has no latency timer.
    void add_plain_tty(const std::string& name) {
        std::filesystem::create_directories(roots_.sys + "/devices/platform/serial8250");
        link_tty(name, "../../../devices/platform/serial8250");
    }
    // A tty NAME whose device is `device` under the sys root (made when
    // missing), with a node in the dev root.
    void add_tty(const std::string& name, const std::string& device) {
        std::filesystem::create_directories(sys(device));
        link_tty(name, "../../../" + device);
    }
    // `device` (under the sys root) bound to DRIVER of BUS, as the kernel
    // links it: device/driver to bus/BUS/drivers/DRIVER.
    void add_driver(const std::string& device, const std::string& bus, const std::string& driver) {
        const std::string target = sys("bus/" + bus + "/drivers/" + driver);
        std::filesystem::create_directories(target);
        std::filesystem::create_directories(sys(device));
        std::filesystem::create_directory_symlink(target, sys(device) + "/driver");
    }
    // Files with their contents in `dir` under the sys root (made when missing).
    void add_files(const std::string& dir,
                   std::initializer_list<std::pair<const char*, std::string>> files) {
        std::filesystem::create_directories(sys(dir));
        for (const auto& [name, text] : files) write(sys(dir) + "/" + name, text);
    }

    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    void link_tty(const std::string& name, const std::string& device) {
        const std::string tty = roots_.sys + "/class/tty/" + name;
        std::filesystem::create_directories(tty);
        std::filesystem::create_directory_symlink(device, tty + "/device");
        const std::string node = roots_.dev + "/" + name;
        if (!std::filesystem::exists(node)) write(node, "");
    }

    std::string root_;
    UsbLatencyRoots roots_;
};

// While it lives, the file modes hold for this thread even as root: the
// capability that overrides them is taken out of the effective set (it stays
// permitted and comes back at the end).
class ModesCount {
  public:
    ModesCount() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
        changed_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ModesCount() {
        if (changed_) syscall(SYS_capset, &header_, saved_);
    }
    ModesCount(const ModesCount&) = delete;
    ModesCount& operator=(const ModesCount&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool changed_ = false;
};

// A file no one may write.
inline void make_read_only(const std::string& path) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
}

}  // namespace hx
