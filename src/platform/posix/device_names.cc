/*
 * Finds the stable names of a serial device by resolving it and the links under serial/by-id and
 * serial/by-path to canonical paths and keeping those that match.
 */
#include "platform/device_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace hx {

namespace {

namespace fs = std::filesystem;

// The links of one directory that lead to `node`, sorted.
std::vector<std::string> links_to(const fs::path& node, const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing directory sets ec, so the list comes back empty.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code link_ec;
        if (!it->is_symlink(link_ec)) continue;
        // A dangling link sets link_ec, not ec, so it is skipped without ending the scan.
        const fs::path target = fs::canonical(it->path(), link_ec);
        if (!link_ec && target == node) names.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting keeps the front() that device_by_id takes
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

DeviceNames device_names(const std::string& device, const std::string& dev_root) {
    DeviceNames names;
    std::error_code ec;
    // The device may itself be given as a link; one that cannot be resolved has no names.
    const fs::path node = fs::canonical(device, ec);
    if (ec) return names;
    names.by_id = links_to(node, fs::path(dev_root) / "serial" / "by-id");
    names.by_path = links_to(node, fs::path(dev_root) / "serial" / "by-path");
    return names;
}

std::string device_by_id(const std::string& device, const std::string& dev_root) {
    const DeviceNames names = device_names(device, dev_root);
    return names.by_id.empty() ? std::string() : names.by_id.front();
}

}  // namespace hx
