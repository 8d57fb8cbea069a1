"""What every end-to-end suite starts from: the programs under test, a fresh
scratch directory for each test, the emulated radio (or a serial line of the
test's own) named in the utility's configuration file there, the way from
the banner to the main menu and the way out; the scratch directory, with the
radio's log, stays for a look when a test fails."""

import itertools
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from radio import Radio, srec_file, write_configuration  # noqa: E402
from term import Terminal  # noqa: E402

BINARY = os.environ.get("HX715UTIL", "build/hx715util")
SCRATCH = os.environ.get("HX_E2E_DIR", "/tmp")
RUN_LIMIT = 120  # seconds a run without a terminal may take at the most

_short_dirs = itertools.count(1)


def fresh_dir(path):
    """`path` as an empty directory."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class UtilityTestCase(unittest.TestCase):
    """Each test works in `self.dir`, its own scratch directory; `start_radio`
    or `private_serial_line` gives the utility a serial line there."""

    # The load and save dialogs take at most 59 typed characters, the current
    # directory's among them: a suite that types names in them sets this and
    # works in a short directory of letters and digits under /tmp.
    short_dir = False

    dir = ""  # until setUp has made it

    def setUp(self):
        if self.short_dir:
            name = "/tmp/hx%dn%d" % (os.getpid(), next(_short_dirs))
        else:
            name = os.path.join(SCRATCH, "hx-e2e-%s-%d-%s"
                                % (type(self).__name__.lower(), os.getpid(), self._testMethodName))
        self.radio = None
        self.terminals = []
        self.addCleanup(self._stop_all)
        self.dir = fresh_dir(name)

    def _stop_all(self):
        # The utility first, so that it never sees its radio go away.
        for t in self.terminals:
            if t.child.isalive():
                t.child.terminate(force=True)
        self.stop_radio()

    def run(self, result=None):
        before = _problems(result)
        result = super().run(result)
        if _problems(result) > before:
            self._keep_for_a_look()
        elif self.dir and os.environ.get("HX_KEEP") is None:
            shutil.rmtree(self.dir, ignore_errors=True)
        return result

    def _keep_for_a_look(self):
        if not os.path.isdir(self.dir):
            return
        log = os.path.join(self.dir, "radio.log")
        sys.stderr.write("\n%s: kept %s\n" % (self.id(), self.dir))
        if os.path.exists(log):
            with open(log, "rb") as f:
                tail = f.read().decode("latin-1").splitlines()[-20:]
            sys.stderr.write("the end of its radio.log:\n%s\n" % "\n".join(tail))

    def path(self, name):
        return os.path.join(self.dir, name)

    # The serial line

    def start_radio(self, *options, codeplug=None):
        """The emulated radio in this test's directory, in place of any radio
        started before (its memory file stays unless `codeplug` is given)."""
        self.stop_radio()
        self.radio = Radio(self.dir, *options, codeplug=codeplug)

    def stop_radio(self):
        if self.radio:
            self.radio.stop()
            self.radio = None

    def private_serial_line(self):
        """A pseudo-terminal of this test's own as the serial line, for a test
        with no radio: the machine's ports may be in use by another program
        (or another run of these tests) at the same time."""
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        write_configuration(self.dir, os.ttyname(slave))
        os.close(slave)

    # The utility

    def write_codeplug(self, name, codeplug):
        """NAME.CPD in this test's directory, as the utility writes it."""
        with open(self.path(name + ".CPD"), "w", newline="") as f:
            f.write(srec_file(codeplug))

    def run_utility(self, *args):
        """The utility run without a terminal, as from a script: its exit
        status, standard output and standard error."""
        done = subprocess.run([BINARY] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_LIMIT)
        return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")

    def at_main_menu(self, binary=BINARY, timeout=60, **options):
        """The utility in a terminal in this test's directory, taken past its
        banner to the main menu."""
        t = Terminal([binary], cwd=self.dir, timeout=timeout, **options)
        self.terminals.append(t)
        t.wait_for("Press Any Key To Continue", row=22)
        t.press(" ")
        t.wait_for("Main menu", row=3)
        return t

    def leave(self, t):
        """From the main menu out of the program: F10, then Y. It ends well,
        with the cursor shown again."""
        t.wait_for("Main menu", row=3)
        t.press("F10")
        t.wait_for("Exit Programmer", row=0)
        t.press("Y")
        self.assertEqual(t.wait_exit(), 0, t.dump())
        self.assertFalse(t.screen.cursor.hidden)


def _problems(result):
    return 0 if result is None else len(result.failures) + len(result.errors)
