// Why a serial device did not open, in a technician's words and with what to
// do about it: the group a user must be in for a device without permission,
// the program that holds a device in use (from its lock file or /proc), the
// serial devices that do exist when the one asked for does not; a USB
// adapter's latency timer left slow. Only looks: it never changes a file, a
// lock or a permission.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/usb_latency.h"

namespace hx {

// Where the diagnosis looks; tests point it at a scratch tree.
struct DiagnosisRoots {
    std::string dev = "/dev";
    std::string proc = "/proc";
    std::vector<std::string> lock_dirs = {"/run/lock", "/var/lock"};
};

// The serial devices present: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* and
// /dev/serial/by-id/*, sorted.
std::vector<std::string> serial_devices_present(const DiagnosisRoots& roots = {});

// "NAME (pid N)" of the program holding the device: from a lock file
// LCK..NAME, the kernel's lock table (/proc/locks) or, failing those, the
// first other process that has it open; empty when none is found.
std::string serial_device_holder(const std::string& device, const DiagnosisRoots& roots = {});

// One or more lines (without the last line end) for the open's errno.
std::string serial_open_diagnosis(const std::string& device, int error,
                                  const DiagnosisRoots& roots = {});

// What a user who may not read and write `device` can do about it, in one or
// two sentences: the group it belongs to and how to join it, or whom to ask.
std::string serial_permission_advice(const std::string& device);

// How a USB adapter's latency timer comes to be 1 ms, and the udev rule that
// sets it for every user (one line, to be copied as it is).
constexpr const char* USB_LATENCY_ADVICE =
    "The utility sets it to 1 ms when it may write that file: run it as root, or have udev set"
    " it for every user with a rule in /etc/udev/rules.d:";
constexpr const char* USB_LATENCY_UDEV_RULE =
    "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", ATTR{latency_timer}=\"1\"";

// Empty unless the device is a USB adapter whose latency timer is above 1 ms
// (the port sets it to 1 ms at open where it may): then one or two lines
// (without the last line end) naming the timer, its file and how to set it.
std::string serial_adapter_latency_note(const std::string& device,
                                        const UsbLatencyRoots& roots = {});

}  // namespace hx
