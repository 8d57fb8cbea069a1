#include "platform/posix/serial_diagnosis.h"

#include <dirent.h>
#include <fnmatch.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace hx {

namespace {

// Directory and name pattern of each kind of serial device.
struct DevicePattern {
    const char* dir;  // under the dev root
    const char* pattern;
};
constexpr DevicePattern DEVICE_PATTERNS[] = {
    {"", "ttyS[0-9]*"},
    {"", "ttyUSB[0-9]*"},
    {"", "ttyACM[0-9]*"},
    {"/serial/by-id", "*"},
};

std::vector<std::string> directory_names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string program_of(const std::string& pid, const DiagnosisRoots& roots) {
    const std::string name = first_line(roots.proc + "/" + pid + "/comm");
    return (name.empty() ? std::string("a program") : name) + " (pid " + pid + ")";
}

// A UUCP-style lock file names the holder's process id, in text or binary.
std::string holder_from_lock(const std::string& device, const DiagnosisRoots& roots) {
    const std::string name = "LCK.." + base_name(real_path(device));
    for (const std::string& dir : roots.lock_dirs) {
        std::string text = first_line(dir + "/" + name);
        text.erase(0, text.find_first_not_of(' '));
        if (all_digits(text)) return program_of(text, roots);
    }
    return {};
}

// The kernel's table of file locks: "1: FLOCK ADVISORY WRITE 812 00:19:4 0 EOF",
// the device as hexadecimal major:minor and the inode.
std::string holder_from_locks(const std::string& device, const DiagnosisRoots& roots) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    std::ifstream in(roots.proc + "/locks");
    std::string line;
    while (std::getline(in, line)) {
        char kind[16] = {}, pid[16] = {};
        unsigned major_no = 0, minor_no = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %*s %*s %15s %x:%x:%lu", kind, pid, &major_no,
                        &minor_no, &inode) != 5) {
            continue;
        }
        if (major_no == major(st.st_dev) && minor_no == minor(st.st_dev) && inode == st.st_ino &&
            all_digits(pid)) {
            return program_of(pid, roots);
        }
    }
    return {};
}

std::string holder_from_proc(const std::string& device, const DiagnosisRoots& roots) {
    const std::string target = real_path(device);
    const std::string self = std::to_string(getpid());
    for (const std::string& pid : directory_names(roots.proc)) {
        if (!all_digits(pid) || pid == self) continue;
        const std::string fd_dir = roots.proc + "/" + pid + "/fd";
        for (const std::string& fd : directory_names(fd_dir)) {
            char link[PATH_MAX];
            const ssize_t n = readlink((fd_dir + "/" + fd).c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = '\0';
            if (target == link) return program_of(pid, roots);
        }
    }
    return {};
}

std::string group_of(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    if (const group* g = getgrgid(st.st_gid)) return g->gr_name;
    return std::to_string(st.st_gid);
}

bool in_group(const std::string& name) {
    const group* g = getgrnam(name.c_str());
    if (g == nullptr) return false;
    if (getegid() == g->gr_gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    if (got < 0) return false;
    groups.resize(static_cast<std::size_t>(got));
    return std::find(groups.begin(), groups.end(), g->gr_gid) != groups.end();
}

std::string permission_diagnosis(const std::string& device) {
    return device + ": permission denied.\n  " + serial_permission_advice(device);
}

std::string missing_diagnosis(const std::string& device, const DiagnosisRoots& roots) {
    std::string text = device + ": no such device.";
    const std::vector<std::string> present = serial_devices_present(roots);
    if (present.empty()) {
        return text + "\n  No serial devices were found; check that the cable is plugged in.";
    }
    text += "\n  Serial devices on this machine:";
    for (const std::string& d : present) text += " " + d;
    return text + "\n  Name one with serial_device in K7Q_UTIL.CFG or with --device.";
}

}  // namespace

std::vector<std::string> serial_devices_present(const DiagnosisRoots& roots) {
    std::vector<std::string> found;
    for (const DevicePattern& p : DEVICE_PATTERNS) {
        const std::string dir = roots.dev + p.dir;
        for (const std::string& name : directory_names(dir)) {
            if (fnmatch(p.pattern, name.c_str(), 0) == 0) found.push_back(dir + "/" + name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string serial_device_holder(const std::string& device, const DiagnosisRoots& roots) {
    std::string holder = holder_from_lock(device, roots);
    if (holder.empty()) holder = holder_from_locks(device, roots);
    if (holder.empty()) holder = holder_from_proc(device, roots);
    return holder;
}

std::string serial_permission_advice(const std::string& device) {
    const std::string group = group_of(device);
    if (group.empty() || group == "root") {
        return "Ask the administrator to give the device to a group such as dialout"
               " and you to that group.";
    }
    const std::string text = "The device belongs to the group " + group + ". ";
    if (in_group(group))
        return text +
               "You are in it but the group or the device's mode does not let you"
               " read and write it.";
    return text + "Add yourself to it (sudo usermod -aG " + group +
           " $USER), then log out and in again.";
}

std::string serial_open_diagnosis(const std::string& device, int error,
                                  const DiagnosisRoots& roots) {
    switch (error) {
        case EACCES:
        case EPERM:
            return permission_diagnosis(device);
        case EBUSY: {
            const std::string holder = serial_device_holder(device, roots);
            return device + ": in use by another program" + (holder.empty() ? "" : ": " + holder) +
                   ".\n  End that program, or name another device.";
        }
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return missing_diagnosis(device, roots);
        case EINVAL:
            return device + ": the port cannot be set to this rate or format";
        default:
            return device + ": " + std::strerror(error);
    }
}

std::string serial_adapter_latency_note(const std::string& device, const UsbLatencyRoots& roots) {
    const std::string timer = usb_latency_timer_path(device, roots);
    const int ms = usb_latency_timer_ms(timer);
    if (ms <= 1) return {};
    const std::string late = std::to_string(ms) + " ms";
    return device + ": the USB adapter's latency timer is " + late + " (" + timer +
           "): it hands on what the radio sends up to " + late + " late; the bus wants 1 ms.\n  " +
           USB_LATENCY_ADVICE + " " + USB_LATENCY_UDEV_RULE;
}

}  // namespace hx
