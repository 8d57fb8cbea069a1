#include "platform/posix/port_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/posix/usb_latency.h"

namespace hx {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t TEXT_WIDTH = 80;
constexpr const char* UNKNOWN = "unknown";
// Said once under the list when an adapter's latency timer is above 1 ms.
constexpr const char* SLOW_TIMER =
    "A latency timer above 1 ms holds what the radio sends that long before it is handed on;"
    " the bus wants 1 ms.";
// Where the values of a block's lines begin ("  by-path: " is the longest label).
constexpr std::size_t VALUE_COLUMN = 11;
// A USB string descriptor holds at most 126 characters, a few bytes each.
constexpr std::size_t ATTRIBUTE_MAX = 512;
// Levels between a tty's device and its USB device are few; a tree deeper
// than this is not the kernel's.
constexpr int WALK_MAX = 32;
// The serial core's own devices between a port and its hardware (kernels
// from 6.5 on) are bound to drivers of this bus, which say nothing.
constexpr const char* SERIAL_CORE_BUS = "serial-base";

// The USB device's files that an adapter's line shows.
struct UsbFile {
    const char* name;
    std::string SerialPortEntry::*field;
};
constexpr UsbFile USB_TEXT_FILES[] = {
    {"manufacturer", &SerialPortEntry::manufacturer},
    {"product", &SerialPortEntry::product},
    {"serial", &SerialPortEntry::serial_number},
};

fs::path canonical_or_empty(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? fs::path() : resolved;
}

bool is_within(const fs::path& path, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// Whether the bytes are UTF-8 text without control characters.
bool printable_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
        } else if (c >= 0x80) {
            return false;
        }
        if (i + follow >= text.size() && follow > 0) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += follow + 1;
    }
    return true;
}

// One sysfs attribute as the kernel writes it: a line of text and its line
// end. Empty for a file that is missing, not a regular file, too long, or
// holds anything but one line of printable text.
std::string attribute(const fs::path& path) {
    // Non-blocking, so that a fifo in its place cannot hold the listing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string text(ATTRIBUTE_MAX + 1, '\0');
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            n = ::read(fd, text.data(), text.size());
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    if (n <= 0 || static_cast<std::size_t>(n) > ATTRIBUTE_MAX) return {};
    text.resize(static_cast<std::size_t>(n));
    if (text.back() == '\n') text.pop_back();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return printable_utf8(text) ? text : std::string();
}

// A USB id as idVendor and idProduct hold it: four hex digits.
std::string usb_id(const fs::path& path) {
    std::string text = attribute(path);
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), hex)) return {};
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The driver a device directory is bound to, with the bus it is on; empty
// when the device has none or its link leads nowhere.
struct Driver {
    std::string name;
    std::string bus;
};
Driver bound_driver(const fs::path& device) {
    const fs::path target = canonical_or_empty(device / "driver");
    if (target.empty()) return {};
    // .../bus/BUS/drivers/NAME
    return {target.filename().string(), target.parent_path().parent_path().filename().string()};
}

// The tty's driver: its device's own, or, when that is the serial core's,
// the first one above it that is not. Never one above a device without a
// driver: the bus it hangs on would say nothing about the port.
std::string tty_driver(const fs::path& device, const fs::path& sys) {
    fs::path dir = device;
    for (int level = 0; level < WALK_MAX && is_within(dir, sys) && dir != sys; ++level) {
        const Driver driver = bound_driver(dir);
        if (driver.name.empty()) return {};
        if (driver.bus != SERIAL_CORE_BUS) return driver.name;
        dir = dir.parent_path();
    }
    return {};
}

// The USB device directory above a tty's device: the first that has idVendor.
fs::path usb_device_of(const fs::path& device, const fs::path& sys) {
    fs::path dir = device;
    for (int level = 0; level < WALK_MAX && is_within(dir, sys) && dir != sys; ++level) {
        std::error_code ec;
        if (fs::exists(dir / "idVendor", ec)) return dir;
        dir = dir.parent_path();
    }
    return {};
}

// What sysfs tells of the tty NAME: its driver and, for a USB adapter, the
// USB device's files and the latency timer.
void describe_from_sysfs(SerialPortEntry& entry, const std::string& name,
                         const PortListRoots& roots) {
    const fs::path sys = canonical_or_empty(roots.sys);
    const fs::path device = canonical_or_empty(fs::path(roots.sys) / "class/tty" / name / "device");
    if (sys.empty() || device.empty() || !is_within(device, sys)) return;
    entry.driver = tty_driver(device, sys);
    const fs::path usb = usb_device_of(device, sys);
    if (usb.empty()) return;
    entry.usb = true;
    entry.vendor_id = usb_id(usb / "idVendor");
    entry.product_id = usb_id(usb / "idProduct");
    for (const UsbFile& file : USB_TEXT_FILES) entry.*file.field = attribute(usb / file.name);
}

// Whether this user may read and write the device, by the ids and
// capabilities an open would use; when not, what to do about it.
void describe_access(SerialPortEntry& entry) {
    if (faccessat(AT_FDCWD, entry.path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) {
        entry.may_open = true;
        return;
    }
    const int error = errno;
    entry.access_advice = (error == EACCES || error == EPERM) ? serial_permission_advice(entry.path)
                                                              : std::strerror(error);
}

// Everything that can be found out about the device at entry.path, whose
// name in sysfs is `sysfs_name` ("" when it has none there). A device that
// sysfs has but the dev root lacks (a container's /dev) still shows the
// driver the kernel has for it.
void describe(SerialPortEntry& entry, const std::string& sysfs_name, const PortListRoots& roots) {
    if (!sysfs_name.empty()) describe_from_sysfs(entry, sysfs_name, roots);
    const fs::path node = canonical_or_empty(entry.path);
    entry.present = !node.empty();
    if (!entry.present) return;
    if (node != fs::path(entry.path)) entry.node = node.string();
    const fs::path dev = canonical_or_empty(roots.dev);
    entry.pseudo_terminal = !dev.empty() && node.parent_path() == dev / "pts";
    entry.names = device_names(entry.path, roots.dev);
    const UsbLatencyRoots latency{roots.dev, roots.sys};
    entry.latency_timer = usb_latency_timer_path(entry.path, latency);
    if (!entry.latency_timer.empty()) entry.latency_ms = usb_latency_timer_ms(entry.latency_timer);
    describe_access(entry);
    entry.holder = serial_device_holder(entry.path, roots);
}

// Names in the order a person counts them: ttyS2 before ttyS10.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            const std::size_t a_end = a.find_first_not_of("0123456789", i);
            const std::size_t b_end = b.find_first_not_of("0123456789", j);
            std::string x = a.substr(i, a_end - i), y = b.substr(j, b_end - j);
            x.erase(0, std::min(x.find_first_not_of('0'), x.size() - 1));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size() - 1));
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = a_end == std::string::npos ? a.size() : a_end;
            j = b_end == std::string::npos ? b.size() : b_end;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// The ttys in sys/class/tty whose device exists: hardware, not a console.
std::vector<std::string> hardware_ttys(const PortListRoots& roots) {
    std::vector<std::string> names;
    const fs::path dir = fs::path(roots.sys) / "class/tty";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code exists_ec;
        if (name[0] != '.' && fs::exists(it->path() / "device", exists_ec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

// The name in sysfs of the node a path leads to: only a node directly in the
// dev root has one.
std::string sysfs_name_of(const std::string& path, const PortListRoots& roots) {
    const fs::path node = canonical_or_empty(path);
    const fs::path dev = canonical_or_empty(roots.dev);
    if (node.empty() || dev.empty() || node.parent_path() != dev) return {};
    return node.filename().string();
}

// Whether the configuration's `configured` is the device at `path`.
bool same_device(const std::string& configured, const std::string& path) {
    if (configured == path) return true;
    const fs::path a = canonical_or_empty(configured);
    return !a.empty() && a == canonical_or_empty(path);
}

// --- The text ---

std::string or_unknown(const std::string& text) {
    return text.empty() ? std::string(UNKNOWN) : text;
}

// `units` after what `line` holds, `separator` between them, in lines of at
// most TEXT_WIDTH columns: a unit that does not fit begins a new line after
// `indent` blanks (one longer than a line has a line of its own).
std::string filled(std::string line, bool line_has_text, const std::vector<std::string>& units,
                   const std::string& separator, std::size_t indent) {
    std::string out;
    for (const std::string& unit : units) {
        if (line_has_text && line.size() + separator.size() + unit.size() > TEXT_WIDTH) {
            out += line + "\n";
            line = std::string(indent, ' ');
            line_has_text = false;
        }
        if (line_has_text) line += separator;
        line += unit;
        line_has_text = true;
    }
    return out + line + "\n";
}

// The words of `text` after `prefix`, filled so. A parenthesised aside is
// one word: it holds a command to copy.
std::string wrapped(const std::string& text, const std::string& prefix, std::size_t indent) {
    std::vector<std::string> words;
    std::string word;
    int depth = 0;
    for (const char c : text) {
        if (c == ' ' && depth == 0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        word += c;
    }
    if (!word.empty()) words.push_back(word);
    return filled(prefix, false, words, " ", indent);
}

std::string label(const char* name) {
    std::string text = std::string("  ") + name;
    text.resize(std::max(text.size(), VALUE_COLUMN), ' ');
    return text;
}

std::string driver_line(const SerialPortEntry& p) {
    std::string head = label("driver:");
    if (!p.driver.empty()) {
        head += p.driver;
    } else {
        head += p.pseudo_terminal ? "none (a pseudo-terminal)" : UNKNOWN;
    }
    if (!p.usb) return head + "\n";
    const bool id_known = !p.vendor_id.empty() && !p.product_id.empty();
    head += "   USB " + (id_known ? p.vendor_id + ":" + p.product_id : std::string(UNKNOWN));
    return filled(head, true,
                  {or_unknown(p.manufacturer), or_unknown(p.product),
                   "serial " + or_unknown(p.serial_number)},
                  "  ", VALUE_COLUMN);
}

std::string block(const SerialPortEntry& p) {
    std::string text = p.path;
    if (p.configured) {
        text += p.configured_as.empty() ? "  (configured)"
                                        : "  (configured as " + p.configured_as + ")";
    }
    text += "\n";
    if (!p.present) {
        text += "  not found: no such device\n";
        return p.hardware ? text + driver_line(p) : text;
    }
    if (!p.node.empty()) text += label("node:") + p.node + "\n";
    for (const std::string& name : p.names.by_id) text += label("by-id:") + name + "\n";
    for (const std::string& name : p.names.by_path) text += label("by-path:") + name + "\n";
    text += driver_line(p);
    if (!p.latency_timer.empty()) {
        text += "  latency timer: ";
        if (p.latency_ms < 0) {
            text += UNKNOWN;
        } else {
            text += std::to_string(p.latency_ms) + " ms";
            if (p.latency_ms > 1) text += " (1 ms is best; see below)";
        }
        text += "\n";
    }
    text += label("access:") + (p.may_open ? "yes" : "no") +
            "   in use by: " + (p.holder.empty() ? std::string("none found") : p.holder) + "\n";
    if (!p.may_open && !p.access_advice.empty()) {
        text += wrapped(p.access_advice, std::string(VALUE_COLUMN, ' '), VALUE_COLUMN);
    }
    return text;
}

}  // namespace

std::vector<SerialPortEntry> port_list(const std::string& configured, const PortListRoots& roots) {
    std::vector<SerialPortEntry> ports;
    bool configured_found = configured.empty();
    for (const std::string& name : hardware_ttys(roots)) {
        SerialPortEntry entry;
        entry.path = roots.dev + "/" + name;
        entry.hardware = true;
        describe(entry, name, roots);
        if (!configured_found && same_device(configured, entry.path)) {
            entry.configured = true;
            if (configured != entry.path) entry.configured_as = configured;
            configured_found = true;
        }
        ports.push_back(entry);
    }
    if (!configured_found) {
        SerialPortEntry entry;
        entry.path = configured;
        entry.configured = true;
        describe(entry, sysfs_name_of(configured, roots), roots);
        ports.push_back(entry);
    }
    return ports;
}

std::string port_list_text(const std::vector<SerialPortEntry>& ports) {
    std::string text;
    bool hardware = false;
    bool slow_timer = false;
    for (const SerialPortEntry& p : ports) {
        hardware = hardware || p.hardware;
        slow_timer = slow_timer || p.latency_ms > 1;
    }
    if (!hardware) text += "No serial devices found\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i > 0 || !text.empty()) text += "\n";
        text += block(ports[i]);
    }
    if (slow_timer) {
        text += "\n";
        text += wrapped(std::string(SLOW_TIMER) + " " + USB_LATENCY_ADVICE, "", 0);
        text += std::string("  ") + USB_LATENCY_UDEV_RULE + "\n";
    }
    return text;
}

}  // namespace hx
