#include "platform/raw_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hx {

static_assert(sizeof(sigset_t) <= 256, "RawHandlersHeld keeps a sigset_t");

int raw_append_open(const std::string& path, int mode, bool no_wait) {
    if (!no_wait) return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) return fd;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

long raw_write(int fd, const void* data, std::size_t size) {
    ssize_t written;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    return static_cast<long>(written);
}

int raw_sync(int fd) {
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || fsync(fd) == 0) return 0;
    return errno;
}

int raw_close(int fd) { return ::close(fd); }

bool raw_is_terminal(int fd) { return isatty(fd) != 0; }

int raw_terminal_columns(int fd) {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

RawHandlersHeld::RawHandlersHeld() {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    std::memcpy(saved_, &before, sizeof before);
}

RawHandlersHeld::~RawHandlersHeld() {
    sigset_t before;
    std::memcpy(&before, saved_, sizeof before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace hx
