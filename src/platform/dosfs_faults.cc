/*
 * Wraps another DosFs and the files it opens, and makes chosen calls fail with the error state DOS
 * would leave. The drive-level calls check for a missing disk first and pass on to the inner layer
 * only what is not to fail. A file opened successfully is wrapped as well and keeps a reference to
 * the layer, so changed fault settings also reach files already open. The count of bytes written
 * lives in the layer and is shared by its files.
 */
#include "platform/dosfs_faults.h"

#include <cerrno>

namespace hx {

// Holds a reference to the FaultyDosFs that made it, which must therefore outlive it.
class FaultyFile : public DosFile {
public:
    FaultyFile(FaultyDosFs& fs, std::unique_ptr<DosFile> inner) : fs_(fs), inner_(std::move(inner)) {}

    int read_line(char* buffer, int size) override {
        if (fs_.read_error_after >= 0 && lines_read_ >= fs_.read_error_after) {
            failed_ = true;
            if (buffer && size > 0) buffer[0] = '\0';
            return 0;
        }
        ++lines_read_;
        return inner_->read_line(buffer, size);
    }
    bool read_failed() const override { return failed_ || inner_->read_failed(); }
    uint16_t device_info() const override { return inner_->device_info(); }
    bool rewind() override { return inner_->rewind(); }

    bool write(const char* data, std::size_t len) override {
        long room = static_cast<long>(len);
        int err = 0;
        // With disk_space 10, 8 bytes written and len 5, room becomes 2: two bytes reach the inner
        // file, then the call fails with ENOSPC. A write_error_after of 9 would cut room further
        // to 1 and turn the error into EIO.
        if (fs_.disk_space >= 0 && fs_.bytes_written + room > fs_.disk_space) {
            room = fs_.disk_space - fs_.bytes_written;
            err = ENOSPC;
        }
        if (fs_.write_error_after >= 0 && fs_.bytes_written + room > fs_.write_error_after) {
            room = fs_.write_error_after - fs_.bytes_written;
            err = EIO;
        }
        // A limit set below what is already written makes room negative.
        if (room < 0) room = 0;
        // What fits is written before the write fails, as on a real disk.
        if (room > 0 && !inner_->write(data, static_cast<std::size_t>(room))) return false;
        fs_.bytes_written += room;
        if (err != 0) {
            lib_errno = err;
            dos_error_code = DOSERR_ACCESS_DENIED;
            return false;
        }
        return true;
    }

    bool close() override {
        if (fs_.close_error != 0) {
            // inner_ is null from here on, so no further call may follow a close that failed this
            // way.
            inner_.reset();  // thrown away: the old file stays
            lib_errno = fs_.close_error;
            dos_error_code = DOSERR_ACCESS_DENIED;
            return false;
        }
        return inner_->close();
    }

private:
    FaultyDosFs& fs_;
    std::unique_ptr<DosFile> inner_;
    int lines_read_ = 0;
    bool failed_ = false;
};

bool FaultyDosFs::not_ready(const std::string& path) {
    char letter;
    if (path.size() >= 2 && path[1] == ':')
        letter = path[0];
    else
        letter = static_cast<char>('A' + inner_.current_drive());
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // The letter is upper case by now, so not_ready_drives must hold upper-case letters.
    if (not_ready_drives.find(letter) == std::string::npos) return false;
    dos_critical_fail(CRIT_DRIVE_NOT_READY);
    return true;
}

bool FaultyDosFs::find_first(const std::string& pattern, uint8_t mask, DosFind& find) {
    if (not_ready(pattern)) {
        // Drops entries left from an earlier search, so find_next() cannot hand them out.
        find = DosFind{};
        return false;
    }
    return inner_.find_first(pattern, mask, find);
}

std::unique_ptr<DosFile> FaultyDosFs::open(const std::string& path, DosOpen mode) {
    if (not_ready(path)) return nullptr;
    if (dos_open_writes(mode) && write_protected) {
        dos_critical_fail(CRIT_WRITE_PROTECT);
        return nullptr;
    }
    if (!dos_open_writes(mode) && read_denied) {
        dos_error_code = DOSERR_ACCESS_DENIED;
        return nullptr;
    }
    auto file = inner_.open(path, mode);
    if (!file) return nullptr;
    if (dos_open_writes(mode)) ++replace_opens;
    return std::make_unique<FaultyFile>(*this, std::move(file));
}

bool FaultyDosFs::current_directory(int16_t drive, std::string& dir) {
    // Drive 3 gives 2, which is C:, while 0 asks the inner layer for its current drive.
    int16_t d = drive == 0 ? inner_.current_drive() : static_cast<int16_t>(drive - 1);
    if (not_ready_drives.find(static_cast<char>('A' + d)) != std::string::npos) {
        dos_critical_fail(CRIT_DRIVE_NOT_READY);
        return false;
    }
    return inner_.current_directory(drive, dir);
}

}  // namespace hx
