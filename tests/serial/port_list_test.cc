/*
 * Checks how a machine's serial ports are gathered into SerialPortEntry records and how those
 * records are printed. Most tests build a scratch device tree first, call port_list with a
 * configured device name ("" for none) and the roots to search, then compare fields. Some pass the
 * same records on to port_list_text, so gathering and printing are checked together. The driver
 * cases build a fresh tree for each layout, while the last test fills its records by hand and
 * touches no files. Trees must be complete before port_list is called, since its result is a list
 * of plain records.
 */
#include "platform/posix/port_list.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_sysfs.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

// A scratch machine: dev, sys, proc and a lock directory.
class PortListTest : public ::testing::Test {
  protected:
    // ScratchSysfs has already made the by-id directory but neither by-path nor proc, so both are
    // added here. The lock directory is only named, not created.
    PortListTest() {
        roots.dev = tree.roots().dev;
        roots.sys = tree.roots().sys;
        roots.proc = tree.root() + "/proc";
        roots.lock_dirs = {tree.root() + "/lock"};
        fs::create_directories(roots.proc);
        fs::create_directories(roots.dev + "/serial/by-path");
    }

    // A USB serial adapter NAME as an FTDI cable shows itself.
    void ftdi_adapter(const std::string& name) {
        // The timer text ends in a newline, as sysfs attributes do; the tests expect values
        // without it.
        tree.add_adapter(name, "16\n");
        tree.add_driver(ScratchSysfs::adapter_port(name), "usb-serial", "ftdi_sio");
        // The descriptor files go two levels above the port's own directory, so a lookup has to
        // climb from the tty's device to find them. That directory is the same for every NAME: a
        // second adapter would overwrite these files rather than get its own.
        tree.add_files(ScratchSysfs::ADAPTER_USB_DEVICE, {{"idVendor", "0403\n"},
                                                          {"idProduct", "6001\n"},
                                                          {"manufacturer", "FTDI\n"},
                                                          {"product", "FT232R USB UART\n"},
                                                          {"serial", "A10K2B3C\n"}});
    }
    // A process of that name with `device` open.
    void holder(const std::string& pid, const std::string& comm, const std::string& device) {
        // The node must exist before this is called, because fs::canonical throws on a missing
        // path. Resolving it gives the descriptor link an absolute target, as in the kernel's
        // /proc. Each pid can be used once per test, since fd/3 may not exist already.
        fs::create_directories(roots.proc + "/" + pid + "/fd");
        ScratchSysfs::write(roots.proc + "/" + pid + "/comm", comm + "\n");
        fs::create_symlink(fs::canonical(device), roots.proc + "/" + pid + "/fd/3");
    }
    // A missing path is recorded as a failure without ending the test, and the caller goes on with
    // a default entry. Further failed expectations after "not listed" may therefore just follow
    // from that blank record.
    static SerialPortEntry only(const std::vector<SerialPortEntry>& ports,
                                const std::string& path) {
        for (const SerialPortEntry& p : ports) {
            if (p.path == path) return p;
        }
        ADD_FAILURE() << path << " not listed";
        return {};
    }
    // Keeps the list's order, so comparing the result checks sorting as well as membership.
    static std::vector<std::string> paths(const std::vector<SerialPortEntry>& ports) {
        std::vector<std::string> out;
        for (const SerialPortEntry& p : ports) out.push_back(p.path);
        return out;
    }

    // Owns the directories on disk and removes them when the test ends.
    ScratchSysfs tree;
    // Separate from the tree's own roots, so a test can point one elsewhere while still editing
    // the scratch files through the tree.
    PortListRoots roots;
};

// Ports are expected in numeric order: ttyS10 is created first yet comes after ttyS2, where plain
// text order would put it before.
TEST_F(PortListTest, EveryHardwareTtyWithWhatSysfsTellsTheConfiguredOneMarked) {
    // All three ttys link to the same platform device, so the single driver link made next serves
    // them all.
    for (const char* name : {"ttyS10", "ttyS0", "ttyS2"}) tree.add_plain_tty(name);
    tree.add_driver("devices/platform/serial8250", "platform", "serial8250");
    ftdi_adapter("ttyUSB0");
    // Consoles and virtual terminals have no device: not serial ports.
    for (const char* name : {"tty1", "console"})
        fs::create_directories(tree.sys("class/tty/") + name);
    const std::string by_id = tree.dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2B3C-if00-port0");
    const std::string by_path = tree.dev("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    fs::create_symlink("../../ttyUSB0", by_id);
    fs::create_symlink("../../ttyUSB0", by_path);
    fs::create_symlink("../../ttyUSB9", tree.dev("serial/by-id/usb-unplugged-if00"));  // dangling
    holder("4242", "minicom", tree.dev("ttyUSB0"));

    // Configured through its by-id link, the adapter must still be listed once under its node's
    // path, with the link kept in configured_as.
    const std::vector<SerialPortEntry> ports = port_list(by_id, roots);
    EXPECT_EQ(paths(ports), (std::vector<std::string>{tree.dev("ttyS0"), tree.dev("ttyS2"),
                                                      tree.dev("ttyS10"), tree.dev("ttyUSB0")}));
    const SerialPortEntry uart = only(ports, tree.dev("ttyS0"));
    EXPECT_EQ(uart.driver, "serial8250");
    EXPECT_FALSE(uart.usb || uart.configured);
    EXPECT_TRUE(uart.hardware && uart.present && uart.may_open);
    EXPECT_EQ(uart.latency_timer, "");
    EXPECT_TRUE(uart.names.by_id.empty());
    EXPECT_EQ(uart.holder, "");

    const SerialPortEntry usb = only(ports, tree.dev("ttyUSB0"));
    EXPECT_TRUE(usb.configured);
    EXPECT_EQ(usb.configured_as, by_id);
    EXPECT_EQ(usb.names.by_id, std::vector<std::string>{by_id});
    EXPECT_EQ(usb.names.by_path, std::vector<std::string>{by_path});
    EXPECT_EQ(usb.driver, "ftdi_sio");
    EXPECT_TRUE(usb.usb);
    EXPECT_EQ(usb.vendor_id + ":" + usb.product_id, "0403:6001");
    EXPECT_EQ(usb.manufacturer + "|" + usb.product + "|" + usb.serial_number,
              "FTDI|FT232R USB UART|A10K2B3C");
    // The path runs through the tty class, although the file itself lies in the port's device
    // directory that the class link leads to.
    EXPECT_EQ(usb.latency_timer, tree.sys("class/tty/ttyUSB0/device/latency_timer"));
    EXPECT_EQ(usb.latency_ms, 16);
    EXPECT_TRUE(usb.may_open);
    EXPECT_EQ(usb.holder, "minicom (pid 4242)");

    // Named by its node, the configured device is marked without a spelling of its own.
    const SerialPortEntry again = only(port_list(tree.dev("ttyUSB0"), roots), tree.dev("ttyUSB0"));
    EXPECT_TRUE(again.configured);
    EXPECT_EQ(again.configured_as, "");
}

// Layouts of the kernel's device tree between a tty and its hardware, from
// the top down, each device with the driver it is bound to ("" for none).
TEST(PortListDriver, TheHardwaresOwnDriverNotTheSerialCores) {
    struct Device {
        const char* dir;
        const char* bus;
        const char* driver;
    };
    // The chain runs from the hardware down to the tty's device; in a USB case its first element
    // is the USB device that gets the id files.
    struct Case {
        const char* layout;
        std::vector<Device> chain;  // the last is the tty's device
        const char* driver;
        bool usb;
    } cases[] = {
        {"built-in UART",
         {{"devices/platform/serial8250", "platform", "serial8250"}},
         "serial8250",
         false},
        {"the serial core's port and controller (kernels from 6.5 on)",
         {{"devices/pnp0/00:00", "pnp", "serial"},
          {"devices/pnp0/00:00/00:00:0", "serial-base", "ctrl"},
          {"devices/pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port"}},
         "serial",
         false},
        {"a USB modem's interface (cdc_acm)",
         {{"devices/pci0000:00/usb1/1-2", "usb", "usb"},
          {"devices/pci0000:00/usb1/1-2/1-2:1.0", "usb", "cdc_acm"}},
         "cdc_acm",
         true},
        {"an unbound port: its parent's driver is not the port's",
         {{"devices/platform/serial8250", "platform", "serial8250"},
          {"devices/platform/serial8250/port0", "", ""}},
         "",
         false},
        {"the serial core's port over hardware without a driver",
         {{"devices/pnp0/00:01", "", ""}, {"devices/pnp0/00:01/00:01:0.0", "serial-base", "port"}},
         "",
         false},
    };
    // Each layout gets its own tree, so no driver link or tty from an earlier case can affect a
    // later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ScratchSysfs tree;
        PortListRoots roots;
        roots.dev = tree.roots().dev;
        roots.sys = tree.roots().sys;
        // This directory is not created, so listing must also cope with a proc root that is
        // absent.
        roots.proc = tree.root() + "/no-proc";
        for (const Device& d : c.chain) {
            fs::create_directories(tree.sys(d.dir));
            // An empty driver name leaves the device without a driver link, which is how an
            // unbound device looks.
            if (*d.driver) tree.add_driver(d.dir, d.bus, d.driver);
        }
        if (c.usb)
            tree.add_files(c.chain.front().dir, {{"idVendor", "2341\n"}, {"idProduct", "0043\n"}});
        tree.add_tty("ttyX0", c.chain.back().dir);
        const std::vector<SerialPortEntry> ports = port_list("", roots);
        // Has to stop the test on failure, since the entry is indexed right after.
        ASSERT_EQ(ports.size(), 1u);
        // The climb passes only over the serial core's own devices. In the second layout "port"
        // and "ctrl" on serial-base are skipped and "serial" on pnp is the answer; in the unbound
        // layout the tty's own device has no driver, so serial8250 above it must not be reported.
        EXPECT_EQ(ports[0].driver, c.driver);
        EXPECT_EQ(ports[0].usb, c.usb);
        EXPECT_EQ(ports[0].vendor_id, c.usb ? "2341" : "");
    }
}

TEST_F(PortListTest, GarbageMissingFilesAndDanglingLinksAreUnknown) {
    ftdi_adapter("ttyUSB0");
    const std::string usb = ScratchSysfs::ADAPTER_USB_DEVICE;
    // Each value breaks a different rule: a non-hex digit, five digits instead of four, an
    // embedded NUL, bytes that are not UTF-8, and an overlong line. The explicit length 6 is
    // needed because a string built from the bare literal would end at the NUL.
    tree.add_files(usb, {{"idVendor", "04g3\n"},
                         {"idProduct", "60011\n"},
                         {"manufacturer", std::string("FT\0DI\n", 6)},
                         {"product", "\x01\xff\xfe binary\n"},
                         {"serial", std::string(5000, 'A') + "\n"}});
    ScratchSysfs::write(tree.sys("class/tty/ttyUSB0/device/latency_timer"), "fast\n");
    // The port's driver link leads nowhere.
    fs::remove(tree.sys(ScratchSysfs::adapter_port("ttyUSB0") + "/driver"));
    fs::create_directory_symlink(tree.sys("bus/usb-serial/drivers/gone"),
                                 tree.sys(ScratchSysfs::adapter_port("ttyUSB0") + "/driver"));
    // A tty whose device link dangles is no hardware; one the dev root lacks
    // is listed as missing.
    fs::create_directories(tree.sys("class/tty/ttyS3"));
    fs::create_directory_symlink("../../../devices/gone", tree.sys("class/tty/ttyS3/device"));
    tree.add_plain_tty("ttyS1");
    // Only the node goes; the sysfs side stays, so the port still counts as hardware but is not
    // present.
    fs::remove(tree.dev("ttyS1"));

    const std::vector<SerialPortEntry> ports = port_list("", roots);
    EXPECT_EQ(paths(ports), (std::vector<std::string>{tree.dev("ttyS1"), tree.dev("ttyUSB0")}));
    const SerialPortEntry p = only(ports, tree.dev("ttyUSB0"));
    // Being USB does not depend on readable ids: the flag holds while every descriptor is unknown.
    EXPECT_TRUE(p.usb);
    EXPECT_EQ(p.driver, "");
    EXPECT_EQ(p.vendor_id, "");
    EXPECT_EQ(p.product_id, "");
    EXPECT_EQ(p.manufacturer, "");
    EXPECT_EQ(p.product, "");
    EXPECT_EQ(p.serial_number, "");
    EXPECT_EQ(p.latency_ms, -1);
    const std::string text = port_list_text(ports);
    EXPECT_NE(text.find("  driver:  unknown   USB unknown  unknown  unknown  serial unknown\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  latency timer: unknown\n"), std::string::npos) << text;
    EXPECT_FALSE(only(ports, tree.dev("ttyS1")).present);
    EXPECT_NE(text.find(tree.dev("ttyS1") + "\n  not found: no such device\n"), std::string::npos);

    // Text in other scripts is text; a fifo in a file's place holds nothing up.
    tree.add_files(usb, {{"manufacturer", "Gerätebau Süd\n"}});
    // The regular file has to be removed before mkfifo can take its name. Opening a fifo for
    // reading normally blocks until a writer appears, so a plain open would hang the listing
    // below.
    fs::remove(tree.sys(usb + "/product"));
    ASSERT_EQ(mkfifo(tree.sys(usb + "/product").c_str(), 0644), 0);
    const SerialPortEntry q = only(port_list("", roots), tree.dev("ttyUSB0"));
    EXPECT_EQ(q.manufacturer, "Gerätebau Süd");
    EXPECT_EQ(q.product, "");
}

TEST_F(PortListTest, ADeviceThisUserMayNotOpenSaysWhatToDo) {
    tree.add_plain_tty("ttyS0");
    const std::string node = tree.dev("ttyS0");
    const group* dialout = getgrnam("dialout");
    // A uid of -1 leaves the owner unchanged. The group may be missing or the change refused, so
    // the check for its name below runs only when this worked.
    const bool given =
        dialout != nullptr && chown(node.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) == 0;
    ASSERT_EQ(chmod(node.c_str(), 0440), 0);
    // Must come before the listing: root would otherwise pass the write check despite mode 0440.
    // It lasts to the end of the test, so the advice compared below is worked out under the same
    // rights.
    ModesCount modes;
    const std::vector<SerialPortEntry> ports = port_list("", roots);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_FALSE(ports[0].may_open);
    EXPECT_EQ(ports[0].access_advice, serial_permission_advice(node));
    if (given) {
        EXPECT_NE(ports[0].access_advice.find("group dialout"), std::string::npos);
    }
    const std::string text = port_list_text(ports);
    EXPECT_NE(text.find("  access:  no   in use by: none found\n           "), std::string::npos)
        << text;
}

TEST_F(PortListTest, AConfiguredDeviceThatIsNoHardwareIsListedToo) {
    tree.add_plain_tty("ttyS0");
    // Missing: said so, with the machine's ports before it.
    std::vector<SerialPortEntry> ports = port_list(tree.dev("ttyUSB7"), roots);
    ASSERT_EQ(paths(ports), (std::vector<std::string>{tree.dev("ttyS0"), tree.dev("ttyUSB7")}));
    EXPECT_TRUE(ports[1].configured && !ports[1].present && !ports[1].hardware);
    // rfind gives the last occurrence, so 0 means the text opens with this block and the line is
    // not repeated further down.
    EXPECT_EQ(port_list_text(ports).rfind(tree.dev("ttyS0") + "\n"), 0u);

    // A pty behind a link, as the emulated radio makes it, on a machine
    // without serial ports.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side cannot be opened until access is granted and the lock released.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string pty = ptsname(master);
    const std::string link = tree.root() + "/radio-link";
    fs::create_symlink(pty, link);
    // The pty lives in the real /dev, so the dev root moves there while sysfs stays scratch.
    roots.dev = "/dev";
    fs::remove_all(tree.sys("class/tty"));
    ports = port_list(link, roots);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_TRUE(ports[0].configured && ports[0].present && ports[0].pseudo_terminal);
    EXPECT_EQ(ports[0].node, pty);
    EXPECT_EQ(ports[0].driver, "");
    // The opening line speaks of hardware only, so it appears even though the configured pty is
    // listed below it.
    EXPECT_EQ(port_list_text(ports), "No serial devices found\n\n" + link + "  (configured)\n" +
                                         "  node:    " + pty + "\n" +
                                         "  driver:  none (a pseudo-terminal)\n" +
                                         "  access:  yes   in use by: none found\n");
    // Kept open until now because the slave's node goes away with its master.
    close(master);
}

// A device the machine has, as its records come: path, driver and, for a
// USB one, "vendor:product", maker, product and serial number.
SerialPortEntry device(const char* path, const char* driver, const char* usb_id = nullptr,
                       const char* maker = "", const char* product = "", const char* serial = "") {
    SerialPortEntry p;
    p.path = path;
    // Starts as a healthy, openable port; a test switches off what it needs to.
    p.hardware = p.present = p.may_open = true;
    p.driver = driver;
    if (usb_id != nullptr) {
        p.usb = true;
        // Relies on four characters before the colon: "0403:6001" splits into "0403" and "6001".
        p.vendor_id = std::string(usb_id).substr(0, 4);
        p.product_id = std::string(usb_id).substr(5);
        p.manufacturer = maker;
        p.product = product;
        p.serial_number = serial;
    }
    return p;
}

// The text, from records as a machine's /dev would give them.
TEST(PortListText, OneBlockPerDeviceInEightyColumns) {
    const SerialPortEntry uart = device("/dev/ttyS0", "serial8250");
    SerialPortEntry usb =
        device("/dev/ttyUSB0", "ftdi_sio", "0403:6001", "FTDI", "FT232R USB UART", "A10K2B3C");
    usb.configured = true;
    usb.names.by_id = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2B3C-if00-port0"};
    usb.names.by_path = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"};
    usb.latency_timer = "/sys/class/tty/ttyUSB0/device/latency_timer";
    usb.latency_ms = 16;
    usb.holder = "minicom (pid 4242)";
    // Long enough to force wrapping. The driver line is 60 columns up to the maker, and the
    // product would take it to 104, so it moves down. There it ends at column 53, and the serial
    // would reach 82, so that moves too.
    SerialPortEntry acm =
        device("/dev/ttyACM0", "cdc_acm", "2341:0043", "Arduino (www.arduino.cc)",
               "Programming cable with a long product name", "75830333238351F0C1A1");
    acm.may_open = false;
    acm.access_advice =
        "The device belongs to the group dialout. Add yourself to it (sudo usermod -aG dialout "
        "$USER), then log out and in again.";

    // The blocks keep the order given, not path order, which would put ttyACM0 first.
    const std::string text = port_list_text({uart, usb, acm});
    EXPECT_EQ(text,
              "/dev/ttyS0\n"
              "  driver:  serial8250\n"
              "  access:  yes   in use by: none found\n"
              "\n"
              "/dev/ttyUSB0  (configured)\n"
              "  by-id:   /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2B3C-if00-port0\n"
              "  by-path: /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"
              "  driver:  ftdi_sio   USB 0403:6001  FTDI  FT232R USB UART  serial A10K2B3C\n"
              "  latency timer: 16 ms (1 ms is best; see below)\n"
              "  access:  yes   in use by: minicom (pid 4242)\n"
              "\n"
              "/dev/ttyACM0\n"
              "  driver:  cdc_acm   USB 2341:0043  Arduino (www.arduino.cc)\n"
              "           Programming cable with a long product name\n"
              "           serial 75830333238351F0C1A1\n"
              "  access:  no   in use by: none found\n"
              "           The device belongs to the group dialout. Add yourself to it\n"
              "           (sudo usermod -aG dialout $USER), then log out and in again.\n"
              "\n"
              "A latency timer above 1 ms holds what the radio sends that long before it is\n"
              "handed on; the bus wants 1 ms. The utility sets it to 1 ms when it may write\n"
              "that file: run it as root, or have udev set it for every user with a rule in\n"
              "/etc/udev/rules.d:\n"
              "  ACTION==\"add\", SUBSYSTEM==\"usb-serial\", ATTR{latency_timer}=\"1\"\n");

    EXPECT_EQ(port_list_text({}), "No serial devices found\n");
    // No paragraph on timers that are fast or unknown.
    usb.latency_ms = 1;
    // "udev" occurs only in the closing paragraph, so its absence shows the paragraph was left
    // out.
    EXPECT_EQ(port_list_text({usb}).find("udev"), std::string::npos);
    usb.latency_ms = -1;
    EXPECT_EQ(port_list_text({usb}).find("udev"), std::string::npos);
}

}  // namespace
}  // namespace hx
