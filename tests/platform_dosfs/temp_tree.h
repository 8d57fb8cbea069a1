// A temporary directory tree for tests that stands in for a drive: made empty,
// filled with directories and files by relative host paths, removed at the end.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hx::test {

class TempTree {
public:
    // A new directory of the system's temporary directory (/tmp on Linux),
    // named so that no other test's is taken.
    TempTree() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        auto mix = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            std::string name = "hx-drive-";
            for (int i = 0; i < 6; ++i) name += LETTERS[(mix >> (8 * i + 8)) % 36];
            const fs::path made = base / name;
            if (fs::create_directory(made, ec)) root = made.generic_string();
        }
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::string path(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }

    void dir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
    void file(const std::string& rel, const std::string& content = "") const {
        std::ofstream(path(rel), std::ios::binary) << content;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path(rel), ec));
    }
    // The names in a directory, sorted.
    std::vector<std::string> names(const std::string& rel = "") const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(path(rel), ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string root;
};

}  // namespace hx::test
