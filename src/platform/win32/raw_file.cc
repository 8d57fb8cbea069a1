// Files written a line at a time on Windows: a handle opened for appending
// only (FILE_APPEND_DATA), so that every write lands whole at the end, kept as
// a C runtime descriptor; writes go straight to WriteFile, syncs to
// FlushFileBuffers.
#include "platform/raw_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <mutex>

#include "platform/win32/wide.h"

namespace hx {

namespace {

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Taken by the console control handler's thread too, so that it waits while
// the program empties what both write.
std::recursive_mutex& handlers_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

int raw_append_open(const std::string& path, int mode, bool no_wait) {
    (void)mode;     // Windows files have no modes
    (void)no_wait;  // a pipe is opened without waiting for its reader anyway
    const HANDLE h = CreateFileW(wide_from_utf8(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attr = GetFileAttributesW(wide_from_utf8(path).c_str());
        const bool directory =
            attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
        errno = directory ? EISDIR : errno_from_win32(error);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

long raw_write(int fd, const void* data, std::size_t size) {
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD written = 0;
    const DWORD asked = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!WriteFile(h, data, asked, &written, nullptr)) {
        errno = errno_from_win32(GetLastError());
        return -1;
    }
    return static_cast<long>(written);
}

int raw_sync(int fd) {
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    if (GetFileType(h) != FILE_TYPE_DISK) return 0;
    return FlushFileBuffers(h) ? 0 : errno_from_win32(GetLastError());
}

int raw_close(int fd) { return _close(fd); }

bool raw_is_terminal(int fd) {
    const HANDLE h = handle_of(fd);
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
           GetConsoleMode(h, &mode);
}

int raw_terminal_columns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!raw_is_terminal(fd) || !GetConsoleScreenBufferInfo(handle_of(fd), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

RawHandlersHeld::RawHandlersHeld() : saved_{} { handlers_lock().lock(); }

RawHandlersHeld::~RawHandlersHeld() { handlers_lock().unlock(); }

}  // namespace hx
