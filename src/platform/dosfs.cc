#include "platform/dosfs.h"

#include <cerrno>
#include <optional>

#include "platform/dosfs_host.h"

namespace hx {

// The DOS error flags: program-wide as DOS keeps them, since the file
// layer's callers read them after a call returns, whichever file service
// (or the critical-error path) set them.
uint8_t critical_error_code = 0;
int16_t dos_error_code = DOSERR_NONE;
int lib_errno = 0;

void dosfs_state_reset() {
    critical_error_code = 0;
    dos_error_code = DOSERR_NONE;
    lib_errno = 0;
}

void dos_critical_fail(uint8_t code) {
    critical_error_code = code;
    dos_error_code = DOSERR_CRITICAL_FAIL;
}

// Any other value, 0 included, becomes access denied, so call this only after a failure.
int16_t dos_error_from_errno(int err) {
    switch (err) {
    case ENOENT:
        return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOSERR_PATH_NOT_FOUND;
    default:
        return DOSERR_ACCESS_DENIED;
    }
}

bool DosFs::find_next(DosFind& find) {
    // At the end find.name and find.attr keep the last entry; a successful step leaves
    // dos_error_code as it was.
    if (find.next >= find.pending.size()) {
        dos_error_code = DOSERR_NO_MORE_FILES;
        return false;
    }
    find.name = find.pending[find.next].name;
    find.attr = find.pending[find.next].attr;
    ++find.next;
    return true;
}

namespace {

// The DOS file services in use: the installed ones, or the host's own, made
// when first needed (they take the current directory of that moment).
// Program-wide because it is the platform's injection point: every file
// operation reaches it without being handed it.
struct DosFsChoice {
    DosFs* installed = nullptr;
    std::optional<HostDosFs> host;
};
DosFsChoice choice;

DosFs& host_fallback() {
    if (!choice.host) choice.host.emplace();
    return *choice.host;
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One part (name or extension) against its pattern; backtracks only to the
// last "*", so long names and many stars cost no more than length x length.
bool part_matches(const char* p, const char* pe, const char* n, const char* ne) {
    const char* star_p = nullptr;
    const char* star_n = nullptr;
    while (n != ne) {
        if (p != pe && *p == '*') {
            star_p = ++p;
            star_n = n;
        } else if (p != pe && (*p == '?' || fold(*p) == fold(*n))) {
            ++p;
            ++n;
        } else if (star_p) {
            // The last star takes one more character and matching restarts behind it: A*B against
            // AXBB first uses up the pattern at the third character, then retries and matches the
            // fourth.
            p = star_p;
            n = ++star_n;
        } else {
            return false;
        }
    }
    // What is left of the pattern may only be stars, or "?" standing for the
    // blank padding of a short name.
    while (p != pe && (*p == '*' || *p == '?')) ++p;
    return p == pe;
}

void split_name(const std::string& s, std::size_t& dot) {
    // The last dot splits, so A.B.TXT has the extension TXT; the names . and .. count as a base
    // alone.
    dot = (s == "." || s == "..") ? std::string::npos : s.rfind('.');
}

}  // namespace

DosFs& dosfs() { return choice.installed ? *choice.installed : host_fallback(); }

void dosfs_set(DosFs* fs) { choice.installed = fs; }

bool dos_name_matches(const std::string& pattern, const std::string& name) {
    std::size_t pdot, ndot;
    split_name(pattern, pdot);
    split_name(name, ndot);
    const char* p = pattern.data();
    const char* n = name.data();
    std::size_t pbase = pdot == std::string::npos ? pattern.size() : pdot;
    std::size_t nbase = ndot == std::string::npos ? name.size() : ndot;
    if (!part_matches(p, p + pbase, n, n + nbase)) return false;
    // A missing dot means an empty extension: *.* matches README, while * alone does not match
    // A.TXT.
    const char* pext = pdot == std::string::npos ? p + pattern.size() : p + pdot + 1;
    const char* next = ndot == std::string::npos ? n + name.size() : n + ndot + 1;
    return part_matches(pext, p + pattern.size(), next, n + name.size());
}

}  // namespace hx
