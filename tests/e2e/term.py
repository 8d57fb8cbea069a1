"""A real terminal for end-to-end tests: the program runs in a pseudo-terminal
of a given size, its output goes through a terminal emulator, and tests read
the screen cell by cell and type keys as a technician would."""

import os
import time

import pexpect
import pyte

# What an xterm sends for the keys the program uses.
KEYS = {
    "F1": "\x1bOP", "F2": "\x1bOQ", "F3": "\x1bOR", "F4": "\x1bOS",
    "F5": "\x1b[15~", "F6": "\x1b[17~", "F7": "\x1b[18~", "F8": "\x1b[19~",
    "F9": "\x1b[20~", "F10": "\x1b[21~",
    "ESC": "\x1b", "ENTER": "\r", "UP": "\x1b[A", "DOWN": "\x1b[B",
    "RIGHT": "\x1b[C", "LEFT": "\x1b[D", "PGUP": "\x1b[5~", "PGDN": "\x1b[6~",
    "HOME": "\x1b[H", "END": "\x1b[F", "BACKSPACE": "\x7f",
}


class Terminal:
    def __init__(self, argv, rows=25, cols=80, cwd=None, env=None, timeout=20):
        self.rows, self.cols = rows, cols
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        full_env = dict(os.environ)
        full_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        if env:
            full_env.update(env)
        self.child = pexpect.spawn(argv[0], argv[1:], dimensions=(rows, cols), cwd=cwd,
                                   env=full_env, timeout=timeout)
        self.timeout = timeout

    def _pump(self, wait):
        try:
            data = self.child.read_nonblocking(65536, timeout=wait)
        except pexpect.TIMEOUT:
            return False
        except pexpect.EOF:
            return False
        self.raw += data
        self.stream.feed(data)
        return True

    def settle(self, quiet=0.3):
        """Take output until the program has been quiet for `quiet` seconds."""
        while self._pump(quiet):
            pass

    def wait_for(self, text, row=None, timeout=None):
        """Wait until text shows on the screen (on `row` when given)."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            if self.find(text, row) is not None:
                self.settle(0.2)
                return
            if not self._pump(0.1) and not self.child.isalive():
                break
        raise AssertionError("%r never appeared; screen:\n%s" % (text, self.dump()))

    def find(self, text, row=None):
        rows = [row] if row is not None else range(self.rows)
        for r in rows:
            col = self.line(r).find(text)
            if col >= 0:
                return (r, col)
        return None

    def line(self, row):
        return "".join(self.screen.buffer[row][c].data for c in range(self.cols))

    def text(self, row, col, length):
        return self.line(row)[col:col + length]

    def cell(self, row, col):
        return self.screen.buffer[row][col]

    def dump(self):
        return "\n".join(self.line(r) for r in range(self.rows))

    def press(self, *keys, pause=0.15):
        for key in keys:
            self.child.send(KEYS.get(key, key))
            self.settle(pause)

    def resize(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.screen.resize(rows, cols)
        self.child.setwinsize(rows, cols)

    def wait_exit(self, timeout=None):
        """Wait for the program to end; returns its exit status."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while self.child.isalive() and time.monotonic() < deadline:
            self._pump(0.1)
        self.settle(0.1)
        self.child.close()
        return self.child.exitstatus
