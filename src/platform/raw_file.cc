// What both platforms' raw files share: a whole write made of as many single
// writes as it takes.
#include "platform/raw_file.h"

namespace hx {

bool raw_write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const long n = raw_write(fd, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace hx
