#include "radio/radio_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "radio/radio_model.h"

namespace hx {

namespace {

// Full reads and writes: a signal or a short transfer must not cut an image.
bool read_all(int fd, uint8_t* buf, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, buf, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buf += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool write_all(int fd, const uint8_t* buf, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, buf, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        buf += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

int radio_image_load(const std::string& path, uint8_t* mem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    std::vector<uint8_t> image(RADIO_MEMORY_SIZE);
    uint8_t extra;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_size != RADIO_MEMORY_SIZE) {
        err = EINVAL;
    } else if (!read_all(fd, image.data(), image.size())) {
        err = errno != 0 ? errno : EINVAL;
    } else if (::read(fd, &extra, 1) != 0) {
        err = EINVAL;  // grew while being read
    }
    ::close(fd);
    if (err == 0) std::memcpy(mem, image.data(), image.size());
    return err;
}

// The mode the saved file gets: that of the file it replaces, or what a newly
// created file would get under the umask.
static mode_t image_mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int radio_image_create(const std::string& path, const uint8_t* mem) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    int err = 0;
    if (::fchmod(fd, 0644) != 0 || !write_all(fd, mem, RADIO_MEMORY_SIZE))
        err = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    // A hard link is made only where no name is: never over a file.
    if (err == 0 && ::link(temp.c_str(), path.c_str()) != 0) err = errno;
    ::unlink(temp.c_str());
    return err;
}

int radio_image_save(const std::string& path, const uint8_t* mem) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    int err = 0;
    if (::fchmod(fd, image_mode(path)) != 0 || !write_all(fd, mem, RADIO_MEMORY_SIZE))
        err = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

}  // namespace hx
