// The host's file system on Windows: FindFirstFileW, the file's attributes,
// full path names and the module's own file.
#include "platform/host_paths.h"

#include <windows.h>

#include <cwctype>

#include "platform/win32/wide.h"

namespace hx {

namespace {

// A serial port's name without the device namespace's "\\.\", in capitals:
// COM7 and \\.\com7 are one port.
std::wstring port_key(const std::string& name) {
    std::wstring w = wide_from_utf8(name);
    if (w.rfind(L"\\\\.\\", 0) == 0) w.erase(0, 4);
    for (wchar_t& c : w) c = static_cast<wchar_t>(std::towupper(c));
    return w;
}

// Expects a key from port_key, already in capitals and without the prefix. At least one digit must
// follow COM: COM7 passes, COM and COM1A do not.
bool is_port(const std::wstring& key) {
    if (key.size() < 4 || key.compare(0, 3, L"COM") != 0) return false;
    for (std::size_t i = 3; i < key.size(); ++i) {
        if (key[i] < L'0' || key[i] > L'9') return false;
    }
    return true;
}

std::wstring full_path(const std::string& path) {
    const std::wstring w = wide_from_utf8(path);
    // With no buffer the call returns the length with the terminator, but on success the second
    // call returns it without: for C:\a, n is 5 and got is 4. So got >= n means the path no longer
    // fitted, and counts as failure.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring out(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
    if (got == 0 || got >= n) return {};
    out.resize(got);
    return out;
}

}  // namespace

std::vector<std::string> host_dir_names(const std::string& dir) {
    std::vector<std::string> names;
    std::wstring pattern = wide_from_utf8(dir);
    // An empty dir stays without a separator, so the pattern is * and lists the current directory;
    // \* would list the drive's root.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        // In a do-while, continue still runs the condition, so the search moves on.
        if (name == L"." || name == L"..") continue;
        names.push_back(utf8_from_wide(data.cFileName));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

bool host_regular_file(const std::string& path) {
    const DWORD attr = GetFileAttributesW(wide_from_utf8(path).c_str());
    return attr != INVALID_FILE_ATTRIBUTES &&
           (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string host_path_as_dos(const std::string& path) {
    std::string dos = path;
    for (char& c : dos) {
        if (c == '/') c = '\\';
    }
    return dos;
}

// The length of the directory part with its separator: a/b.txt gives 2, b.txt gives 0.
std::size_t host_path_dir_end(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string host_dir_as_dos(const std::string& dir) {
    std::wstring full = full_path(dir.empty() ? std::string(".") : dir);
    if (full.empty()) return {};
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return utf8_from_wide(full.c_str());
}

bool host_same_device(const std::string& a, const std::string& b) {
    const std::wstring ka = port_key(a);
    const std::wstring kb = port_key(b);
    // If just one is a port the keys differ, so the answer is false without asking the file
    // system.
    if (is_port(ka) || is_port(kb)) {
        // COM007 is no name of COM7: only the number's digits as written.
        return ka == kb;
    }
    if (GetFileAttributesW(wide_from_utf8(a).c_str()) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(wide_from_utf8(b).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const std::wstring fa = full_path(a);
    const std::wstring fb = full_path(b);
    // Without the check on fa, two failed lookups would compare equal as empty strings. TRUE
    // ignores case.
    return !fa.empty() && CompareStringOrdinal(fa.c_str(), -1, fb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string host_program_path() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // A path that is cut short returns the full buffer size, so it is refused here; members_run
    // takes the empty result as an error.
    if (n == 0 || n >= std::size(buffer)) return {};
    return utf8_from_wide(buffer, static_cast<int>(n));
}

}  // namespace hx
