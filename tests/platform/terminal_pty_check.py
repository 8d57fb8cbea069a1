#!/usr/bin/python3
"""Drives terminal_demo in a real pseudo-terminal of 80x25 and reads the screen
with a terminal emulator: glyphs, colours, keys, resizing, and the terminal
given back on every way out. Usage: terminal_pty_check.py PATH-TO-DEMO"""

import os
import re
import signal
import sys
import termios
import time

import pexpect
import pyte

DEMO = sys.argv[1]
RESET = b"\x1b[0m\x1b[?25h\x1b[?1049l"
# Control sequences and control characters, for what is left: the characters shown.
CONTROL = rb"\x1b(\[[0-9;?]*[A-Za-z]|[()][0-9A-B]|[78=>M])|[\x07\x08\r\n]"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


class Run:
    """The demo in a pty, its output fed to an emulated screen."""

    def __init__(self, term="xterm-256color", rows=25, cols=80):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
        env["TERM"] = term
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.child = pexpect.spawn(DEMO, env=env, dimensions=(rows, cols))

    def pump(self, quiet=0.15):
        while True:
            try:
                data = self.child.read_nonblocking(65536, timeout=quiet)
            except (pexpect.TIMEOUT, pexpect.EOF):
                return
            self.raw += data
            self.stream.feed(data)

    def wait_for(self, predicate, what, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            self.pump()
            if predicate():
                check(True, what)
                return True
        check(False, what + " (screen:\n" + "\n".join(self.screen.display) + ")")
        return False

    def row(self, n):
        return self.screen.display[n]

    def cell(self, row, col):
        return self.screen.buffer[row][col]

    def send(self, data):
        self.child.send(data)

    def resize(self, rows, cols):
        self.screen.resize(rows, cols)
        self.child.setwinsize(rows, cols)

    def end(self):
        """Waits for the demo to end; returns (exit status, signal)."""
        self.child.expect(pexpect.EOF, timeout=10)
        self.raw += self.child.before or b""
        modes = termios.tcgetattr(self.child.child_fd)
        self.child.close()
        return self.child.exitstatus, self.child.signalstatus, modes


def given_back(run, what):
    """After the last take-over the main screen is back and the cursor shown."""
    raw = run.raw
    check(raw.rfind(b"\x1b[?1049l") > raw.rfind(b"\x1b[?1049h"), what + ": alternate screen left")
    check(raw.rfind(b"\x1b[?25h") > raw.rfind(b"\x1b[?25l"), what + ": cursor shown")


def cooked(modes):
    lflag = modes[3]
    return bool(lflag & termios.ECHO) and bool(lflag & termios.ICANON)


def colour_run():
    run = Run("xterm-256color")
    if not run.wait_for(lambda: run.row(10).startswith("KEYS:"), "demo draws its page"):
        run.child.terminate(force=True)
        return
    check(run.row(0).startswith("╔════") and run.row(0)[21] == "╗", "box corners and lines as glyphs")
    check(run.row(1)[0] == "║" and run.row(2)[0] == "╚", "double vertical line and corner")
    x = run.cell(3, 2)
    check(x.data == "X" and x.fg == "brown" and x.bg == "blue", "attribute 0x1E: yellow on blue")
    check(b"\x1b[93m" in run.raw or b";93m" in run.raw, "bright foreground as one of 16 colours")
    pound = run.cell(3, 4)
    check(pound.data == "£" and pound.fg == "black" and pound.bg == "white", "0x9C in 0x70 is a pound sign in inverse colours")
    check(run.cell(24, 79).data == "Z", "bottom-right cell drawn")
    check(run.row(9).startswith("COLOUR"), "a colour terminal is no monochrome display")
    check(not run.screen.cursor.hidden and (run.screen.cursor.y, run.screen.cursor.x) == (5, 10), "cursor shown at its position")

    keys = [
        (b"\x1bOP", "00 3B", "F1"),
        (b"\x1b[1;2P", "00 54", "Shift-F1"),
        (b"\x1b[1;5D", "00 73", "Ctrl-Left"),
        (b"\x1b1", "00 3B", "Alt-1"),
        (b"\x1b[6;5~", "00 76", "Ctrl-PgDn"),
        (b"\x1b", "1B", "lone Esc"),
        ("£".encode(), "9C", "pound sign typed"),
        (b"\x03", "03", "Ctrl-C is a key, not an interrupt"),
    ]
    full_page = len(run.raw)
    run.send(b"a")
    run.wait_for(lambda: run.row(10).rstrip() == "KEYS: 61", "a letter gives its code")
    one_key = len(run.raw) - full_page
    print("     bytes sent: %d for the first page, %d for one key's change" % (full_page, one_key))
    check(one_key * 4 < full_page, "a change sends only what changed")

    shown = "KEYS: 61"
    for data, code, name in keys:
        run.send(data)
        shown += " " + code
        run.wait_for(lambda: run.row(10).rstrip() == shown, name + " gives " + code)

    run.send(b"h")
    run.wait_for(lambda: run.screen.cursor.hidden, "cursor hidden when the page hides it")
    shown += " 68"
    run.wait_for(lambda: run.row(10).rstrip() == shown, "h read")

    run.resize(20, 70)
    run.wait_for(lambda: any("Terminal too small: 80x25 needed" in line for line in run.screen.display),
                 "shrunk terminal shows the notice")
    check(not any("KEYS:" in line for line in run.screen.display), "the notice replaces the page")
    run.send(b"y")
    run.send(b"\x1bOP")
    time.sleep(0.3)
    run.resize(25, 80)
    run.wait_for(lambda: run.row(0).startswith("╔") and run.row(10).startswith("KEYS:")
                 and run.cell(24, 79).data == "Z", "page redrawn whole when large enough again")
    run.send(b"n")
    shown += " 6E"
    run.wait_for(lambda: run.row(10).rstrip() == shown,
                 "keys typed while the page could not be seen are dropped")

    run.send(b"q")
    status, sig, modes = run.end()
    check(status == 0 and sig is None, "normal end exits 0")
    given_back(run, "normal end")
    check(cooked(modes), "normal end: terminal modes restored")
    check(run.raw.endswith(b"demo ended\r\n"), "output after the end goes to the main screen")


def eight_colour_and_mono_runs():
    run = Run("xterm")
    run.wait_for(lambda: run.row(10).startswith("KEYS:"), "8-colour terminal: page drawn")
    x = run.cell(3, 2)
    check(x.fg == "brown" and x.bg == "blue" and x.bold, "8 colours: bright foreground as bold")
    run.send(b"q")
    run.end()

    run = Run("vt100")
    run.wait_for(lambda: run.row(10).startswith("KEYS:"), "monochrome terminal: page drawn")
    check(run.row(9).startswith("MONO"), "a terminal without colours is monochrome")
    check(run.cell(3, 2).reverse and run.cell(3, 4).reverse, "non-black background as reverse")
    check(run.cell(3, 6).bold and not run.cell(3, 6).reverse, "bright as bold")
    check(not run.cell(0, 0).reverse and not run.cell(0, 0).bold, "0x07 as normal")
    run.send(b"q")
    status, _, modes = run.end()
    check(status == 0 and cooked(modes), "monochrome: normal end and modes restored")


def abnormal_ends():
    for name, action in [("crash", lambda run: run.send(b"c")),
                         ("SIGTERM", lambda run: run.child.kill(signal.SIGTERM)),
                         ("SIGHUP", lambda run: run.child.kill(signal.SIGHUP)),
                         ("exit without stop", lambda run: run.send(b"x"))]:
        run = Run("xterm-256color")
        run.wait_for(lambda: run.row(10).startswith("KEYS:"), name + ": page drawn")
        action(run)
        status, sig, modes = run.end()
        expected = {"crash": signal.SIGSEGV, "SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP}.get(name)
        if expected:
            check(sig == expected, "%s: ends by its signal (got status %s signal %s)" % (name, status, sig))
        else:
            check(status == 0, name + ": exit status 0")
        check(run.raw.endswith(RESET), name + ": reset string written last")
        given_back(run, name)
        check(cooked(modes), name + ": terminal modes restored")


def band_rows(run):
    return [run.row(r).rstrip() for r in range(12, 24)]


def band_word(number, word):
    return "".join(chr(97 + (number * 5 + word * 3 + k) % 26) for k in range(5))


def line_of(number):
    return ("LINE %02d" % number).ljust(10) + "".join(
        band_word(number, word).ljust(8) for word in range(8)).rstrip()


def economy_run():
    """What one change of the page costs on the wire: a band of rows moved by
    one line goes out as one scroll and one new line, never as redrawn rows;
    one changed cell goes out as that cell."""
    run = Run("xterm-256color")
    if not run.wait_for(lambda: run.row(23).startswith("LINE 12"), "band drawn"):
        run.child.terminate(force=True)
        return
    check(band_rows(run) == [line_of(n) for n in range(1, 13)], "band lines 1-12")
    first = 1
    for key, step, what in [(b"u", 1, "up"), (b"u", 1, "up again"), (b"d", -1, "down")]:
        mark = len(run.raw)
        screen_before = list(run.screen.display)
        run.send(key)
        first += step
        expected = [line_of(n) for n in range(first, first + 12)]
        if not run.wait_for(lambda: band_rows(run) == expected, "band scrolled " + what):
            continue
        sent = run.raw[mark:]
        # The characters written, control sequences cut out between them.
        written = re.sub(CONTROL, b"|", sent)
        new_line = first + 11 if step > 0 else first
        moved = [n for n in range(first, first + 12) if n != new_line]
        new_words = {band_word(new_line, word) for word in range(8)}
        redrawn = [n for n in moved if any(band_word(n, word).encode() in written for word in range(8)
                                           if band_word(n, word) not in new_words)]
        check(not redrawn, "scroll %s: no moved row drawn again (redrawn: %s)" % (what, redrawn))
        check(all(word.encode() in written for word in new_words), "scroll %s: the new line drawn" % what)
        region = b"\x1b[13;24r"
        check(region in sent, "scroll %s: sent as a scroll of rows 12-23" % what)
        print("     bytes sent: %d for a one-line scroll of a 12-row band" % len(sent))
        check(len(sent) < 2 * len(line_of(new_line)) + 80,
              "scroll %s: about one line's bytes (%d)" % (what, len(sent)))
        outside = [r for r in list(range(0, 12)) + [24] if run.row(r) != screen_before[r]]
        check(not outside, "scroll %s: rows outside the band untouched %s" % (what, outside))

    for letter in "BC":
        mark = len(run.raw)
        screen_before = list(run.screen.display)
        run.send(b"o")
        if not run.wait_for(lambda: run.row(3)[40] == letter, "cell changed to " + letter):
            continue
        sent = run.raw[mark:]
        cell = run.cell(3, 40)
        check(cell.fg == "brown" and cell.bg == "red", "changed cell in its colours")
        others = [r for r in range(25) if r != 3 and run.row(r) != screen_before[r]]
        check(not others and run.row(3)[:40] == screen_before[3][:40]
              and run.row(3)[41:] == screen_before[3][41:], "nothing else on the screen changed")
        text = re.sub(CONTROL, b"", sent)
        check(text == letter.encode(), "a cell change sends that cell's character only (%r)" % text)
        print("     bytes sent: %d for one changed cell" % len(sent))
        check(len(sent) <= 32, "a cell change: at most 32 bytes (%d)" % len(sent))
    run.send(b"q")
    run.end()


def too_small_at_start():
    run = Run("xterm-256color", rows=24, cols=80)
    status, _, _ = run.end()
    check(status == 4 and run.raw == b"too small\r\n", "width check fails before anything is drawn")


colour_run()
economy_run()
eight_colour_and_mono_runs()
abnormal_ends()
too_small_at_start()
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
