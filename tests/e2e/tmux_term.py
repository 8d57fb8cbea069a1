"""A tmux pane as the terminal of an end-to-end test, with the reading and
typing of term.Terminal: for programs whose screen is best seen in a real
terminal multiplexer (the Windows program's console under Wine). The pane has
no status line; the command's exit status shows in the pane after it ends."""

import os
import shlex
import shutil
import subprocess
import tempfile
import time

# tmux's names for the keys the program uses.
KEYS = {
    "ESC": "Escape", "ENTER": "Enter", "UP": "Up", "DOWN": "Down", "LEFT": "Left",
    "RIGHT": "Right", "PGUP": "PPage", "PGDN": "NPage", "HOME": "Home", "END": "End",
    "BACKSPACE": "BSpace", "TAB": "Tab", "BTAB": "BTab",
}
KEYS.update({"F%d" % n: "F%d" % n for n in range(1, 13)})

STATUS = "STATUS: "


class TmuxTerminal:
    def __init__(self, argv, rows=25, cols=80, cwd=None, env=None, timeout=20):
        self.rows, self.cols = rows, cols
        self.timeout = timeout
        # The server's socket in a short directory of its own (socket paths are short).
        self._home = tempfile.mkdtemp(prefix="hxtmux")
        self._socket = os.path.join(self._home, "s")
        config = os.path.join(self._home, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g status off\nset -g default-terminal screen\n"
                    "set -g history-limit 0\nset -g escape-time 0\n")
        settings = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in (env or {}).items())
        command = "env %s %s; st=$?; echo; echo \"%s$st\"; sleep 3600" % (
            settings, " ".join(shlex.quote(a) for a in argv), STATUS)
        self._tmux("-f", config, "new-session", "-d", "-s", "t", "-x", str(cols), "-y", str(rows),
                   "-c", cwd or os.getcwd(), command)
        self._screen = [""] * rows
        self.ended = None

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self._socket] + list(args), check=True,
                              capture_output=True, timeout=20).stdout.decode("utf-8", "replace")

    def close(self):
        subprocess.run(["tmux", "-S", self._socket, "kill-server"], capture_output=True)
        shutil.rmtree(self._home, ignore_errors=True)

    # Reading the screen

    def refresh(self):
        text = self._tmux("capture-pane", "-p", "-t", "t")
        lines = text.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        self._screen = [line.ljust(self.cols)[:self.cols] for line in lines]
        return self._screen

    def settle(self, quiet=0.3):
        """Wait until the screen has not changed for `quiet` seconds."""
        deadline = time.monotonic() + self.timeout
        before = self.refresh()[:]
        while time.monotonic() < deadline:
            time.sleep(quiet)
            now = self.refresh()[:]
            if now == before:
                return
            before = now

    def wait_for(self, text, row=None, timeout=None):
        """Wait until text shows on the screen (on `row` when given)."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            self.refresh()
            if self.find(text, row) is not None:
                self.settle(0.2)
                return
            time.sleep(0.1)
        raise AssertionError("%r never appeared; screen:\n%s" % (text, self.dump()))

    def find(self, text, row=None):
        rows = [row] if row is not None else range(self.rows)
        for r in rows:
            col = self._screen[r].find(text)
            if col >= 0:
                return (r, col)
        return None

    def line(self, row):
        return self._screen[row]

    def text(self, row, col, length):
        return self._screen[row][col:col + length]

    def dump(self):
        return "\n".join(self._screen)

    def cursor(self):
        """(visible, row, col) of the pane's cursor."""
        flag, x, y = self._tmux("display-message", "-p", "-t", "t",
                                "#{cursor_flag} #{cursor_x} #{cursor_y}").split()
        return flag == "1", int(y), int(x)

    # Typing

    def press(self, *keys, pause=0.15):
        for key in keys:
            if key in KEYS:
                self._tmux("send-keys", "-t", "t", KEYS[key])
            else:
                self._tmux("send-keys", "-t", "t", "-l", key)
            self.settle(pause)

    def wait_exit(self, timeout=None):
        """Wait for the program to end; returns its exit status."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            self.refresh()
            found = self.find(STATUS)
            if found is not None:
                r, c = found
                self.ended = int(self._screen[r][c + len(STATUS):].split()[0])
                return self.ended
            time.sleep(0.1)
        raise AssertionError("the program did not end; screen:\n%s" % self.dump())
