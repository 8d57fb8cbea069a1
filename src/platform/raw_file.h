// Files written a few whole lines at a time, by descriptor: the shop log, the
// serial trace and the lines of standard output and error that a handler of
// the program's ending writes. Every call here but the opening is safe in a
// signal handler (POSIX) or a console control handler (Windows): no memory is
// taken and nothing is buffered.
#pragma once

#include <cstddef>
#include <string>

namespace hx {

constexpr int RAW_STDOUT = 1;
constexpr int RAW_STDERR = 2;

// `path` opened for appending, made when missing (with `mode`, less the
// umask, where the host has modes); every write goes to the end, in one piece.
// With `no_wait` a FIFO nobody reads fails at once instead of holding the
// run (writes then wait as usual). The descriptor, or -1 with errno set.
int raw_append_open(const std::string& path, int mode, bool no_wait);

// One write, repeated while a signal interrupts it: the bytes written, or -1
// with errno set.
long raw_write(int fd, const void* data, std::size_t size);

// Everything written, however many writes that takes; false at the first
// that fails (errno set) or writes nothing.
bool raw_write_all(int fd, const void* data, std::size_t size);

// What was written is on the disk: 0, or an errno value. A descriptor that is
// no regular file (a terminal, a pipe) has nothing to sync: 0.
int raw_sync(int fd);

// 0, or -1 with errno set.
int raw_close(int fd);

// The descriptor is a terminal (a console on Windows).
bool raw_is_terminal(int fd);
// The terminal's width in columns; 0 when the descriptor is none or it
// does not say.
int raw_terminal_columns(int fd);

// While one lives, the ending's handlers wait: what the handlers write too
// (a trace's buffer) is taken and emptied without one coming in between.
class RawHandlersHeld {
  public:
    RawHandlersHeld();
    ~RawHandlersHeld();
    RawHandlersHeld(const RawHandlersHeld&) = delete;
    RawHandlersHeld& operator=(const RawHandlersHeld&) = delete;

  private:
    unsigned char saved_[256];  // the host's saved state (a signal mask)
};

}  // namespace hx
