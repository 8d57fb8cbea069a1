"""Unattended programming from a shell, without a terminal, against the emulated
radio: the outcomes, their texts and exit statuses, and what reaches the radio."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from radio import Radio, srec_file, with_checksums  # noqa: E402

BINARY = os.environ.get("HX715UTIL", "build/hx715util")
SCRATCH = os.environ.get("HX_E2E_DIR", "/tmp")

EXIT_TOO_MANY, EXIT_LOAD, EXIT_CHECKSUM, EXIT_PROGRAMMING = 2, 3, 4, 5


class Unattended(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(SCRATCH, "hx-e2e-unattended-%d-%s" % (os.getpid(), self._testMethodName))
        shutil.rmtree(self.dir, ignore_errors=True)
        self.radio = None

    def tearDown(self):
        if self.radio:
            self.radio.stop()

    def start_radio(self, *options):
        self.radio = Radio(self.dir, *options)

    def run_utility(self, *args):
        done = subprocess.run([BINARY] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        return done.returncode, done.stdout.decode("latin-1")

    def write_codeplug(self, name, codeplug):
        with open(os.path.join(self.dir, name + ".CPD"), "w", newline="") as f:
            f.write(srec_file(codeplug))

    def test_a_file_is_programmed_into_the_radio(self):
        self.start_radio()
        codeplug = with_checksums(bytes((i * 7 + 3) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET1", codeplug)
        status, out = self.run_utility("FLEET1")
        self.assertEqual((status, out), (0, "FLEET1.CPD: Radio successfully programmed\n"))
        self.assertEqual(self.radio.codeplug(), codeplug)
        # The same file named with a path, the DOS way, and in lower case.
        status, out = self.run_utility(".\\fleet1")
        self.assertEqual((status, out), (0, ".\\fleet1.CPD: Radio successfully programmed\n"))

    def test_too_many_parameters(self):
        self.start_radio()
        status, out = self.run_utility("ONE", "TWO")
        self.assertEqual((status, out), (EXIT_TOO_MANY, "\nToo Many Parameters\n"))

    def test_missing_file_never_contacts_the_radio(self):
        self.start_radio()
        before = self.radio.log_text()
        status, out = self.run_utility("NOFILE")
        self.assertEqual((status, out), (EXIT_LOAD, "NOFILE.CPD: File access failed.  Error :  5\n"))
        self.assertEqual(self.radio.log_text(), before)

    def test_bad_codeplug_checksums_never_contact_the_radio(self):
        self.start_radio()
        codeplug = bytearray(with_checksums(bytes(512)))
        codeplug[0x100] ^= 0x55  # region 3 wrong
        self.write_codeplug("BROKEN", bytes(codeplug))
        before = self.radio.log_text()
        status, out = self.run_utility("BROKEN")
        self.assertEqual((status, out), (EXIT_CHECKSUM, "BROKEN.CPD: Invalid Checksum - Error  4\n"))
        self.assertEqual(self.radio.log_text(), before)

    def test_bad_record_refuses_the_file(self):
        self.start_radio()
        text = srec_file(with_checksums(bytes(512)))
        lines = text.split("\r\n")
        lines[5] = lines[5][:-2] + ("00" if lines[5][-2:] != "00" else "01")  # record checksum
        with open(os.path.join(self.dir, "BADREC.CPD"), "w", newline="") as f:
            f.write("\r\n".join(lines))
        status, out = self.run_utility("BADREC")
        self.assertEqual((status, out), (EXIT_LOAD, "BADREC.CPD: File access failed.  Error :  6\n"))

    def test_a_silent_radio_is_reported(self):
        self.start_radio("--silent-after", "0")
        self.write_codeplug("FLEET1", with_checksums(bytes(512)))
        status, out = self.run_utility("FLEET1")
        self.assertEqual((status, out), (EXIT_PROGRAMMING, "FLEET1.CPD: Communications failed.  Error :  2\n"))


if __name__ == "__main__":
    unittest.main()
