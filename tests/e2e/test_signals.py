"""The utility stopped by SIGTERM, SIGHUP or a closed terminal window, idle or
in the middle of a codeplug transfer: it brings the bus back to the normal
rate, gives the serial port and the terminal back, and ends as the signal
would; the next unattended program against the same emulated radio succeeds."""

import fcntl
import os
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from radio import Radio, srec_file, with_checksums  # noqa: E402
from term import at_main_menu  # noqa: E402

BINARY = os.environ.get("HX715UTIL", "build/hx715util")
SCRATCH = os.environ.get("HX_E2E_DIR", "/tmp")
RESET = b"\033[0m\033[?25h\033[?1049l"  # what the terminal is given back with
TIOCGEXCL = 0x80045440
PATIENCE = 60


class Signals(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(SCRATCH, "hx-e2e-signals-%d-%s" % (os.getpid(), self._testMethodName))
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.original = with_checksums(bytes((i * 5 + 1) & 0xFF for i in range(512)))
        self.radio = Radio(self.dir, codeplug=self.original)

    def tearDown(self):
        self.radio.stop()
        if os.environ.get("HX_KEEP") is None:
            shutil.rmtree(self.dir, ignore_errors=True)

    def wait_for_codeplug_rate(self, since):
        """Until the radio, in its log from `since` on, hears a request at the
        codeplug rate: a transfer is under way."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            for line in self.radio.log_text()[since:].splitlines():
                words = line.split()
                if words[1:4] == ["radio", "hears", "04"] and words[-1] == "9600":
                    return
            time.sleep(0.02)
        self.fail("no transfer at 9600 bit/s:\n" + self.radio.log_text()[-2000:])

    def assert_port_given_back(self):
        """The line holds the radio's own settings again and is not exclusive."""
        fd = os.open(self.radio.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            iflag = termios.tcgetattr(fd)[0]
            exclusive = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
        finally:
            os.close(fd)
        self.assertFalse(iflag & termios.PARMRK, "the port's settings were not put back")
        self.assertEqual(exclusive, 0, "the port was left exclusive")

    def assert_next_program_succeeds(self):
        codeplug = with_checksums(bytes((i * 11 + 7) & 0xFF for i in range(512)))
        with open(os.path.join(self.dir, "NEXT.CPD"), "w", newline="") as f:
            f.write(srec_file(codeplug))
        done = subprocess.run([BINARY, "NEXT"], cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        self.assertEqual((done.returncode, done.stdout), (0, b"NEXT.CPD: Radio successfully programmed\n"),
                         self.radio.log_text()[-3000:])
        self.assertEqual(self.radio.codeplug(), codeplug)

    def interactive(self):
        return at_main_menu([BINARY], cwd=self.dir, timeout=PATIENCE)

    def wait_signalled(self, t):
        deadline = time.monotonic() + PATIENCE
        while t.child.isalive() and time.monotonic() < deadline:
            if t.child.closed:
                time.sleep(0.1)
            else:
                t._pump(0.1)
        self.assertFalse(t.child.isalive(), "the utility did not end")
        # Its last output (the terminal's reset) may still wait in the pty
        # after it has ended.
        if not t.child.closed:
            t.settle(0.1)
        return t.child.signalstatus

    def test_interactive_program_stopped_in_the_middle_of_a_read(self):
        for way in ("SIGTERM", "SIGHUP", "window closed"):
            with self.subTest(way):
                t = self.interactive()
                t.press("F3")
                t.wait_for("Utility Codeplug Functions Menu", row=3)
                since = len(self.radio.log_text())
                t.press("F2", pause=0)
                self.wait_for_codeplug_rate(since)
                if way == "window closed":
                    # As a terminal window going away: the pty's master closes
                    # and the kernel hangs the line up.
                    os.close(t.child.child_fd)
                    t.child.closed = True
                    self.assertEqual(self.wait_signalled(t), signal.SIGHUP)
                else:
                    sig = getattr(signal, way)
                    t.child.kill(sig)
                    self.assertEqual(self.wait_signalled(t), sig)
                    self.assertTrue(t.raw.endswith(RESET), t.raw[-80:])
                self.assert_port_given_back()
                self.assert_next_program_succeeds()

    def test_interactive_program_stopped_at_the_main_menu(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                t = self.interactive()
                t.child.kill(sig)
                self.assertEqual(self.wait_signalled(t), sig)
                self.assertTrue(t.raw.endswith(RESET), t.raw[-80:])
                self.assert_port_given_back()
                self.assert_next_program_succeeds()

    def test_unattended_program_stopped_in_the_middle(self):
        codeplug = with_checksums(bytes((i * 3 + 2) & 0xFF for i in range(512)))
        with open(os.path.join(self.dir, "FLEET.CPD"), "w", newline="") as f:
            f.write(srec_file(codeplug))
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                since = len(self.radio.log_text())
                run = subprocess.Popen([BINARY, "FLEET"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.wait_for_codeplug_rate(since)
                run.send_signal(sig)
                out, _ = run.communicate(timeout=PATIENCE)
                self.assertEqual(run.returncode, -sig)
                self.assertEqual(out, b"")
                # The blocks under way were all written before the bus went
                # back to the normal rate.
                self.assertEqual(self.radio.codeplug(), codeplug)
                self.assert_port_given_back()
                self.assert_next_program_succeeds()


if __name__ == "__main__":
    unittest.main()
