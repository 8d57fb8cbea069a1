// The machine's serial ports on Windows: the Ports class of the device
// manager (SetupAPI) with what each says of itself, and the words for a port
// that does not open, naming COM ports and the Device Manager.
#include "platform/serial_ports.h"

#include <windows.h>
#include <setupapi.h>
#include <devguid.h>
#include <cfgmgr32.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/win32/wide.h"

namespace hx {

namespace {

// Finds the machine's COM ports and turns them into text: a listing, a diagnosis for a failed
// open, and a note on a slow adapter timer. ports_present builds the ComPort records from SetupAPI
// and the registry afresh on each call, so nothing is cached between calls. Names pass through
// com_name first, which lets the rest compare them with plain equality. ports_present leaves opens
// and configured false; serial_ports_text fills them in before port_block prints them.
struct ComPort {
    std::string name;           // COM3
    std::string friendly;       // what the device manager shows
    std::string vendor_id, product_id, serial_number;
    int latency_ms = -1;        // the FTDI driver's LatencyTimer; -1: none kept
    bool opens = false;
    bool configured = false;
};

// "\\.\COM7" or "COM7" as COM7; empty for what names no COM port.
std::string com_name(const std::string& device) {
    std::string name = device;
    // rfind with position 0 tests only the start of the string. "\\.\com7" loses four characters
    // and comes out as "COM7"; "COM" alone and "COM7:" both give an empty string.
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0) return {};
    if (!std::all_of(upper.begin() + 3, upper.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return upper;
}

// Takes only names com_name has accepted: the first three characters are skipped unchecked, so
// "COM10" gives 10.
unsigned port_number(const std::string& name) {
    return static_cast<unsigned>(std::strtoul(name.c_str() + 3, nullptr, 10));
}

std::string registry_text(HKEY key, const wchar_t* value) {
    wchar_t buffer[256];
    // One element is held back for the terminator, because registry strings may be stored without
    // one. A value too long for the rest makes the query fail, and the result is empty.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    // size now holds the bytes stored, not characters: "COM3" with its terminator is 10 bytes, so
    // index 5 is written.
    buffer[size / sizeof(wchar_t)] = L'\0';
    return utf8_from_wide(buffer);
}

// Gives -1 for a value that is missing or not a REG_DWORD, which is what ComPort uses for no
// timer.
int registry_number(HKEY key, const wchar_t* value) {
    DWORD number = 0;
    DWORD size = sizeof number;
    DWORD type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return -1;
    }
    return static_cast<int>(number);
}

std::string device_property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[512];
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                           nullptr)) {
        return {};
    }
    // The call was given 1022 of the 1024 bytes, so this last element is always free for the
    // terminator.
    buffer[std::size(buffer) - 1] = L'\0';
    return utf8_from_wide(buffer);
}

// USB\VID_0403&PID_6001\A12345: the vendor, the product and the serial number.
void usb_ids(const std::string& instance, ComPort& port) {
    // The upper-case copy serves only for searching. Its offsets match those of instance, from
    // which the serial number is cut with its case kept.
    std::string upper = instance;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t vid = upper.find("VID_");
    const std::size_t pid = upper.find("PID_");
    if (vid == std::string::npos || pid == std::string::npos) return;
    port.vendor_id = upper.substr(vid + 4, 4);
    port.product_id = upper.substr(pid + 4, 4);
    for (char& c : port.vendor_id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : port.product_id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t last = instance.rfind('\\');
    // Windows makes up an instance part containing '&' for a USB device that reports no serial
    // number, so such a part is not taken for one. An ID under another enumerator, such as
    // FTDIBUS\, still gives vendor and product but no serial number.
    if (last != std::string::npos && upper.compare(0, 4, "USB\\") == 0 &&
        instance.find('&', last) == std::string::npos) {
        port.serial_number = instance.substr(last + 1);
    }
}

// Share mode 0 asks for the port exclusively, so this is false while any program has it open, this
// one included. The handle is closed at once; the reason for a failure is not kept.
bool port_opens(const std::string& name) {
    const std::wstring path = wide_from_utf8("\\\\.\\" + name);
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The ports the device manager lists, then those only the serial map of the
// registry knows (a driver without a device node, as under Wine).
std::vector<ComPort> ports_present() {
    std::vector<ComPort> ports;
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set != INVALID_HANDLE_VALUE) {
        SP_DEVINFO_DATA device{};
        // SetupAPI checks cbSize, so it must be set before the first enumeration call.
        device.cbSize = sizeof device;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            const HKEY key =
                SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            // SetupDiOpenDevRegKey reports failure as INVALID_HANDLE_VALUE, not as a null key.
            if (key == INVALID_HANDLE_VALUE) continue;
            ComPort port;
            port.name = com_name(registry_text(key, L"PortName"));
            port.latency_ms = registry_number(key, L"LatencyTimer");
            RegCloseKey(key);
            // The Ports class holds printer ports as well; a name such as LPT1 comes back empty
            // from com_name and is dropped here, after the key is closed.
            if (port.name.empty()) continue;
            port.friendly = device_property(set, device, SPDRP_FRIENDLYNAME);
            wchar_t instance[512];
            if (SetupDiGetDeviceInstanceIdW(set, &device, instance, std::size(instance), nullptr)) {
                usb_ids(utf8_from_wide(instance), port);
            }
            ports.push_back(port);
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    HKEY map;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) ==
        ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t value[256];
            // Both sizes are set again on each pass because RegEnumValueW overwrites them. This
            // one counts characters, data_size counts bytes.
            DWORD value_size = std::size(value);
            wchar_t data[256];
            DWORD data_size = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            if (RegEnumValueW(map, i, value, &value_size, nullptr, &type,
                              reinterpret_cast<BYTE*>(data), &data_size) != ERROR_SUCCESS) {
                break;
            }
            if (type != REG_SZ) continue;
            data[data_size / sizeof(wchar_t)] = L'\0';
            const std::string name = com_name(utf8_from_wide(data));
            if (name.empty()) continue;
            // A port found through SetupAPI keeps its fuller record; the map's entry for the same
            // name is ignored.
            const bool known = std::any_of(ports.begin(), ports.end(),
                                           [&](const ComPort& p) { return p.name == name; });
            // The initialisers follow the order of ComPort's fields, so a field added or moved
            // there must be matched here.
            if (!known) ports.push_back(ComPort{name, {}, {}, {}, {}, -1, false, false});
        }
        RegCloseKey(map);
    }
    // Sorting by number puts COM10 after COM9; as text it would come before COM2.
    std::sort(ports.begin(), ports.end(), [](const ComPort& a, const ComPort& b) {
        return port_number(a.name) < port_number(b.name);
    });
    return ports;
}

std::string port_block(const ComPort& port) {
    std::string text = port.name;
    if (port.configured) text += "  (configured)";
    text += "\n";
    if (!port.friendly.empty()) text += "  name:    " + port.friendly + "\n";
    if (!port.vendor_id.empty()) {
        text += "  USB:     " + port.vendor_id + ":" + port.product_id;
        if (!port.serial_number.empty()) text += "   serial " + port.serial_number;
        text += "\n";
    }
    // A timer of 0 or 1 is shown without advice, 16 gets the hint as well, and -1 prints no line.
    if (port.latency_ms >= 0) {
        text += "  latency timer: " + std::to_string(port.latency_ms) + " ms";
        if (port.latency_ms > 1) text += " (1 ms is best: Device Manager, the port's Advanced settings)";
        text += "\n";
    }
    text += port.opens ? "  opens:   yes\n" : "  opens:   no (in use by another program, or gone)\n";
    return text;
}

}  // namespace

std::string serial_port_default_device(int port_number) {
    // Any number but 2 gives COM1. Windows needs the "\\.\" prefix to open COM10 and above, and
    // accepts it for the lower ones.
    return port_number == 2 ? "\\\\.\\COM2" : "\\\\.\\COM1";
}

std::string serial_port_device_name(const std::string& named) {
    const std::string name = com_name(named);
    // "com12" becomes "\\.\COM12"; what is not a COM name is passed on unchanged.
    return name.empty() ? named : "\\\\.\\" + name;
}

std::string serial_ports_naming_help() {
    return "serial port is \"serial_device COMn\" there (such as COM7: Device Manager\n"
           "lists the ports under Ports (COM & LPT), as does --list-ports), else COM1\n"
           "or \"serial_port COM2\".\n";
}

std::string serial_ports_text(const std::string& configured) {
    std::vector<ComPort> ports = ports_present();
    const std::string wanted = com_name(configured);
    bool listed = false;
    for (ComPort& port : ports) {
        // Each listed port is really opened for a moment, so the answer holds only for the time of
        // the call.
        port.opens = port_opens(port.name);
        port.configured = !wanted.empty() && port.name == wanted;
        listed = listed || port.configured;
    }
    std::string text;
    if (ports.empty()) text = "No serial ports found\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i > 0) text += "\n";
        text += port_block(ports[i]);
    }
    // A configured port that is missing still gets an entry. With COM9 configured and absent the
    // text ends in "no such port"; a name com_name rejects is told the expected form instead.
    if (!configured.empty() && !listed) {
        text += "\n" + configured + "  (configured)\n";
        text += wanted.empty() ? "  not found: not a COM port's name (COM3, or \\\\.\\COM3)\n"
                               : "  not found: no such port\n";
    }
    return text;
}

std::string serial_port_open_diagnosis(const std::string& device, int error) {
    // Messages show the short COM name where there is one, else the text as given.
    const std::string shown = com_name(device).empty() ? device : com_name(device);
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO: {
        std::string present;
        // The ports are listed anew but not probed, so one that is in use is named too.
        for (const ComPort& port : ports_present()) {
            present += (present.empty() ? "" : ", ") + port.name;
        }
        return shown + ": no such port.\n  " +
               (present.empty() ? std::string("This machine has no serial ports.")
                                : "Serial ports on this machine: " + present) +
               "\n  Device Manager lists them under Ports (COM & LPT), as does --list-ports.\n"
               "  Name one with serial_device in K7Q_UTIL.CFG or with --device.";
    }
    // Win32Serial::open reports ERROR_ACCESS_DENIED as EBUSY, since Windows gives that error for a
    // COM port already open; such a failure lands here and not under EACCES.
    case EBUSY:
        return shown + ": in use by another program.\n  End that program, or name another port.";
    case EACCES:
    case EPERM:
        return shown + ": this user may not open it.\n  Device Manager shows whether the port "
                       "works; ask the machine's administrator.";
    // Win32Serial::open returns this when the path opens but its comm state cannot be read and the
    // error maps to EIO.
    case ENOTTY:
        return shown + ": not a serial port";
    case EINVAL:
        return shown + ": the port cannot be set to this rate or format";
    default:
        return shown + ": " + std::strerror(error);
    }
}

std::string serial_port_adapter_note(const std::string& device) {
    const std::string name = com_name(device);
    if (name.empty()) return {};
    for (const ComPort& port : ports_present()) {
        // The one comparison passes over both a port without a timer (-1) and one already at 0 or
        // 1 ms, so the note is empty for them, as it is for a port not present.
        if (port.name != name || port.latency_ms <= 1) continue;
        const std::string late = std::to_string(port.latency_ms) + " ms";
        return name + ": the USB adapter's latency timer is " + late +
               ": it hands on what the radio sends up to " + late + " late; the bus wants 1 ms.\n"
               "  Set it in Device Manager: the port's Properties, Port Settings, Advanced,"
               " Latency Timer.";
    }
    return {};
}

}  // namespace hx
