// The machine's serial devices as a technician wants to see them before
// connecting a radio: every tty the kernel has hardware for, and the
// configured device, each with its stable names, its driver, what a USB
// adapter says of itself, its latency timer, whether this user may open it
// and who holds it. Only looks: no device is ever opened and nothing is
// written. What sysfs does not tell, or tells in garbage, is unknown.
#pragma once

#include <string>
#include <vector>

#include "platform/device_names.h"
#include "platform/posix/serial_diagnosis.h"

namespace hx {

// Where devices, the kernel's device tree, processes and lock files are
// looked for; tests point them at a scratch tree.
struct PortListRoots : DiagnosisRoots {
    std::string sys = "/sys";
};

// One serial device. An empty text is unknown.
struct SerialPortEntry {
    std::string path;           // /dev/NAME, or the configured path as given
    std::string node;           // the node the path leads to, when it is not the path
    bool hardware = false;      // the kernel has hardware for it (sysfs lists it)
    bool configured = false;    // the device the configuration names
    std::string configured_as;  // the configuration's own spelling, when it differs
    bool present = false;       // the path leads to something
    bool pseudo_terminal = false;
    DeviceNames names;
    std::string driver;
    // A USB adapter: the USB device's own files.
    bool usb = false;
    std::string vendor_id, product_id;  // four lower-case hex digits each
    std::string manufacturer, product, serial_number;
    std::string latency_timer;  // its file; empty when the driver has none
    int latency_ms = -1;        // -1: unreadable
    bool may_open = false;      // this user may read and write it
    std::string access_advice;  // when not: what to do about it
    std::string holder;         // "NAME (pid N)" of who has it open
};

// Every tty in sys/class/tty whose device exists, in the order of their names
// (ttyS2 before ttyS10), then the configured device when it is none of them
// (a pty, a link elsewhere, a missing device); `configured` empty: none.
std::vector<SerialPortEntry> port_list(const std::string& configured,
                                       const PortListRoots& roots = {});

// The list as plain text for standard output: a block per device, lines of
// at most 80 columns where the names allow, the udev rule for a slow latency
// timer at the end; "No serial devices found" when the machine has none.
std::string port_list_text(const std::vector<SerialPortEntry>& ports);

}  // namespace hx
