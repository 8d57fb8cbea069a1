// A DOS file layer for tests that hands every call to another one (a HostDosFs
// on a temporary directory, usually) and fails the calls a test asks for, the
// way DOS fails them: a drive that is not ready, a write-protected disk, a
// disk that fills up, a write or a close that fails.
#pragma once

#include <string>

#include "platform/dosfs.h"

namespace hx {

class FaultyDosFs : public DosFs {
public:
    explicit FaultyDosFs(DosFs& inner) : inner_(inner) {}

    std::string not_ready_drives;  // letters of the drives without a disk
    bool write_protected = false;  // every open for writing fails so
    bool read_denied = false;      // every open for reading fails as access denied
    long disk_space = -1;          // bytes still free for writes; -1 unlimited
    long write_error_after = -1;   // bytes after which writes fail (EIO); -1 never
    int close_error = 0;           // errno of a failing close of a written file, 0 none
    int read_error_after = -1;     // lines after which reading fails; -1 never

    long bytes_written = 0;  // by all files, since the double was made
    int replace_opens = 0;   // opens for writing that succeeded

    bool find_first(const std::string& pattern, uint8_t mask, DosFind& find) override;
    std::unique_ptr<DosFile> open(const std::string& path, DosOpen mode) override;
    int16_t current_drive() override { return inner_.current_drive(); }
    bool current_directory(int16_t drive, std::string& dir) override;
    bool dangling_link(const std::string& path) override { return inner_.dangling_link(path); }

private:
    friend class FaultyFile;
    bool not_ready(const std::string& path);
    DosFs& inner_;
};

}  // namespace hx
