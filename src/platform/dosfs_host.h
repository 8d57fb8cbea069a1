// The DOS file layer on the host file system: each drive letter is a host
// directory (C: is "/" in the program, a temporary directory in tests) with a
// current directory of its own. Path components are looked up ignoring case,
// new files get the name as typed, and ".." stops at the drive's root. A drive
// whose root cannot be reached is "not ready"; a read-only file system is a
// write-protected disk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dosfs.h"

namespace hx {

class HostDosFs : public DosFs {
public:
    // C: is the host root and its current directory the process's; C: is current.
    HostDosFs();

    // Map a drive letter to a host directory; current_dir is a DOS path below
    // it ("RADIO\DATA", "" for the root), looked up ignoring case at each use.
    void set_drive(char letter, const std::string& host_root, const std::string& current_dir = "");
    void remove_drive(char letter);
    void set_current_drive(int16_t drive);  // 0 for A:, 2 for C:

    bool find_first(const std::string& pattern, uint8_t mask, DosFind& find) override;
    std::unique_ptr<DosFile> open(const std::string& path, DosOpen mode) override;
    int16_t current_drive() override { return current_drive_; }
    bool current_directory(int16_t drive, std::string& dir) override;
    bool dangling_link(const std::string& path) override;

    // Whether a replacement is written to an unnamed file where the file
    // system has them; off, it always goes to a named temporary (for tests).
    bool unnamed_temps = true;

private:
    struct Drive {
        std::string root;              // host directory, without a trailing "/"
        std::vector<std::string> cwd;  // components below the root, as given
    };
    // A DOS path taken apart: the host directory that holds its last part.
    struct Resolved {
        std::string host_dir;
        bool at_root = false;
        std::string last;
    };
    bool resolve(const std::string& path, Resolved& out);

    std::map<int16_t, Drive> drives_;  // by drive number, 0 for A:
    int16_t current_drive_ = 2;
};

}  // namespace hx
