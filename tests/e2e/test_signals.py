"""The utility stopped by SIGTERM, SIGHUP or a closed terminal window, idle or
in the middle of a codeplug transfer: it brings the bus back to the normal
rate, gives the serial port and the terminal back, and ends as the signal
would; the next unattended program against the same emulated radio succeeds."""

import fcntl
import json
import os
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import BINARY, UtilityTestCase  # noqa: E402
from codeplug_keys import open_functions  # noqa: E402
from radio import with_checksums  # noqa: E402

RESET = b"\033[0m\033[?25h\033[?1049l"  # what the terminal is given back with
TIOCGEXCL = 0x80045440
PATIENCE = 60


class Signals(UtilityTestCase):
    def setUp(self):
        super().setUp()
        self.start_radio(codeplug=with_checksums(bytes((i * 5 + 1) & 0xFF for i in range(512))))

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

    def replies(self, since, rate=None):
        """The radio's log lines, from `since` on, that begin a reply (at
        `rate` only, when given)."""
        return [line for line in self.radio.log_text()[since:].splitlines()
                if line.split()[1:4] == ["radio", "sends", "1C"]
                and (rate is None or line.split()[-1] == rate)]

    def wait_for_replies_at_codeplug_rate(self, since, count):
        deadline = time.monotonic() + PATIENCE
        while len(self.replies(since, "9600")) < count:
            if time.monotonic() > deadline:
                self.fail("fewer than %d replies at 9600 bit/s:\n%s"
                          % (count, self.radio.log_text()[-2000:]))
            time.sleep(0.02)

    def assert_all_given_back(self):
        """The line holds the radio's own settings again and is not exclusive,
        and the next unattended program against the same radio succeeds."""
        fd = os.open(self.radio.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            iflag = termios.tcgetattr(fd)[0]
            exclusive = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
        finally:
            os.close(fd)
        self.assertFalse(iflag & termios.PARMRK, "the port's settings were not put back")
        self.assertEqual(exclusive, 0, "the port was left exclusive")

        codeplug = with_checksums(bytes((i * 11 + 7) & 0xFF for i in range(512)))
        self.write_codeplug("NEXT", codeplug)
        status, out, _ = self.run_utility("NEXT")
        self.assertEqual((status, out), (0, "NEXT.CPD: Radio successfully programmed\n"),
                         self.radio.log_text()[-3000:])
        self.assertEqual(self.radio.codeplug(), codeplug)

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

    def stop_interactive(self, t, way):
        """Stops the utility in `t` by a signal, or as a terminal window going
        away (the pty's master closes and the kernel hangs the line up); it
        ends as that signal would and gives everything back."""
        if way == "window closed":
            os.close(t.child.child_fd)
            t.child.closed = True
            self.assertEqual(self.wait_signalled(t), signal.SIGHUP)
        else:
            sig = getattr(signal, way)
            t.child.kill(sig)
            self.assertEqual(self.wait_signalled(t), sig)
            self.assertTrue(t.raw.endswith(RESET), t.raw[-80:])
        self.assert_all_given_back()

    def test_interactive_program_stopped_in_the_middle_of_a_read(self):
        for way in ("SIGTERM", "SIGHUP", "window closed"):
            with self.subTest(way):
                t = self.at_main_menu(timeout=PATIENCE)
                open_functions(t)
                since = len(self.radio.log_text())
                t.press("F2", pause=0)
                self.wait_for_codeplug_rate(since)
                self.stop_interactive(t, way)

    def test_interactive_program_stopped_at_the_main_menu(self):
        for way in ("SIGTERM", "SIGHUP"):
            with self.subTest(way):
                self.stop_interactive(self.at_main_menu(timeout=PATIENCE), way)

    def test_unattended_program_stopped_in_the_middle(self):
        codeplug = with_checksums(bytes((i * 3 + 2) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET", codeplug)
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                since = len(self.radio.log_text())
                log = "shop-%s.log" % signal.Signals(sig).name
                run = subprocess.Popen([BINARY, "--log", log, "FLEET"], cwd=self.dir,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
                self.wait_for_codeplug_rate(since)
                run.send_signal(sig)
                out, _ = run.communicate(timeout=PATIENCE)
                self.assertEqual(run.returncode, -sig)
                # The first write block had gone out: the outcome says the
                # radio may be partly programmed, and so does the shop log.
                self.assertEqual(out, b"FLEET.CPD: Interrupted by a signal\n"
                                      b"FLEET.CPD: Radio may be partly programmed - program it again\n")
                with open(self.path(log), encoding="utf-8") as f:
                    logged = [json.loads(line) for line in f]
                self.assertEqual(len(logged), 1, logged)
                self.assertEqual((logged[0]["status"], logged[0]["outcome"], logged[0]["file"]),
                                 (128 + sig, "Interrupted by a signal - Radio may be partly "
                                             "programmed - program it again", "FLEET.CPD"))
                self.assertEqual(len(logged[0]["sha256"]), 64)
                # The blocks under way were all written before the bus went
                # back to the normal rate.
                self.assertEqual(self.radio.codeplug(), codeplug)
                self.assert_all_given_back()

    def test_unattended_runs_stopped_before_anything_was_changed(self):
        """Stopped while the radio is read, for a backup or into a file: the
        outcome says that nothing was programmed or saved, and nothing was."""
        codeplug = with_checksums(bytes((i * 7 + 4) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET", codeplug)
        os.mkdir(self.path("backups"))
        held = self.radio.codeplug()
        cases = (
            (["--backup", "backups", "FLEET"], b"FLEET.CPD: Interrupted by a signal - radio not programmed\n"),
            (["--read", "OLD"], b"OLD.CPD: Interrupted by a signal - file not saved\n"),
        )
        for args, outcome in cases:
            with self.subTest(args[0]):
                since = len(self.radio.log_text())
                run = subprocess.Popen([BINARY] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.wait_for_codeplug_rate(since)
                run.send_signal(signal.SIGTERM)
                out, _ = run.communicate(timeout=PATIENCE)
                self.assertEqual((run.returncode, out), (-signal.SIGTERM, outcome))
                self.assertEqual(os.listdir(self.path("backups")), [])
                self.assertFalse(os.path.exists(self.path("OLD.CPD")))
                self.assertEqual(self.radio.codeplug(), held)
        self.assert_all_given_back()

    def test_trace_of_a_run_killed_outright_is_whole_up_to_its_last_transfer(self):
        """SIGKILL cannot be caught: the trace has reached its file at the end
        of every transfer, so it holds each request with its whole reply, as
        many as the radio had answered, less the one that may have been on
        its way."""
        self.write_codeplug("FLEET", with_checksums(bytes(range(256)) * 2))
        since = len(self.radio.log_text())
        run = subprocess.Popen([BINARY, "--trace", "bus.log", "FLEET"], cwd=self.dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        self.wait_for_replies_at_codeplug_rate(since, 3)
        run.kill()
        run.communicate(timeout=PATIENCE)
        self.assertEqual(run.returncode, -signal.SIGKILL)

        with open(self.path("bus.log")) as f:
            events = [line.split()[1:] for line in f.read().splitlines()]
        self.assertEqual(events[0], ["--", "start"])
        requests = events.count(["TX", "04"])
        replies = events.count(["RX", "1C"])
        self.assertEqual(requests, replies, "a transfer left in the file only in part")
        answered = len(self.replies(since))
        self.assertGreaterEqual(replies, 4)  # writes at the codeplug rate among them
        self.assertIn(replies, (answered - 1, answered))


if __name__ == "__main__":
    unittest.main()
