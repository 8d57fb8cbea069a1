// Small pieces of DOS path text the checks, the listing and the dialogs share.
// They only look at text; none of them touches a disk.
#pragma once

#include <string>

namespace hx {

// The text without its trailing blanks (blanks are never part of a path).
inline std::string without_trailing_blanks(const std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The last part of a path: what follows its last "\", "/" or ":".
inline std::string path_last_part(const std::string& path) {
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

inline bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

}  // namespace hx
