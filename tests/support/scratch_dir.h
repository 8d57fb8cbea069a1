// A new, empty directory for one test, in the system's temporary directory
// (/tmp on Linux), its name beginning with `prefix`; empty when none could be
// made. Made with std::filesystem, so that the Windows build's tests have it
// too. The test removes it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace hx::test {

inline std::string scratch_dir_make(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    static unsigned long long mix = 0;
    mix ^= static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) name += LETTERS[(mix >> (8 * i + 8)) % 36];
        if (fs::create_directory(base / name, ec)) return (base / name).generic_string();
    }
    return {};
}

}  // namespace hx::test
