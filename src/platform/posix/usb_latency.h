// The latency timer of a USB serial adapter: how long its driver holds
// received bytes before handing them on (1 to 16 ms, often 16 out of the
// box), where the driver shows it as the text file `latency_timer` of the
// port in sysfs. Finds the file behind a device path, reads and writes it.
// Bad content reads as no timer; only a regular file is ever written.
#pragma once

#include <string>

namespace hx {

// Where device nodes and the kernel's device tree are looked for; tests point
// them at a scratch tree.
struct UsbLatencyRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
};

// The latency_timer file of the port behind `device`, its links (such as
// /dev/serial/by-id names) followed to a node directly in the dev root;
// empty when the device has none (a pty, a built-in port, a missing device).
std::string usb_latency_timer_path(const std::string& device, const UsbLatencyRoots& roots = {});

// The timer in ms as its file holds it; -1 for an empty path, a file that
// cannot be read or content that is not a number the driver could hold.
int usb_latency_timer_ms(const std::string& timer_path);

// Write `ms` into the timer's file. False, with errno as the failing call
// left it, when the file cannot be written (the driver's file is root's).
bool usb_latency_timer_set(const std::string& timer_path, int ms);

}  // namespace hx
